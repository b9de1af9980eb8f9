# tzvctl serve end to end: every route, the token, the limits, the event
# stream; with "simulator" also the bridge and three writers at once, the
# amplifier (a simulator in another process) checked at the end.
#   python3 serve_test.py TZVCTL virtual|simulator
import os
import socket
import stat
import struct
import subprocess
import sys
import threading
import time

sys.dont_write_bytecode = True
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from serve_support import Checks, EventStream, Service, Simulator, wait_until  # noqa: E402

tzvctl, mode = sys.argv[1], sys.argv[2]
t = Checks("serve (" + mode + ")")
sim = Simulator(tzvctl) if mode == "simulator" else None
device = "udp:127.0.0.1:%d" % sim.port if sim else "virtual"
extra = ["--bridge", "127.0.0.1:0", "--allow", "127.0.0.1", "--allow", "127.0.0.4/30"] if sim else []
svc = Service(tzvctl, device, extra)


def osc_info():
    # One 64-byte report: ID 0, length 12, "/info" with no arguments.
    payload = b"/info\0\0\0,\0\0\0"
    return bytes([0, len(payload)]) + payload + bytes(62 - len(payload))


def main():
    t.check("the service started and said where", svc.port is not None, "".join(svc.stdout_lines) + svc.stderr())
    if svc.port is None:
        return
    # The token: made on first start, private, never printed (no terminal here).
    mode_bits = stat.S_IMODE(os.stat(svc.token_path).st_mode)
    t.check("token file mode 0600", mode_bits == 0o600, oct(mode_bits))
    t.check("token is 64 hex digits", len(svc.token) == 64 and all(c in "0123456789abcdef" for c in svc.token))
    t.check("token not in the output", svc.token not in "".join(svc.stdout_lines) + svc.stderr())
    t.check("output names the token file", any(svc.token_path in l for l in svc.stdout_lines), svc.stdout_lines)
    t.check("goes online", svc.wait_online(), svc.stderr())

    # 401 with nothing else said.
    wrong = svc.token[:-1] + ("0" if svc.token[-1] != "0" else "1")
    for what, token, headers in (("no token", "", {}), ("wrong token", wrong, {}),
                                 ("Basic scheme", "", {"Authorization": "Basic " + svc.token}),
                                 ("token with a tail", svc.token + "0", {})):
        for method, path in (("GET", "/api/v1/amp"), ("PUT", "/api/v1/node/channel/1/peq/1"),
                             ("GET", "/api/v1/events"), ("GET", "/api/v1/nowhere")):
            status, h, body = svc.call(method, path, "PEQ 1k00 +9.0 1.00" if method == "PUT" else None,
                                       token=token, headers=headers)
            t.check("401 for %s on %s %s" % (what, method, path), status == 401 and body == b"", (status, body))
    t.check("a refused PUT changed nothing", svc.line("/channel/1/peq/1").endswith("PEQ 40.0  +0.0 1.00"))

    # The page needs no token and loads nothing from elsewhere.
    status, h, body = svc.call("GET", "/", token="")
    page = body.decode()
    t.check("page served", status == 200 and "text/html" in h.get("Content-Type", ""), status)
    t.check("page has no external resources", "http:" not in page and "https:" not in page and "//" not in page.replace("<!--", ""))
    t.check("page sends a strict content policy", "default-src 'none'" in h.get("Content-Security-Policy", ""))
    for asset in ("/app.js", "/app.css"):
        status, h, body = svc.call("GET", asset, token="")
        t.check("asset " + asset, status == 200 and b"http://" not in body and b"https://" not in body)

    # GET /api/v1/amp.
    a = svc.amp()
    t.check("amp: name and model", a["name"] == "VIRTUAL" and a["model"] == "TZV2000", a)
    t.check("amp: online, unlocked, DUAL", a["online"] and a["locked"] is False and a["mode"] == "DUAL", a)
    t.check("amp: 20 presets numbered 1..20", [p["n"] for p in a["presets"]] == list(range(1, 21)))
    t.check("amp: preset names", wait_until(lambda: svc.amp()["presets"][19]["name"] == "PRESET 20", 5), svc.amp()["presets"])
    t.check("amp: meters and lamps", set(a["meters"]) == {"inA", "inB", "outA", "outB"}
            and set(a["lamps"]) == {"clipA", "clipB", "limitA", "limitB"})

    # Nodes.
    t.check("node line", svc.line("/channel/1/peq/3") == "/channel/1/peq/3 sfff PEQ 200.0  +0.0 1.00", svc.line("/channel/1/peq/3"))
    for path in ("/channel/1/peq/9", "/channel/3/peq/1", "/channel/1/x", "/channel/1/peq", "/channel/1/peq/3/type"):
        for method in ("GET", "PUT"):
            status, j = svc.json(method, "/api/v1/node" + path, "PEQ 1k00 +3.0 1.00" if method == "PUT" else None)
            t.check("404 for %s %s" % (method, path), status == 404 and "error" in j, (status, j))

    events = EventStream(svc)
    t.check("event stream opens", events.status == 200 and events.content_type.startswith("text/event-stream"))
    t.check("event stream starts with the amp", wait_until(lambda: events.named("amp"), 2))
    sent_at = time.time()
    status, j = svc.json("PUT", "/api/v1/node/channel/1/peq/3", "LS12 1000 -3.2 0.7")
    t.check("PUT node: stored on the grids, as echoed", status == 200
            and j["line"] == "/channel/1/peq/3 sfff LS12 1k00  -3.0 0.70", (status, j))
    t.check("PUT node announced on the stream",
            wait_until(lambda: any(e[2]["address"] == "/channel/1/peq/3" and e[2]["line"].endswith("LS12 1k00  -3.0 0.70")
                                   for e in events.named("node", sent_at)), 2))
    status, j = svc.json("PUT", "/api/v1/node/channel/1/peq/3", "/channel/1/peq/3 sfff PEQ 15k001 +20 0")
    t.check("PUT node: a whole line, clamped", status == 200 and j["line"] == "/channel/1/peq/3 sfff PEQ 15k00 +15.0 0.10", j)
    before = svc.line("/channel/1/peq/3")
    for values in ("PEQ 1k00x +3.0 1.00", "PEQ 1k00 +3.0", "PEQ 1k00 +3.0 1.00 7", "XYZ 1k00 +3.0 1.00", "",
                   "PEQ - +3.0 1.00", "PEQ 1k00 . 1.00", "PEQ k +3.0 1.00",
                   "/channel/1/peq/4 sfff PEQ 1k00 +3.0 1.00", "/channel/1/peq/3 fff PEQ 1k00 +3.0 1.00"):
        status, j = svc.json("PUT", "/api/v1/node/channel/1/peq/3", values)
        t.check("400 for values %r" % values, status == 400 and "error" in j, (status, j))
    t.check("unreadable values changed nothing", svc.line("/channel/1/peq/3") == before)
    status, j = svc.json("PUT", "/api/v1/node/channel/2/delay", "12.345 180")
    t.check("PUT delay", status == 200 and j["line"] == "/channel/2/delay fi  12.35 180", j)

    # Settings.
    status, h, body = svc.call("GET", "/api/v1/settings")
    text = body.decode()
    lines = text.split("\n")
    t.check("GET settings: a preset file", status == 200 and lines[1] == "BEGIN_OSC_DATA" and lines[-1] == "END_OSC_DATA"
            and len(lines) == 42 and "/channel/2/delay fi  12.35 180" in lines, text[:200])
    defaults = subprocess.run([tzvctl, "defaults"], capture_output=True, text=True).stdout
    broken = defaults.replace("/channel/1/peq/5 sfff PEQ 1k00  +0.0 1.00", "/channel/1/peq/5 sfff PEQ 1k00 +0.0 abc")
    broken = broken.replace("/channel/1/peq/1 sfff PEQ 40.0  +0.0 1.00", "/channel/1/peq/1 sfff PEQ 50.0  +0.0 1.00")
    status, j = svc.json("PUT", "/api/v1/settings", broken)
    t.check("PUT broken settings: 400 naming the line", status == 400 and j["error"].startswith("line 8: unreadable value"), j)
    t.check("broken settings changed nothing", svc.call("GET", "/api/v1/settings")[2].decode() == text)
    if sim:
        # The amplifier itself, read through the bridge: what the service shows, nothing of the broken text.
        env = dict(os.environ, HOME=svc.home)
        env.pop("TZV_DEVICE", None)
        pulled = os.path.join(svc.home, "through-bridge.tzv")
        r = subprocess.run([tzvctl, "--device", "udp:127.0.0.1:%d" % svc.bridge_port, "pull", pulled],
                           capture_output=True, text=True, env=env, timeout=60)
        amp_lines = open(pulled).read().split("\n")[1:] if r.returncode == 0 else []
        t.check("the amplifier is unchanged by the broken text", amp_lines == lines[1:], (r.stderr, amp_lines[:4]))
    status, j = svc.json("PUT", "/api/v1/settings", "hello\nworld")
    t.check("PUT not a preset: 400", status == 400, j)
    status, j = svc.json("PUT", "/api/v1/settings", "x" * (64 * 1024 + 1))
    t.check("413 for a body over 64 KiB", status == 413, status)
    t.check("still serving after 413", svc.json("GET", "/api/v1/amp")[0] == 200)
    mine = defaults.replace("/channel/2/xover/gain f  +0.0", "/channel/2/xover/gain f  -4.5").replace("BEGIN_OSC_DATA\n", "Show\n", 1)
    status, j = svc.json("PUT", "/api/v1/settings", mine)
    t.check("PUT settings: sent and confirmed", status == 200 and j == {"sent": 39}, (status, j))
    status, h, body = svc.call("GET", "/api/v1/settings")
    t.check("GET settings is what was put", body.decode() == mine, body.decode()[:300])

    # Presets: store the current state, change it, recall.
    status, j = svc.json("POST", "/api/v1/preset/7/store", '{"name":"API SEVEN"}')
    t.check("store preset 7", status == 200 and j == {"stored": 7, "name": "API SEVEN"}, j)
    t.check("stored name in the amp", svc.amp()["presets"][6]["name"] == "API SEVEN")
    for body, why in (('{"name":""}', "empty"), ('{"name":"ELEVEN CHARS"}', "too long"), ("name", "not JSON"),
                      ('{"name":"a\\nb"}', "a line end"), ('{"name":"caf\\u00e9"}', "not ASCII")):
        status, j = svc.json("POST", "/api/v1/preset/7/store", body)
        t.check("store refuses a name: " + why, status == 400, (status, j))
    status, j = svc.json("POST", "/api/v1/preset/8/store", '{"name":"Q\\"B\\\\ 10"}')
    t.check("store takes quotes and backslashes", status == 200 and j["name"] == 'Q"B\\ 10', j)
    status, j = svc.json("POST", "/api/v1/preset/1/store", '{"name":"X"}')
    t.check("preset 1 is read-only", status == 400 and "INIT_DATA" in j["error"], j)
    for n in ("0", "21"):
        t.check("preset %s: 404" % n, svc.json("POST", "/api/v1/preset/%s/recall" % n)[0] == 404)
    svc.json("PUT", "/api/v1/node/channel/2/xover/gain", "+6.0")
    status, j = svc.json("POST", "/api/v1/preset/7/recall")
    t.check("recall preset 7", status == 200 and j["recalled"] == 7, j)
    t.check("recall brought the stored state back", svc.line("/channel/2/xover/gain") == "/channel/2/xover/gain f  -4.5",
            svc.line("/channel/2/xover/gain"))
    status, j = svc.json("POST", "/api/v1/preset/1/recall")
    t.check("recall INIT_DATA: the built-in state", status == 200 and svc.line("/channel/2/delay") == "/channel/2/delay fi   0.00 0",
            (j, svc.line("/channel/2/delay")))

    # Meters: moving, at most 10 events a second.
    start = time.time()
    time.sleep(2.05)
    meters = events.named("meter", start)
    values = {tuple(e[2]["meters"].values()) for e in meters}
    t.check("meter events: at most 10 a second", len(meters) <= 21, len(meters))
    t.check("meter events: moving", len(meters) >= 8 and len(values) >= 5, (len(meters), len(values)))
    events.close()

    if sim:
        reconnect_checks()
        bridge_checks()
    else:
        call_checks()


