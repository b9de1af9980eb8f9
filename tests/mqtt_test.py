# tzvctl serve --mqtt against a real mosquitto (password file, ACL) on a
# free loopback port: login refused and retried, Home Assistant's discovery
# configs, each command confirmed and published, bad commands answered on
# error with nothing changed, the meters' pace, a broker restart, the last
# will of a killed service, and --mqtt-forget. Two amplifiers (the virtual
# one and a simulator), each with its own connection.
#   python3 mqtt_test.py TZVCTL
import json
import os
import re
import signal
import subprocess
import sys
import tempfile
import time

import jinja2

sys.dont_write_bytecode = True
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from mqtt_support import Broker, Listener, SERVICE_PASSWORD, SERVICE_USER  # noqa: E402
from serve_support import Checks, Service, Simulator, wait_until  # noqa: E402

tzvctl = sys.argv[1]


def node_line(svc, address, amp="virtual"):
    status, j = svc.json("GET", "/api/v1/amps/%s/node%s" % (amp, address))
    return j["line"] if status == 200 else None


t = Checks("mqtt")
MODES = ["DUAL", "STEREO", "BIAMP1", "BIAMP2", "BRIDGE"]


def password_file(text, mode=0o600):
    path = os.path.join(tempfile.mkdtemp(prefix="tzv-mqtt-pw-"), "password")
    with open(path, "w") as f:
        f.write(text + "\nsecond line is not the password\n")
    os.chmod(path, mode)
    return path


def mqtt_options(broker, pw_path, *more):
    return ["--mqtt", "127.0.0.1:%d" % broker.port, "--mqtt-user", SERVICE_USER, "--mqtt-password-file", pw_path, *more]


def configs(listener, since=0.0):
    """Discovery configs heard (topic -> parsed JSON; an empty payload -> None)."""
    found = {}
    for _, topic, payload, _ in listener.under("homeassistant/", since):
        if topic.endswith("/config"):
            found[topic] = json.loads(payload) if payload else None
    return found


def refused_options(broker):
    # Options refused before anything connects.
    pw = password_file(SERVICE_PASSWORD)
    open_pw = password_file(SERVICE_PASSWORD, 0o644)
    for what, options, says in (
            ("password file other users may read", mqtt_options(broker, open_pw), "other users may read it"),
            ("password file without a user", ["--mqtt", "127.0.0.1", "--mqtt-password-file", pw], "needs --mqtt-user"),
            ("MQTT options without --mqtt", ["--mqtt-prefix", "x"], "are for --mqtt"),
            ("a prefix with a wildcard", ["--mqtt", "127.0.0.1", "--mqtt-prefix", "a/#"], "'+', '#'"),
            ("port 0", ["--mqtt", "127.0.0.1:0"], "--mqtt takes HOST"),
            ("a missing CA file", ["--mqtt", "127.0.0.1", "--mqtt-tls", "/nonexistent/ca.pem"], "No such file")):
        r = subprocess.run([tzvctl, "--device", "virtual", "serve", "--http", "127.0.0.1:0", *options],
                           capture_output=True, text=True, timeout=20,
                           env=dict(os.environ, HOME=tempfile.mkdtemp(), XDG_CONFIG_HOME=tempfile.mkdtemp()))
        t.check("refused: " + what, r.returncode in (1, 2) and says in r.stderr, (r.returncode, r.stderr))
        t.check("refused without showing the password: " + what, SERVICE_PASSWORD not in r.stdout + r.stderr)


def main():
    broker = Broker(service_password="not-the-one", prefixes=("tzv", "tls/amps"))  # the service's login is wrong at first
    refused_options(broker)
    ha = Listener(broker)
    t.check("Home Assistant's client connected", ha.connected.is_set(), broker.log()[-500:])
    sim = Simulator(tzvctl, "TZV3000")
    sim_id = "udp-127.0.0.1-%d" % sim.port
    pw = password_file(SERVICE_PASSWORD)
    svc = Service(tzvctl, ["virtual", "udp:127.0.0.1:%d" % sim.port], mqtt_options(broker, pw))
    try:
        run(broker, ha, svc, sim, sim_id, pw)
    finally:
        svc.stop()
        sim.stop()
        ha.close()
        broker.stop()


