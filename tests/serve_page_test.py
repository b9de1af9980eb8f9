# The remote page of tzvctl serve in a real browser (Debian's chromium,
# headless, driven by chromedriver through selenium), against the simulator
# in another process: it loads, shows the preset names and moving meters, a
# recall click and a trim slider reach the amplifier, changes from elsewhere
# appear. Screenshots at phone and desktop width go to OUTDIR.
#   python3 serve_page_test.py TZVCTL OUTDIR
import os
import subprocess
import sys
import tempfile
import time

sys.dont_write_bytecode = True
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from serve_support import Checks, Service, Simulator, wait_until  # noqa: E402

from selenium import webdriver  # noqa: E402
from selenium.webdriver.chrome.service import Service as DriverService  # noqa: E402
from selenium.webdriver.common.by import By  # noqa: E402
from selenium.webdriver.common.keys import Keys  # noqa: E402

tzvctl, outdir = sys.argv[1], sys.argv[2]
os.makedirs(outdir, exist_ok=True)
t = Checks("serve page")
sim = Simulator(tzvctl)
svc = Service(tzvctl, "udp:127.0.0.1:%d" % sim.port)
browser = None


def text(element_id):
    return browser.find_element(By.ID, element_id).text


def width(element_id):
    return browser.execute_script("return document.getElementById(arguments[0]).style.width", element_id)


def start_browser(w, h):
    options = webdriver.ChromeOptions()
    options.binary_location = "/usr/bin/chromium"
    for a in ("--headless=new", "--no-sandbox", "--disable-gpu", "--disable-dev-shm-usage", "--no-first-run",
              "--disable-extensions", "--user-data-dir=" + tempfile.mkdtemp(prefix="tzv-chromium-"),
              "--window-size=%d,%d" % (max(w, 500), h), "--force-device-scale-factor=1"):
        options.add_argument(a)
    if w < 500:
        # A headless window is at least 500 pixels wide: a phone is emulated.
        options.add_experimental_option("mobileEmulation", {"deviceMetrics": {"width": w, "height": h, "pixelRatio": 1}})
    b = webdriver.Chrome(service=DriverService("/usr/bin/chromedriver"), options=options)
    b.set_page_load_timeout(30)
    b.set_script_timeout(10)
    return b


def main():
    global browser
    t.check("service online", svc.port is not None and svc.wait_online(), svc.stderr())
    # A stored preset to recall: channel B trimmed to -4.5 dB, then set elsewhere.
    svc.json("PUT", "/api/v1/node/channel/2/xover/gain", "-4.5")
    t.check("preset stored for the test", svc.json("POST", "/api/v1/preset/9/store", '{"name":"PAGE TEST"}')[0] == 200)
    svc.json("PUT", "/api/v1/node/channel/2/xover/gain", "+6.0")

    browser = start_browser(360, 800)
    browser.get("http://127.0.0.1:%d/#token=%s" % (svc.port, svc.token))
    t.check("page online", wait_until(lambda: text("status") == "online", 15), text("status"))
    t.check("the token left the address bar", "token" not in browser.current_url, browser.current_url)
    t.check("the token kept for the tab", browser.execute_script("return sessionStorage.getItem('tzv-token')") == svc.token)
    t.check("name and model", text("name") == "VIRTUAL" and text("model") == "TZV2000", (text("name"), text("model")))
    t.check("mode shown", text("mode") == "DUAL", text("mode"))
    names = lambda: [li.text.split("\n") for li in browser.find_elements(By.CSS_SELECTOR, "#presets li")]
    t.check("20 presets with their names", wait_until(lambda: len(names()) == 20 and names()[19][1] == "PRESET 20"
                                                      and names()[8][1] == "PAGE TEST", 5), names())
    t.check("trim B shows the amplifier's value", wait_until(lambda: text("trim2v") == "+6.0 dB", 3), text("trim2v"))
    seen = set()
    wait_until(lambda: seen.add(width("m-inA")) or len(seen) >= 4, 3, 0.1)
    t.check("meters move", len(seen) >= 4, seen)
    t.check("the page fits a phone", browser.execute_script("return document.documentElement.scrollWidth") <= 360)
    browser.save_screenshot(os.path.join(outdir, "remote-phone.png"))

    # Recall a preset by clicking.
    button = browser.find_element(By.CSS_SELECTOR, "#presets li:nth-child(9) button")
    browser.execute_script("arguments[0].scrollIntoView({block:'center'})", button)
    button.click()
    t.check("recall reached the amplifier (its echo)", wait_until(
        lambda: svc.line("/channel/2/xover/gain") == "/channel/2/xover/gain f  -4.5", 5), svc.line("/channel/2/xover/gain"))
    t.check("the page shows the recalled trim", wait_until(lambda: text("trim2v") == "-4.5 dB", 2), text("trim2v"))

    # Trim A with the keyboard: five steps of 0.1 dB up, each sent as the slider settles.
    slider = browser.find_element(By.ID, "trim1")
    browser.execute_script("arguments[0].scrollIntoView({block:'center'})", slider)
    slider.click()  # the thumb sits in the middle: a click there keeps 0.0
    start = float(slider.get_attribute("value"))
    for _ in range(5):
        slider.send_keys(Keys.ARROW_RIGHT)
    want = "%+.1f" % (start + 0.5)
    t.check("trim slider changed the crossover gain on the amplifier",
            wait_until(lambda: svc.line("/channel/1/xover/gain") == "/channel/1/xover/gain f  " + want, 5),
            (svc.line("/channel/1/xover/gain"), want))

    # A change from elsewhere appears within a second: timed inside the page,
    # from sending the change (another client's PUT) to the value shown.
    elapsed = browser.execute_async_script("""
        const done = arguments[arguments.length - 1];
        const shown = document.getElementById("trim2v");
        const start = performance.now();
        const seen = () => { if (shown.textContent === "+3.3 dB") { observer.disconnect(); done(performance.now() - start); } };
        const observer = new MutationObserver(seen);
        observer.observe(shown, { childList: true, characterData: true, subtree: true });
        fetch("/api/v1/node/channel/2/xover/gain", { method: "PUT", body: "+3.3",
              headers: { Authorization: "Bearer " + arguments[0] } });
        setTimeout(() => { observer.disconnect(); done(-1); }, 5000);
    """, svc.token)
    t.check("a change from elsewhere shows within a second", 0 <= elapsed <= 1000, elapsed)
    print("change from elsewhere to the page: %.0f ms" % elapsed, flush=True)

    browser.quit()
    browser = start_browser(1280, 800)
    browser.get("http://127.0.0.1:%d/#token=%s" % (svc.port, svc.token))
    t.check("desktop width: online with the presets", wait_until(lambda: text("status") == "online" and len(names()) == 20, 15))
    t.check("desktop width: shows the trims", wait_until(lambda: text("trim2v") == "+3.3 dB", 3), text("trim2v"))
    browser.save_screenshot(os.path.join(outdir, "remote-desktop.png"))

    # The amplifier itself, after the service let go.
    browser.quit()
    browser = None
    svc.stop()
    pulled = os.path.join(svc.home, "final.tzv")
    env = dict(os.environ, HOME=svc.home)
    env.pop("TZV_DEVICE", None)
    r = subprocess.run([tzvctl, "--device", "udp:127.0.0.1:%d" % sim.port, "pull", pulled], capture_output=True, text=True, env=env)
    final = open(pulled).read().split("\n") if r.returncode == 0 else []
    t.check("the amplifier holds the page's trim and the last change",
            "/channel/1/xover/gain f  " + want in final and "/channel/2/xover/gain f  +3.3" in final, r.stderr)