def call_checks():
    # Wrong calls are status 2 and start nothing; a token file others can read is refused.
    env = dict(os.environ, HOME=svc.home, XDG_CONFIG_HOME=os.path.join(svc.home, "config"))
    for args in (["--bridge", "127.0.0.1:0"], ["--allow", "127.0.0.1"], ["--http", "127.0.0.1"], ["--http", "127.0.0.1:99999"],
                 ["--bridge", "127.0.0.1:0", "--allow", "10.0.0.0/33"], ["--token-file"], ["extra"]):
        r = subprocess.run([tzvctl, "--device", "virtual", "serve", *args], capture_output=True, text=True, env=env, timeout=10)
        t.check("wrong call %s: status 2" % args, r.returncode == 2 and "serve:" in r.stderr, (r.returncode, r.stderr))
    loose = os.path.join(svc.home, "loose-token")
    with open(loose, "w") as f:
        f.write(svc.token + "\n")
    os.chmod(loose, 0o644)
    r = subprocess.run([tzvctl, "--device", "virtual", "serve", "--http", "127.0.0.1:0", "--token-file", loose],
                       capture_output=True, text=True, env=env, timeout=10)
    t.check("a token file others may read is refused", r.returncode == 1 and "chmod 600" in r.stderr
            and svc.token not in r.stderr + r.stdout, (r.returncode, r.stderr))
    # A second service with its own token file: the first one's token does not open it.
    other = Service(tzvctl, "virtual", ["--token-file", os.path.join(svc.home, "second-token")], home=svc.home)
    try:
        t.check("--token-file: a token of its own", other.port is not None and os.path.exists(os.path.join(svc.home, "second-token")))
        other.token = open(os.path.join(svc.home, "second-token")).read().strip()
        t.check("--token-file: its token opens it", other.call("GET", "/api/v1/amp")[0] == 200)
        t.check("--token-file: the other token does not", other.call("GET", "/api/v1/amp", token=svc.token)[0] == 401)
    finally:
        other.stop()