def run(broker, ha, svc, sim, sim_id, pw):
    t.check("the service started", svc.port is not None, "".join(svc.stdout_lines) + svc.stderr())
    t.check("goes online", wait_until(lambda: all(a["online"] for a in svc.json("GET", "/api/v1/amps")[1]), 15),
            svc.stderr())

    # Wrong login: refused, said once, tried again and again.
    t.check("a refused login is logged", wait_until(lambda: "refused the login" in svc.stderr(), 10), svc.stderr())
    time.sleep(2.5)
    err = svc.stderr()
    t.check("each amplifier says so once", err.count("virtual: the MQTT broker") == 1
            and err.count(sim_id + ": the MQTT broker") == 1, err)
    attempts = broker.log().count("disconnected, not authorised")
    t.check("the service tries again", attempts >= 2 * 3, attempts)
    t.check("the password is in no log", SERVICE_PASSWORD not in err + broker.log() + "".join(svc.stdout_lines))
    t.check("nothing published while refused", ha.last("tzv/virtual/availability") is None)
    t.check("the HTTP API works meanwhile", svc.json("GET", "/api/v1/amps/virtual/amp")[0] == 200)

    # The broker takes the password now: the next try gets in.
    broker.set_service_password(SERVICE_PASSWORD)
    fixed_at = time.time()
    broker.reload()
    t.check("online once the login is right",
            wait_until(lambda: ha.last("tzv/virtual/availability") == "online"
                       and ha.last("tzv/%s/availability" % sim_id) == "online", 10), svc.stderr())
    t.check("within the longest retry wait", time.time() - fixed_at < 5, time.time() - fixed_at)
    t.check("connected is logged once", wait_until(lambda: svc.stderr().count("virtual: connected to the MQTT broker") == 1, 2), svc.stderr())
    log = broker.log()
    t.check("one connection per amplifier", "tzv-virtual" in log and "tzv-" + sim_id in log)

    # Subscriptions: nothing but the amplifiers' command topics and Home Assistant's status.
    time.sleep(1)
    # The broker logs each subscription it takes as "CLIENT QOS TOPIC".
    subscribed = [m.group(2) for m in re.finditer(r"^\d+: (tzv-\S+) \d (\S+)$", broker.log(), re.M)]
    own = [s for s in subscribed if s.startswith("tzv/") and s.endswith("/set")]
    t.check("subscribed to command topics", "tzv/virtual/gain/A/set" in own and "tzv/virtual/node/channel/1/peq/3/set" in own
            and "tzv/%s/preset/recall/set" % sim_id in own, subscribed[:8])
    t.check("subscribed to nothing else", set(subscribed) - set(own) == {"homeassistant/status"},
            set(subscribed) - set(own))
    t.check("no wildcard subscriptions", not any("#" in s or "+" in s for s in subscribed))

    check_discovery(ha, svc, sim_id)
    check_commands(ha, svc)
    check_bad_commands(ha, svc)
    check_meters(ha)
    check_retained(broker, svc)

    # Home Assistant restarts: it says so, and gets every config again.
    before = time.time()
    ha.publish("homeassistant/status", "online")
    t.check("configs again after homeassistant/status online",
            wait_until(lambda: len(configs(ha, before)) >= 2 * 13, 5), len(configs(ha, before)))

    check_unplugged(ha, svc, sim, sim_id)
    ha = check_broker_restart(broker, ha, svc, sim_id)

    # --mqtt-forget while a service serves the amplifier would be undone at once: refused.
    r = forget(svc, pw, broker)
    t.check("--mqtt-forget refused while served", r.returncode == 1 and "stop that service first" in r.stderr,
            (r.returncode, r.stdout, r.stderr))
    t.check("and the configs stay", ha.last("tzv/virtual/availability") == "online")

    # The service dies: each amplifier's own last will says offline, retained.
    killed_at = time.time()
    svc.process.send_signal(signal.SIGKILL)
    svc.process.wait()
    t.check("last will: offline for each amplifier",
            wait_until(lambda: ha.last("tzv/virtual/availability", killed_at) == "offline"
                       and ha.last("tzv/%s/availability" % sim_id, killed_at) == "offline", 5))
    late = Listener(broker, ("tzv/+/availability",))
    t.check("the will is retained", wait_until(lambda: late.last("tzv/virtual/availability") == "offline", 3))
    late.close()

    # A retained command would be carried out again on every reconnect: the
    # one the broker holds is refused when the service subscribes.
    ha.publish("tzv/virtual/gain/A/set", "9.5", retain=True)
    svc2 = Service(tzvctl, "virtual", mqtt_options(broker, pw))
    t.check("online again", wait_until(lambda: ha.last("tzv/virtual/availability", killed_at) == "online", 15))
    got = wait_until(lambda: ha.on("tzv/virtual/error", killed_at), 3)
    t.check("a retained command is refused", got and "retained" in json.loads(got[-1][2])["error"], got)
    t.check("and not carried out", node_line(svc2, "/channel/1/xover/gain") == "/channel/1/xover/gain f  +0.0")
    ha.publish("tzv/virtual/gain/A/set", "", retain=True)  # the broker forgets it
    stopped_at = time.time()
    svc2.stop()
    t.check("a stopped service says offline", wait_until(lambda: ha.last("tzv/virtual/availability", stopped_at) == "offline", 5))

    check_tls(broker, pw)

    # --mqtt-forget empties every retained topic, Home Assistant's configs among them.
    r = forget(svc, pw, broker)
    t.check("--mqtt-forget ends at once", r.returncode == 0 and "virtual: removed" in r.stdout, (r.returncode, r.stdout, r.stderr))
    fresh = Listener(broker, ("homeassistant/#", "tzv/virtual/#", "tzv/%s/#" % sim_id))
    time.sleep(1.5)
    left = {m[1] for m in fresh.messages if m[3]}
    t.check("nothing of virtual is retained", not any("virtual" in topic for topic in left), sorted(left)[:5])
    t.check("the other amplifier's topics stay", any(sim_id in topic for topic in left), len(left))
    fresh.close()
    check_same_id(broker, pw)