def several():
    """Three amplifiers and a group, at phone width."""
    global browser
    sims = [Simulator(tzvctl, model) for model in ("TZV2000", "TZV3000", "TZV1000")]
    devices = ["udp:127.0.0.1:%d" % s.port for s in sims]
    ids = ["udp-127.0.0.1-%d" % s.port for s in sims]
    multi = Service(tzvctl, devices, ["--group", "zone=" + ",".join(devices)])
    try:
        t.check("three amplifiers online", wait_until(
            lambda: [a["online"] for a in multi.json("GET", "/api/v1/amps")[1]] == [True] * 3, 15), multi.stderr())
        browser = start_browser(360, 800)
        browser.get("http://127.0.0.1:%d/#token=%s" % (multi.port, multi.token))
        entries = lambda: [li.text.replace("\n", " ") for li in browser.find_elements(By.CSS_SELECTOR, "#amp-list li")]
        t.check("the list of the three, each online", wait_until(
            lambda: len(entries()) == 3 and all("online" in e for e in entries()), 15), entries())
        t.check("... with model and id", all(m in e and i in e for e, m, i in zip(entries(), ("TZV2000", "TZV3000", "TZV1000"), ids)),
                entries())
        t.check("the first one shown in full", text("model") == "TZV2000" and text("status") == "online")
        browser.find_elements(By.CSS_SELECTOR, "#amp-list li")[1].click()
        t.check("choosing one shows it", wait_until(lambda: text("model") == "TZV3000", 3), text("model"))
        t.check("... and names it in the address", ids[1] in browser.current_url, browser.current_url)
        for amp in ids:
            multi.json("PUT", "/api/v1/amps/%s/node/channel/1/xover/gain" % amp, "+2.0")
        t.check("the trim of the one shown follows it", wait_until(lambda: text("trim1v") == "+2.0 dB", 3), text("trim1v"))
        t.check("the page fits a phone", browser.execute_script("return document.documentElement.scrollWidth") <= 360)
        browser.save_screenshot(os.path.join(outdir, "remote-several-phone.png"))
        group = browser.find_element(By.CSS_SELECTOR, "#group-list details summary")
        t.check("the group listed with its amplifiers", "zone" in group.text and ids[2] in group.text, group.text)
        browser.execute_script("arguments[0].scrollIntoView({block:'center'})", group)
        group.click()
        button = browser.find_element(By.CSS_SELECTOR, "#group-list details li:nth-child(1) button")
        browser.execute_script("arguments[0].scrollIntoView({block:'center'})", button)
        browser.save_screenshot(os.path.join(outdir, "remote-several-group.png"))
        button.click()
        t.check("the group's Recall reaches all three", wait_until(lambda: all(
            multi.json("GET", "/api/v1/amps/%s/node/channel/1/xover/gain" % amp)[1]["line"].endswith(" +0.0") for amp in ids), 10))
        t.check("... and the page shows it", wait_until(lambda: text("trim1v") == "+0.0 dB", 3), text("trim1v"))
    finally:
        if browser is not None:
            browser.quit()
            browser = None
        multi.stop()
        for s in sims:
            s.stop()


try:
    main()
    several()
finally:
    if browser is not None:
        browser.quit()
    svc.stop()
    sim.stop()
sys.exit(t.summary())
