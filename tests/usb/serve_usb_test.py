#!/usr/bin/env python3
"""Several amplifiers on a fake USB bus (umockdev; hidapi and libusb run
unchanged): tzvctl backup, restore and backup again with random presets in
every slot giving the restored files back; a restore refused for another
model; a link lost during a backup; then tzvctl serve --all with four
amplifiers: the list, per-amplifier routes, 409 for the single-amplifier
routes, a group recall reaching all four, one unplugged and plugged in again.

usage: serve_usb_test.py TZVCTL FAKE-USB-BUS"""
import io
import json
import os
import tarfile
import random
import shutil
import subprocess
import sys
import tempfile
import threading
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
from serve_support import Checks, EventStream, Service, wait_until  # noqa: E402

tzvctl, fakebus = sys.argv[1], sys.argv[2]
t = Checks("serve and backup on a fake USB bus")
work = tempfile.mkdtemp(prefix="tzv-usb-serve-")


class Bus:
    """fake-usb-bus in another process, driven through its standard input."""

    def __init__(self, devices):
        self.out = open(os.path.join(work, "bus.out"), "w+")
        self.process = subprocess.Popen([fakebus, *devices], stdin=subprocess.PIPE, stdout=self.out,
                                        stderr=open(os.path.join(work, "bus.err"), "w"), text=True)
        root = wait_until(lambda: self._root(), 10, 0.1)
        if not root:
            print(open(os.path.join(work, "bus.err")).read())
            sys.exit("the fake bus did not start")
        os.environ["LD_PRELOAD"] = "libumockdev-preload.so.0"
        os.environ["UMOCKDEV_DIR"] = root

    def _root(self):
        for line in open(self.out.name):
            if line.startswith("UMOCKDEV_DIR="):
                return line.strip().split("=", 1)[1]
        return None

    def do(self, command):
        before = len(open(self.out.name).readlines())
        self.process.stdin.write(command + "\n")
        self.process.stdin.flush()
        return wait_until(lambda: len(open(self.out.name).readlines()) > before, 5)

    def state(self, port):
        path = os.path.join(work, "state%d-%d" % (port, time.monotonic_ns()))
        self.do("state %d %s" % (port, path))
        wait_until(lambda: os.path.exists(path), 2)
        return open(path).read() if os.path.exists(path) else ""

    def stop(self):
        self.process.stdin.close()
        try:
            self.process.wait(5)
        except subprocess.TimeoutExpired:
            self.process.kill()


def ctl(*args, timeout=120):
    return subprocess.run([tzvctl, *args], capture_output=True, text=True, timeout=timeout)


def body(path):
    """A preset file without its title line."""
    return open(path).read().split("\n", 1)[1]


def random_preset(rng, name, defaults, path):
    """Random settings in every node kind, normalised by tzvctl format."""
    lines = defaults.split("\n")
    out = [name]
    for line in lines[1:]:
        parts = line.split()
        if not parts or not parts[0].startswith("/"):
            out.append(line)
            continue
        a = parts[0]
        if a == "/ampmode":
            line = "/ampmode s " + rng.choice(["DUAL", "STEREO", "BIAMP1", "BIAMP2", "BRIDGE"])
        elif "/peq/" in a:
            line = "%s sfff %s %d %+.1f %.2f" % (a, rng.choice(["OFF", "PEQ", "LS6", "LS12", "HS6", "HS12"]),
                                                 rng.randint(20, 20000), rng.randint(-30, 30) / 2, rng.uniform(0.5, 8))
        elif a.endswith("/xover/hp") or a.endswith("/xover/lp"):
            line = "%s sf %s %d" % (a, rng.choice(["OFF", "BUT12", "LR24", "BES12", "LR48"]), rng.randint(20, 20000))
        elif a.endswith("/xover/gain"):
            line = "%s f %+.1f" % (a, rng.randint(-24, 12) / 2)
        elif a.endswith("/delay"):
            line = "%s fi %.2f %d" % (a, rng.randint(0, 2000) / 100, rng.choice([0, 180]))
        out.append(line)
    with open(path, "w") as f:
        f.write("\n".join(out))
    formatted = ctl("format", path)
    with open(path, "w") as f:
        f.write(formatted.stdout)
    return formatted.returncode == 0