def forget(svc, pw, broker):
    return subprocess.run([tzvctl, "--device", "virtual", "serve", "--http", "127.0.0.1:0", *mqtt_options(broker, pw),
                           "--mqtt-forget"], capture_output=True, text=True, timeout=30,
                          env=dict(os.environ, HOME=svc.home, XDG_CONFIG_HOME=os.path.join(svc.home, "config")))


def check_same_id(broker, pw):
    # Two services with one amplifier id push each other off the broker: they
    # back off and each says so once, instead of reconnecting four times a second.
    before = broker.log().count("as tzv-virtual ")
    first = Service(tzvctl, "virtual", mqtt_options(broker, pw))
    second = Service(tzvctl, "virtual", mqtt_options(broker, pw))
    time.sleep(6)
    connections = broker.log().count("as tzv-virtual ") - before
    t.check("two services of one id back off", connections <= 16, connections)
    for svc in (first, second):
        t.check("the pushing off is said at most once", svc.stderr().count("keeps dropping the connection") <= 1,
                svc.stderr())
    t.check("and said", "is another client using tzv-virtual" in first.stderr() + second.stderr())
    first.stop()
    second.stop()


def check_discovery(ha, svc, sim_id):
    t.check("every config arrives", wait_until(lambda: len(configs(ha)) >= 2 * 13, 10), sorted(configs(ha)))
    found = configs(ha)
    virtual = {topic: c for topic, c in found.items() if "/tzv_virtual/" in topic}
    t.check("13 entities for an amplifier", len(virtual) == 13, sorted(virtual))
    kinds = sorted(topic.split("/")[1] for topic in virtual)
    t.check("entity kinds", kinds == ["binary_sensor"] * 5 + ["number"] * 2 + ["select"] * 2 + ["sensor"] * 4, kinds)
    ids = [c["unique_id"] for c in found.values()]
    t.check("unique ids are unique", len(ids) == len(set(ids)))
    for topic, c in virtual.items():
        name = topic.split("/")[3]
        d = c["device"]
        t.check("device block of " + name, d["name"] == "VIRTUAL" and d["model"] == "TZV2000"
                and d["identifiers"] == ["tzv-virtual"] and d["manufacturer"] and d["sw_version"], d)
        t.check("no ~ shorthand in " + name, "~" not in c and not any(v.startswith("~") for v in c.values() if isinstance(v, str)))
        t.check("full topics in " + name, all(c[k].startswith("tzv/virtual/") for k in c if k.endswith("_topic")), c)
        if name != "online":
            t.check("availability of " + name, c["availability_topic"] == "tzv/virtual/availability"
                    and c["payload_available"] == "online" and c["payload_not_available"] == "offline", c)
    raw = [m[2] for m in ha.under("homeassistant/") if m[2]]
    t.check("each config is one line", all("\n" not in p for p in raw))

    def config(kind, name):
        return virtual.get("homeassistant/%s/tzv_virtual/%s/config" % (kind, name), {})
    amp = svc.json("GET", "/api/v1/amps/virtual/amp")[1]
    preset = config("select", "preset")
    t.check("preset select: the names as options", preset.get("options") == [p["name"] for p in amp["presets"]], preset)
    t.check("preset select: topics", preset.get("command_topic") == "tzv/virtual/preset/recall/set"
            and preset.get("state_topic") == "tzv/virtual/state", preset)
    mode = config("select", "mode")
    t.check("mode select", mode.get("options") == MODES and mode.get("command_topic") == "tzv/virtual/mode/set", mode)
    for letter in "ab":
        n = config("number", "gain_" + letter)
        t.check("level trim " + letter, n.get("min") == -12 and n.get("max") == 12 and n.get("step") == 0.5
                and n.get("mode") == "slider" and n.get("unit_of_measurement") == "dB"
                and n.get("command_topic") == "tzv/virtual/gain/%s/set" % letter.upper(), n)
    online = config("binary_sensor", "online")
    t.check("online sensor follows availability", online.get("state_topic") == "tzv/virtual/availability"
            and online.get("payload_on") == "online" and "availability_topic" not in online, online)
    for lamp in ("clip_a", "clip_b", "limit_a", "limit_b"):
        c = config("binary_sensor", lamp)
        t.check("lamp " + lamp, c.get("state_topic") == "tzv/virtual/meters" and lamp in c.get("value_template", ""), c)
    for level in ("in_a", "in_b", "out_a", "out_b"):
        c = config("sensor", "level_" + level)
        t.check("level " + level + " off by default", c.get("enabled_by_default") is False
                and c.get("state_topic") == "tzv/virtual/meters", c)
    other = [c for topic, c in found.items() if "/tzv_%s/" % sim_id.replace(".", "_d") in topic]
    t.check("the other amplifier: its own device", len(other) == 13
            and all(c["device"]["model"] == "TZV3000" for c in other), len(other))

    # State, availability and node lines are retained.
    state = ha.last_json("tzv/virtual/state")
    t.check("state", state and state["name"] == "VIRTUAL" and state["model"] == "TZV2000" and state["mode"] == "DUAL"
            and state["locked"] is False and len(state["presets"]) == 20 and state["gain_a"] == 0.0, state)
    t.check("node lines published", ha.last("tzv/virtual/node/channel/1/peq/3") == node_line(svc, "/channel/1/peq/3"))