def reconnect_checks():
    # The amplifier goes away and comes back: offline, changes refused, online again.
    global sim
    events = EventStream(svc)
    sim.stop()
    t.check("a silent amplifier is offline", wait_until(lambda: not svc.amp()["online"], 15), svc.stderr())
    t.check("offline announced", wait_until(lambda: any(not e[2]["online"] for e in events.named("amp")), 2))
    status, j = svc.json("PUT", "/api/v1/node/channel/1/peq/2", "PEQ 1k00 +3.0 1.00")
    t.check("changes refused while offline: 503", status == 503, (status, j))
    sim = Simulator(tzvctl, port=sim.port)
    t.check("online again when it answers", svc.wait_online(15), svc.stderr())
    t.check("online announced", wait_until(lambda: events.named("amp") and events.named("amp")[-1][2]["online"], 2))
    t.check("and its presets pulled again", wait_until(lambda: svc.amp()["presets"][19]["name"] == "PRESET 20", 5))
    events.close()


def bridge_checks():
    b = svc.bridge_port
    t.check("bridge port announced", b is not None, svc.stdout_lines)
    # --allow checks the source address: 127.0.0.3 is refused, 127.0.0.5 (in 127.0.0.4/30) answered.
    replies = {}
    for source in ("127.0.0.3", "127.0.0.5"):
        s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
        s.bind((source, 0))
        s.settimeout(0.2)
        got = None
        for _ in range(3):
            s.sendto(osc_info(), ("127.0.0.1", b))
            end = time.time() + 1
            while time.time() < end and got is None:
                try:
                    data, _ = s.recvfrom(100)
                    if data[2:7] == b"/info":
                        got = data
                except socket.timeout:
                    pass
        replies[source] = got
        s.close()
    t.check("bridge: a peer not allowed gets nothing", replies["127.0.0.3"] is None)
    t.check("bridge: an allowed peer gets the amplifier's /info", replies["127.0.0.5"] is not None
            and b"VIRTUAL" in replies["127.0.0.5"])
    log = svc.stderr()
    t.check("bridge: the refused source logged once", log.count("ignoring datagrams from 127.0.0.3") == 1, log)

    # Two API clients and the desktop side through the bridge at once.
    rew = os.path.join(svc.home, "rew.txt")
    with open(rew, "w") as f:
        f.write("Preamp: -2.0 dB\nFilter 1: ON PK Fc 63 Hz Gain -5.0 dB Q 2.0\nFilter 2: ON PK Fc 2500 Hz Gain 3.5 dB Q 1.4\n")
    env = dict(os.environ, HOME=svc.home)
    env.pop("TZV_DEVICE", None)
    peer = subprocess.Popen([tzvctl, "--device", "udp:127.0.0.1:%d" % b, "eq", "import", rew, "--channel", "A"], stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True, env=env)
    confirmed = {}
    failures = []

    def client(nodes, values):
        for value in values:
            for address in nodes:
                status, j = svc.json("PUT", "/api/v1/node" + address, value)
                if status == 200:
                    confirmed[address] = j["line"]
                else:
                    failures.append((address, status, j))

    a = threading.Thread(target=client, args=(["/channel/2/peq/%d" % i for i in range(1, 9)],
                                              ["PEQ 500 +%d.0 2.00" % g for g in range(1, 6)]))
    c = threading.Thread(target=client2, args=(confirmed, failures))
    a.start()
    c.start()
    out, err = peer.communicate(timeout=60)
    a.join(60)
    c.join(60)
    t.check("bridge peer (tzvctl eq import --device udp:...) succeeded", peer.returncode == 0, err)
    t.check("both API clients had every change confirmed", not failures and len(confirmed) == 12, (failures, len(confirmed)))
    # The service saw the peer's changes too (it relays every report).
    band1 = svc.line("/channel/1/peq/1")
    t.check("the service followed the peer's edits", band1 is not None and "63" in band1 and "-5.0" in band1, band1)
    service_lines = {addr: svc.line(addr) for addr in ["/channel/1/peq/%d" % i for i in range(1, 9)] + ["/channel/1/xover/gain"]}
    rc = svc.stop()
    t.check("service stops on SIGTERM with status 0", rc == 0, rc)
    said = svc.process.stdout.read()
    t.check("the ignored datagrams counted", "3 datagrams ignored" in said, said)
    pulled = os.path.join(svc.home, "final.tzv")
    r = subprocess.run([tzvctl, "--device", "udp:127.0.0.1:%d" % sim.port, "pull", pulled], capture_output=True, text=True, env=env)
    t.check("pull from the amplifier after the service", r.returncode == 0, r.stderr)
    final = set(open(pulled).read().split("\n")) if r.returncode == 0 else set()
    missing = [line for line in confirmed.values() if line not in final]
    t.check("the amplifier holds every change the API confirmed", not missing, missing)
    missing = [line for line in service_lines.values() if line not in final]
    t.check("the amplifier holds the peer's edits as the service saw them", not missing, missing)


def client2(confirmed, failures):
    nodes = {"/channel/2/xover/hp": ["BUT12 80.0", "LR24 90.0", "BUT24 100.0"],
             "/channel/2/xover/lp": ["LR24 5k00", "BUT12 4k00", "LR48 3k00"],
             "/channel/1/delay": ["1.00 0", "2.50 180", "3.75 0"],
             "/channel/2/limiter": ["50.0 200.0 10.0", "60.0 300.0 20.0", "70.0 400.0 30.0"]}
    for round_ in range(3):
        for address, values in nodes.items():
            status, j = svc.json("PUT", "/api/v1/node" + address, values[round_])
            if status == 200:
                confirmed[address] = j["line"]
            else:
                failures.append((address, status, j))


try:
    main()
    rc = svc.stop()
    t.check("the service ended cleanly", rc == 0 and "Sanitizer" not in svc.stderr() and "runtime error" not in svc.stderr(),
            (rc, svc.stderr()[-2000:]))
finally:
    svc.stop()
    if sim:
        sim.stop()
sys.exit(t.summary())