bus = Bus(["TZV-0001,name=LEFT", "TZV-0002,model=TZV3000,name=RIGHT", "TZV-0003,name=SUB", "TZV-0004,name=REAR"])
try:
    # --- Backup, restore, backup: the restored files come back.
    a_dir, r_dir, b_dir = (os.path.join(work, n) for n in ("A", "R", "B"))
    r = ctl("--device", "usb:TZV-0001", "backup", a_dir, "--yes")
    t.check("backup: status 0", r.returncode == 0, r.stderr)
    names = sorted(os.listdir(a_dir)) if os.path.isdir(a_dir) else []
    t.check("backup: live.tzv, 20 presets, amplifier.json",
            names == sorted(["live.tzv", "amplifier.json"] + ["preset-%02d.tzv" % n for n in range(1, 21)]), names)
    facts = json.load(open(os.path.join(a_dir, "amplifier.json")))
    t.check("amplifier.json: name, model, serial, when, version, complete",
            facts["name"] == "LEFT" and facts["model"] == "TZV2000" and facts["serial"] == "TZV-0001"
            and facts["when"].startswith("20") and facts["version"] and facts["complete"] is True, facts)
    t.check("each preset titled with its name", open(os.path.join(a_dir, "preset-01.tzv")).readline().strip() == "INIT_DATA"
            and open(os.path.join(a_dir, "preset-07.tzv")).readline().strip() == "PRESET 07")
    t.check("the live state is put back", bus.state(1).strip() == body(os.path.join(a_dir, "live.tzv")).strip(),
            bus.state(1)[:200])

    r = ctl("--device", "usb:TZV-0001", "backup", a_dir, "--yes")
    t.check("backup into a folder that holds files: refused", r.returncode == 1 and "already holds files" in r.stderr, r.stderr)
    r = subprocess.run([tzvctl, "--device", "usb:TZV-0001", "backup", os.path.join(work, "asked")],
                       stdin=subprocess.DEVNULL, capture_output=True, text=True, timeout=30)
    t.check("backup without a terminal and without --yes: refused, nothing left",
            r.returncode == 1 and "--yes" in r.stderr and "sound changes" in r.stderr
            and not os.path.exists(os.path.join(work, "asked")), r.stderr)

    rng = random.Random(31)
    defaults = ctl("defaults").stdout
    os.mkdir(r_dir)
    shutil.copy(os.path.join(a_dir, "amplifier.json"), r_dir)
    shutil.copy(os.path.join(a_dir, "preset-01.tzv"), r_dir)
    made = all(random_preset(rng, "RANDOM %02d" % n, defaults, os.path.join(r_dir, "preset-%02d.tzv" % n))
               for n in range(2, 21))
    made = made and random_preset(rng, "LEFT", defaults, os.path.join(r_dir, "live.tzv"))
    modes = {open(os.path.join(r_dir, "preset-%02d.tzv" % n)).read().split("\n")[2] for n in range(2, 21)}
    t.check("random presets made, STEREO among them", made and "/ampmode s STEREO" in modes, modes)
    r = ctl("--device", "usb:TZV-0001", "restore", r_dir, "--yes")
    t.check("restore: status 0", r.returncode == 0, r.stderr + r.stdout)
    r = ctl("--device", "usb:TZV-0001", "backup", b_dir, "--yes")
    t.check("backup after the restore: status 0", r.returncode == 0, r.stderr)
    same = [n for n in range(2, 21)
            if open(os.path.join(b_dir, "preset-%02d.tzv" % n)).read() == open(os.path.join(r_dir, "preset-%02d.tzv" % n)).read()]
    t.check("presets 2-20 read back identical to the restored files", len(same) == 19,
            "differ: %s" % [n for n in range(2, 21) if n not in same])
    t.check("preset 1 (read-only) as it was", open(os.path.join(b_dir, "preset-01.tzv")).read()
            == open(os.path.join(a_dir, "preset-01.tzv")).read())
    t.check("the live state is the restored one", body(os.path.join(b_dir, "live.tzv")) == body(os.path.join(r_dir, "live.tzv")))

    # --- Another model: refused, naming both, nothing changed.
    other = os.path.join(work, "other")
    shutil.copytree(r_dir, other)
    facts = json.load(open(os.path.join(other, "amplifier.json")))
    facts["model"] = "TZV3000"
    json.dump(facts, open(os.path.join(other, "amplifier.json"), "w"))
    before = bus.state(1)
    r = ctl("--device", "usb:TZV-0001", "restore", other, "--yes")
    t.check("restore of another model: refused naming both", r.returncode == 1 and "TZV3000" in r.stderr
            and "TZV2000" in r.stderr and "--other-model" in r.stderr, r.stderr)
    t.check("... and the amplifier unchanged", bus.state(1) == before)

    # --- The link lost half way through a backup.
    before = bus.state(4)
    lost_dir = os.path.join(work, "lost")
    backup = subprocess.Popen([tzvctl, "--device", "usb:TZV-0004", "backup", lost_dir, "--yes"],
                              stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
    wait_until(lambda: os.path.exists(os.path.join(lost_dir, "preset-03.tzv")), 20)
    bus.do("unplug 4")
    out, err = backup.communicate(timeout=60)
    lost_facts = json.load(open(os.path.join(lost_dir, "amplifier.json")))
    t.check("a lost link: status 1, the preset named, marked incomplete",
            backup.returncode == 1 and "lost during preset" in err and lost_facts["complete"] is False
            and "preset" in lost_facts["problem"], err)
    t.check("... with the live state kept in live.tzv", body(os.path.join(lost_dir, "live.tzv")).strip() == before.strip())
    r = ctl("--device", "usb:TZV-0001", "restore", lost_dir, "--yes")
    t.check("an incomplete backup: only --live-only restores it", r.returncode == 1 and "--live-only" in r.stderr, r.stderr)
    bus.do("plug TZV-0004,name=REAR")

    # --- The service with all four.
    svc = Service(tzvctl, None, ["--all", "--group", "all=TZV-0001,TZV-0002,TZV-0003,TZV-0004",
                                 "--group", "pair=TZV-0001,usb:TZV-0002"])

    def amps():
        status, j = svc.json("GET", "/api/v1/amps")
        return j if status == 200 else []

    t.check("four amplifiers listed and online", wait_until(
        lambda: len(amps()) == 4 and all(a["online"] and a["presets"][19]["name"] for a in amps()), 20, 0.2),
        [svc.stderr(), amps()])
    listed = {a["id"]: a for a in amps()}
    t.check("ids are the serials, with name, model, device",
            sorted(listed) == ["TZV-0001", "TZV-0002", "TZV-0003", "TZV-0004"]
            and listed["TZV-0002"]["model"] == "TZV3000" and listed["TZV-0002"]["name"] == "RIGHT"
            and listed["TZV-0001"]["device"] == "usb:TZV-0001" and listed["TZV-0003"]["mode"] in ("DUAL", "STEREO", "BIAMP1", "BIAMP2", "BRIDGE")
            and listed["TZV-0004"]["locked"] is False, listed)
    status, j = svc.json("GET", "/api/v1/amps/TZV-0002/amp")
    t.check("GET /api/v1/amps/ID/amp", status == 200 and j["name"] == "RIGHT" and j["presets"][19]["name"] == "PRESET 20", j)
    status, j = svc.json("PUT", "/api/v1/amps/TZV-0003/node/channel/1/delay", "7.5 0")
    t.check("PUT /api/v1/amps/ID/node: confirmed", status == 200 and "7.50" in j["line"], j)
    t.check("... reaching that amplifier only", "/channel/1/delay fi   7.50 0" in bus.state(3)
            and "/channel/1/delay fi   7.50 0" not in bus.state(4))
    status, _, text = svc.call("GET", "/api/v1/amps/TZV-0003/settings")
    t.check("GET /api/v1/amps/ID/settings", status == 200 and b"/channel/1/delay fi   7.50 0" in text)
    for method, path in (("GET", "/api/v1/amp"), ("GET", "/api/v1/settings"), ("PUT", "/api/v1/node/channel/1/delay"),
                         ("POST", "/api/v1/preset/2/recall")):
        status, j = svc.json(method, path, "1.0 0" if method == "PUT" else None)
        t.check("409 for %s %s, naming the ids" % (method, path),
                status == 409 and sorted(j["amps"]) == sorted(listed) and "TZV-0004" in j["error"], j)
    status, j = svc.json("GET", "/api/v1/amps/TZV-0009/amp")
    t.check("an unknown id: 404 naming the ones there", status == 404 and "TZV-0001" in j["error"], j)

    status, j = svc.json("GET", "/api/v1/groups")
    t.check("GET /api/v1/groups: both, members resolved", status == 200 and [g["name"] for g in j] == ["all", "pair"]
            and [m["id"] for m in j[1]["amps"]] == ["TZV-0001", "TZV-0002"], j)

    # A group recall: every amplifier takes preset 2 (each had its delay changed first).
    changed = [svc.json("PUT", "/api/v1/amps/%s/node/channel/2/delay" % amp, "3.25 0")[0] for amp in sorted(listed)]
    t.check("each amplifier took a change first", changed == [200] * 4 and all(
        "/channel/2/delay fi   3.25 0" in bus.state(p) for p in range(1, 5)), changed)
    events = EventStream(svc)
    status, j = svc.json("POST", "/api/v1/groups/all/preset/2/recall")
    t.check("group recall: 200, every amplifier recalled", status == 200
            and sorted(j["amps"]) == sorted(listed) and all(v["status"] == 200 and v["recalled"] == 2 for v in j["amps"].values()), j)
    states = [bus.state(p) for p in range(1, 5)]
    t.check("... each amplifier holds preset 2 instead", all(
        "/channel/2/delay " in st and "/channel/2/delay fi   3.25 0" not in st for st in states), states)
    t.check("the event stream names each amplifier", wait_until(
        lambda: {e[2].get("id") for e in events.named("amp")} >= set(listed), 5))
    events.close()
    status, j = svc.json("POST", "/api/v1/groups/none/preset/2/recall")
    t.check("an unknown group: 404", status == 404, j)

    # Backup and restore through the service, as tar files.
    status, headers, data = svc.call("POST", "/api/v1/amps/TZV-0002/backup", timeout=120)
    names = sorted(tarfile.open(fileobj=io.BytesIO(data)).getnames()) if status == 200 else []
    t.check("POST /api/v1/amps/ID/backup: a tar of the backup's files", status == 200
            and headers.get("Content-Type") == "application/x-tar"
            and names == sorted(["live.tzv", "amplifier.json"] + ["preset-%02d.tzv" % n for n in range(1, 21)]),
            [status, names, data[:200]])
    served_facts = json.load(tarfile.open(fileobj=io.BytesIO(data)).extractfile("amplifier.json")) if names else {}
    t.check("... amplifier.json names the model and serial", served_facts.get("model") == "TZV3000"
            and served_facts.get("serial") == "TZV-0002" and served_facts.get("complete") is True, served_facts)
    # While one runs, that amplifier takes no other change; the others do.
    running = {}
    backup_call = threading.Thread(target=lambda: running.update(r=svc.call("POST", "/api/v1/amps/TZV-0003/backup", timeout=120)))
    backup_call.start()
    time.sleep(0.6)
    status, j = svc.json("PUT", "/api/v1/amps/TZV-0003/node/channel/1/delay", "1.0 0")
    t.check("a change during a backup: 409", status == 409 and "backup or restore" in j["error"], j)
    status, j = svc.json("PUT", "/api/v1/amps/TZV-0004/node/channel/1/delay", "1.0 0")
    t.check("... another amplifier takes it", status == 200, j)
    backup_call.join(120)
    t.check("... and the backup goes through", running.get("r", (0,))[0] == 200)
    archive = io.BytesIO()
    with tarfile.open(fileobj=archive, mode="w") as tar:
        tar.add(r_dir, arcname="R")
    status, j = svc.json("PUT", "/api/v1/amps/TZV-0002/restore", archive.getvalue())
    t.check("PUT restore of another model's backup: 409 naming both", status == 409 and "TZV2000" in j["error"]
            and "TZV3000" in j["error"], j)
    status, j = svc.json("PUT", "/api/v1/amps/TZV-0002/restore", b"not a tar")
    t.check("PUT restore of something else: 400", status == 400, j)
    for n in range(2, 21):  # the amplifier holds other presets now
        svc.json("PUT", "/api/v1/amps/TZV-0001/node/channel/1/delay", "1.0 0")
        svc.json("POST", "/api/v1/amps/TZV-0001/preset/%d/store" % n, json.dumps({"name": "OTHER"}))
    status, j = svc.json("PUT", "/api/v1/amps/TZV-0001/restore", archive.getvalue(), timeout=300)
    t.check("PUT /api/v1/amps/ID/restore: 200", status == 200, j)
    status, _, data = svc.call("POST", "/api/v1/amps/TZV-0001/backup", timeout=120)
    back = tarfile.open(fileobj=io.BytesIO(data)) if status == 200 else None
    t.check("... a backup then gives the restored presets", back is not None and all(
        back.extractfile("preset-%02d.tzv" % n).read() == open(os.path.join(r_dir, "preset-%02d.tzv" % n), "rb").read()
        for n in range(2, 21)))

    # One unplugged: the others go on; plugged in again, it comes back.
    bus.do("unplug 3")
    t.check("unplugged: TZV-0003 offline", wait_until(
        lambda: {a["id"]: a["online"] for a in amps()}.get("TZV-0003") is False, 10), amps())
    status, j = svc.json("PUT", "/api/v1/amps/TZV-0004/node/channel/1/delay", "2.0 0")
    t.check("... the others still served", status == 200 and all(a["online"] for a in amps() if a["id"] != "TZV-0003"), j)
    status, j = svc.json("POST", "/api/v1/groups/all/preset/3/recall")
    t.check("... a group recall says which one failed", status == 207 and j["amps"]["TZV-0003"]["status"] == 503
            and j["amps"]["TZV-0001"]["status"] == 200, j)
    bus.do("plug TZV-0003,name=SUB")
    t.check("plugged in again: online within a few seconds", wait_until(
        lambda: {a["id"]: a["online"] for a in amps()}.get("TZV-0003") is True, 10), amps())
    bus.do("plug TZV-0005,model=TZV1000,name=NEW")
    t.check("a new amplifier appears", wait_until(
        lambda: {a["id"]: a["online"] for a in amps()}.get("TZV-0005") is True, 10), amps())
    bus.do("plug TZV-0002,name=TWIN")
    t.check("a second amplifier with a serial already served: its port appended to the id", wait_until(
        lambda: any(a["id"].startswith("TZV-0002-1-") and a["online"] and a["name"] == "TWIN" for a in amps()), 10),
        [a["id"] for a in amps()])
    t.check("... the first one unchanged", {a["id"]: a["name"] for a in amps()}.get("TZV-0002") == "RIGHT")
    # Stopped during a backup: the backup is cancelled, the live state put back.
    live_before = bus.state(1)
    stopped = {}
    backup_call = threading.Thread(target=lambda: stopped.update(r=svc.json("POST", "/api/v1/amps/TZV-0001/backup", timeout=60)))
    backup_call.start()
    time.sleep(0.6)
    began = time.time()
    t.check("the service stops cleanly, also during a backup", svc.stop() == 0, svc.stderr())
    backup_call.join(60)
    t.check("... within seconds", time.time() - began < 12, time.time() - began)
    t.check("... the backup answered as not done", stopped.get("r", (0, {}))[0] == 502
            and "stopping" in stopped["r"][1].get("error", ""), stopped)
    t.check("... and the amplifier holds its live state", bus.state(1) == live_before)
finally:
    bus.stop()
    if t.failed == 0:
        shutil.rmtree(work, ignore_errors=True)
    else:
        print("kept: " + work)
sys.exit(t.summary())