def check_commands(ha, svc):
    # Each command goes to the amplifier; what it confirms is published.
    cases = (
        ("gain/A/set", "3.5", "tzv/virtual/node/channel/1/xover/gain", "/channel/1/xover/gain f  +3.5"),
        ("gain/B/set", "-7", "tzv/virtual/node/channel/2/xover/gain", "/channel/2/xover/gain f  -7.0"),
        ("mode/set", "BRIDGE", "tzv/virtual/node/ampmode", "/ampmode s BRIDGE"),
        ("node/channel/1/peq/3/set", "LS12 1000 -3.2 0.7", "tzv/virtual/node/channel/1/peq/3",
         "/channel/1/peq/3 sfff LS12 1k00  -3.0 0.70"),
        ("node/channel/2/delay/set", "/channel/2/delay fi 1.5 180", "tzv/virtual/node/channel/2/delay",
         "/channel/2/delay fi   1.50 180"),
    )
    for command, payload, topic, line in cases:
        sent = ha.publish("tzv/virtual/" + command, payload)
        t.check("command %s %s published back" % (command, payload),
                wait_until(lambda: ha.last(topic, sent) == line, 3), ha.last(topic))
        t.check("command %s %s reached the amplifier" % (command, payload), node_line(svc, topic[len("tzv/virtual/node"):]) == line)
    state = ha.last_json("tzv/virtual/state")
    t.check("state follows", state["gain_a"] == 3.5 and state["gain_b"] == -7.0 and state["mode"] == "BRIDGE", state)
    ha.publish("tzv/virtual/mode/set", "DUAL")

    for payload, name in (("5", "PRESET 05"), ("PRESET 07", "PRESET 07")):
        sent = ha.publish("tzv/virtual/preset/recall/set", payload)
        t.check("recall %s: the state names it" % payload,
                wait_until(lambda: (ha.last_json("tzv/virtual/state", sent) or {}).get("preset") == name, 5),
                ha.last("tzv/virtual/state"))
    # A preset named with digits: Home Assistant's select sends its number
    # (the config's command_template, rendered here by Jinja as Home Assistant does).
    status, _ = svc.json("POST", "/api/v1/amps/virtual/preset/3/store", json.dumps({"name": "7"}))
    t.check("preset 3 stored as \"7\"", status == 200, status)
    topic = "homeassistant/select/tzv_virtual/preset/config"
    t.check("the select offers \"7\"", wait_until(lambda: "7" in (ha.last_json(topic) or {}).get("options", []), 3))
    template = ha.last_json(topic)["command_template"]
    payload = jinja2.Environment().from_string(template).render(value="7")
    t.check("Home Assistant would send 3 for \"7\"", payload == "3", (template, payload))
    sent = ha.publish("tzv/virtual/preset/recall/set", payload)
    t.check("recalling \"7\" recalls preset 3", wait_until(
        lambda: (ha.last_json("tzv/virtual/state", sent) or {}).get("preset") == "7", 5), ha.last("tzv/virtual/state"))
    # A backup recalls every preset on its way and puts the live state back:
    # the state still names the preset the user recalled.
    for _ in range(40):  # right after a recall the amplifier is still busy answering
        status, _, tar = svc.call("POST", "/api/v1/amps/virtual/backup", timeout=120)
        if status != 409:
            break
        time.sleep(0.25)
    t.check("a backup ran", status == 200 and len(tar) > 0, (status, tar[:200]))
    time.sleep(0.5)
    t.check("after the backup the state still names \"7\"",
            (ha.last_json("tzv/virtual/state") or {}).get("preset") == "7", ha.last("tzv/virtual/state"))

    # A change from elsewhere (the HTTP API) is published too.
    sent = time.time()
    svc.json("PUT", "/api/v1/amps/virtual/node/channel/1/limiter", "80 50 20")
    t.check("a change through HTTP is published", wait_until(
        lambda: ha.last("tzv/virtual/node/channel/1/limiter", sent) == node_line(svc, "/channel/1/limiter"), 3))


def check_bad_commands(ha, svc):
    before = {a: node_line(svc, a) for a in ("/channel/1/xover/gain", "/ampmode", "/channel/1/peq/3")}
    state_before = svc.json("GET", "/api/v1/amps/virtual/amp")[1]
    for command, payload, says in (
            ("gain/A/set", "30", "out of range"), ("gain/A/set", "-12.5", "out of range"),
            ("gain/A/set", "loud", "is not a gain"), ("gain/A/set", "", "empty"),
            ("gain/A/set", "-", "is not a gain"), ("gain/A/set", ".", "is not a gain"), ("gain/A/set", "k", "is not a gain"),
            ("node/channel/1/peq/3/set", "PEQ . +3.0 1.00", "is not a freq"),
            ("mode/set", "LOUD", "is not a mode"), ("mode/set", "dual", "is not a mode"),
            ("preset/recall/set", "21", "numbered 1 to 20"), ("preset/recall/set", "0", "numbered 1 to 20"),
            ("preset/recall/set", "NO SUCH", "no preset is named"),
            ("node/channel/1/peq/3/set", "PEQ 1k00 +30 1.00", "out of range"),
            ("node/channel/1/peq/3/set", "PEQ 1k00 +3.0", "expected 4 values"),
            ("node/channel/1/peq/3/set", "/channel/1/peq/4 sfff PEQ 1k00 +3.0 1.00", "another node"),
            ("node/channel/1/peq/3/set", "x" * 2000, "longer than")):
        sent = ha.publish("tzv/virtual/" + command, payload)
        got = wait_until(lambda: [json.loads(m[2]) for m in ha.on("tzv/virtual/error", sent)
                                  if json.loads(m[2])["topic"] == "tzv/virtual/" + command], 3)
        t.check("error for %s %r" % (command, payload[:20]), got and says in got[-1]["error"], got)
    time.sleep(0.5)
    t.check("bad commands changed nothing", {a: node_line(svc, a) for a in before} == before)
    t.check("the preset did not change", svc.json("GET", "/api/v1/amps/virtual/amp")[1]["presets"] == state_before["presets"])


def check_meters(ha):
    start = time.time()
    time.sleep(3.2)
    times = [m[0] for m in ha.on("tzv/virtual/meters", start)]
    gaps = [b - a for a, b in zip(times, times[1:])]
    t.check("meters: at most twice a second", 3 <= len(times) <= 7 and min(gaps) > 0.4, (len(times), gaps))
    m = json.loads(ha.on("tzv/virtual/meters", start)[-1][2])
    t.check("meters: levels in dB and lamps", set(m) == {"in_a", "in_b", "out_a", "out_b", "clip_a", "clip_b",
                                                          "limit_a", "limit_b"} and -60 <= m["in_a"] <= 10, m)


def check_retained(broker, svc):
    # A client that subscribes now gets what the broker retained (the broker
    # clears the flag on messages to subscribers that were already there).
    late = Listener(broker, ("tzv/virtual/#",))
    time.sleep(1)
    retained = {m[1]: m[2] for m in late.messages if m[3]}
    late.close()
    t.check("availability, state and node lines are retained",
            retained.get("tzv/virtual/availability") == "online" and "tzv/virtual/state" in retained
            and retained.get("tzv/virtual/node/channel/1/peq/3") == node_line(svc, "/channel/1/peq/3"), sorted(retained))
    t.check("meters and errors are not retained",
            "tzv/virtual/meters" not in retained and "tzv/virtual/error" not in retained, sorted(retained))


def check_unplugged(ha, svc, sim, sim_id):
    # The simulator goes away like an unplugged amplifier: offline, and back.
    gone_at = time.time()
    sim.stop()
    topic = "tzv/%s/availability" % sim_id
    t.check("an amplifier that went away shows offline", wait_until(lambda: ha.last(topic, gone_at) == "offline", 20),
            ha.on(topic))
    t.check("the other stays online", ha.last("tzv/virtual/availability") == "online")
    back_at = time.time()
    sim.start()
    t.check("back online when it returns", wait_until(lambda: ha.last(topic, back_at) == "online", 20), ha.on(topic))


def check_tls(broker, pw):
    # TLS: the broker's certificate checked against the given CA.
    options = ["--mqtt", "localhost:%d" % broker.tls_port, "--mqtt-user", SERVICE_USER, "--mqtt-password-file", pw,
               "--mqtt-prefix", "tls/amps"]
    listener = Listener(broker, ("tls/#",))
    svc = Service(tzvctl, "virtual", options + ["--mqtt-tls", broker.ca])
    t.check("over TLS: online", wait_until(lambda: listener.last("tls/amps/virtual/availability") == "online", 15),
            svc.stderr())
    t.check("over TLS: the prefix is used", wait_until(lambda: listener.last("tls/amps/virtual/state"), 5))
    svc.stop()
    stranger = Service(tzvctl, "virtual", options + ["--mqtt-tls", os.path.join(broker.dir, "other-ca.pem")])
    time.sleep(3)
    err = stranger.stderr()
    t.check("a broker the CA did not sign is refused", "can't reach the MQTT broker" in err
            and "connected to the MQTT broker" not in err, err)
    t.check("and said once", err.count("can't reach the MQTT broker") == 1, err)
    stranger.stop()
    listener.close()


def check_broker_restart(broker, ha, svc, sim_id):
    """The broker restarts and has lost everything (no persistence): all of
    it is back within 5 s. Returns the listener for what follows."""
    node_topics = {m[1] for m in ha.under("tzv/virtual/node/") if not m[1].endswith("/set")}
    ha.close()
    broker.stop()
    t.check("the HTTP API works while the broker is down",
            svc.json("PUT", "/api/v1/amps/virtual/node/channel/1/xover/gain", "+2.0")[0] == 200)
    time.sleep(1.5)
    broker.start()
    back_at = time.time()
    fresh = Listener(broker)
    every = lambda: (fresh.last("tzv/virtual/availability") == "online"
                     and fresh.last("tzv/%s/availability" % sim_id) == "online"
                     and (fresh.last_json("tzv/virtual/state") or {}).get("gain_a") == 2.0
                     and len(configs(fresh)) >= 2 * 13
                     and {m[1] for m in fresh.under("tzv/virtual/node/")} == node_topics)
    t.check("after a broker restart everything is back within 5 s", wait_until(every, 8) and time.time() - back_at <= 5,
            (time.time() - back_at, fresh.last("tzv/virtual/availability"), fresh.last("tzv/%s/availability" % sim_id),
             fresh.last("tzv/virtual/state"), len(configs(fresh)),
             node_topics - {m[1] for m in fresh.under("tzv/virtual/node/")}))
    err = svc.stderr()
    t.check("the loss is logged once per amplifier", err.count("virtual: lost the MQTT broker") == 1, err[-800:])
    return fresh


if __name__ == "__main__":
    main()
    sys.exit(t.summary())
