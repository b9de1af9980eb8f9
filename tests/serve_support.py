# Shared by the service tests: starts `tzvctl serve` (and a simulator in
# another process), talks HTTP to it and reads its event stream.
import http.client
import json
import os
import re
import socket
import subprocess
import sys
import tempfile
import threading
import time


class Checks:
    def __init__(self, name):
        self.name, self.passed, self.failed = name, 0, 0

    def check(self, what, ok, detail=""):
        if ok:
            self.passed += 1
        else:
            self.failed += 1
            print("FAILED: " + what + (" -- " + str(detail) if detail != "" else ""), flush=True)
        return ok

    def summary(self):
        print("%s: %d passed, %d failed" % (self.name, self.passed, self.failed), flush=True)
        return 0 if self.failed == 0 else 1


def free_udp_port():
    s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    s.bind(("127.0.0.1", 0))
    port = s.getsockname()[1]
    s.close()
    return port


def wait_until(condition, seconds, step=0.05):
    end = time.time() + seconds
    while time.time() < end:
        value = condition()
        if value:
            return value
        time.sleep(step)
    return condition()


class Simulator:
    """tzvctl simulate on a free UDP port of 127.0.0.1."""

    def __init__(self, tzvctl, model="TZV2000", port=None):
        self.tzvctl, self.model = tzvctl, model
        self.port = port or free_udp_port()
        self.start()

    def start(self):
        """Starts it (again) on its port."""
        self.process = subprocess.Popen([self.tzvctl, "simulate", str(self.port), self.model],
                                        stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
        self.process.stderr.readline()  # "tzvctl: virtual ... on udp:127.0.0.1:PORT"

    def stop(self):
        self.process.terminate()
        self.process.wait(5)


class Service:
    """tzvctl serve with its own config folder; the token is read from its file.
    device: one device text, a list of them (each given with --device), or None."""

    def __init__(self, tzvctl, device, extra=(), home=None):
        self.home = home or tempfile.mkdtemp(prefix="tzv-serve-")
        env = dict(os.environ, HOME=self.home, XDG_CONFIG_HOME=os.path.join(self.home, "config"))
        env.pop("TZV_DEVICE", None)
        self.stderr_path = os.path.join(self.home, "serve.err")
        devices = [device] if isinstance(device, str) else (device or [])
        options = [o for d in devices for o in ("--device", d)]
        self.process = subprocess.Popen([tzvctl, *options, "serve", "--http", "127.0.0.1:0", *extra],
                                        stdout=subprocess.PIPE, stderr=open(self.stderr_path, "w"),
                                        text=True, env=env)
        self.stdout_lines = []
        self.port = None
        self.bridge_port = None
        for _ in range(6):
            line = self.process.stdout.readline()
            if not line:
                break
            self.stdout_lines.append(line)
            m = re.search(r"listening on http://127\.0\.0\.1:(\d+)/", line)
            if m:
                self.port = int(m.group(1))
            m = re.search(r"bridge on udp:127\.0\.0\.1:(\d+)", line)
            if m:
                self.bridge_port = int(m.group(1))
            if self.port and (self.bridge_port or "--bridge" not in extra) and len(self.stdout_lines) >= 2:
                break
        self.token_path = os.path.join(self.home, "config", "tzv-controller", "serve-token")
        self.token = open(self.token_path).read().strip() if os.path.exists(self.token_path) else ""

    def stderr(self):
        return open(self.stderr_path).read()

    def call(self, method, path, body=None, token=None, headers=None, timeout=15):
        conn = http.client.HTTPConnection("127.0.0.1", self.port, timeout=timeout)
        h = dict(headers or {})
        t = self.token if token is None else token
        if t:
            h["Authorization"] = "Bearer " + t
        if body is not None and isinstance(body, str):
            body = body.encode()
        if body is None and method in ("POST", "PUT"):
            body = b""
        conn.request(method, path, body=body, headers=h)
        r = conn.getresponse()
        data = r.read()
        conn.close()
        return r.status, dict(r.getheaders()), data

    def json(self, method, path, body=None, **kw):
        status, _, data = self.call(method, path, body, **kw)
        try:
            return status, json.loads(data) if data else None
        except ValueError:
            return status, data

    def amp(self):
        return self.json("GET", "/api/v1/amp")[1]

    def line(self, address):
        status, j = self.json("GET", "/api/v1/node" + address)
        return j["line"] if status == 200 else None

    def wait_online(self, seconds=15):
        return wait_until(lambda: self.amp().get("online"), seconds, 0.1)

    def stop(self):
        if self.process.poll() is None:
            self.process.terminate()
            try:
                self.process.wait(10)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait()
        return self.process.returncode


class EventStream:
    """Reads /api/v1/events on a thread; events are (time, name, data)."""

    def __init__(self, service):
        self.events = []
        self.lock = threading.Lock()
        self.conn = http.client.HTTPConnection("127.0.0.1", service.port, timeout=30)
        self.conn.request("GET", "/api/v1/events", headers={"Authorization": "Bearer " + service.token})
        self.response = self.conn.getresponse()
        self.status = self.response.status
        self.content_type = self.response.getheader("Content-Type", "")
        self.thread = threading.Thread(target=self._read, daemon=True)
        self.thread.start()

    def _read(self):
        name, data = None, ""
        try:
            while True:
                line = self.response.readline()
                if not line:
                    return
                line = line.decode().rstrip("\n")
                if line.startswith("event: "):
                    name = line[7:]
                elif line.startswith("data: "):
                    data += line[6:]
                elif line == "":
                    if name:
                        with self.lock:
                            self.events.append((time.time(), name, json.loads(data)))
                    name, data = None, ""
        except Exception:
            return

    def named(self, name, since=0.0):
        with self.lock:
            return [e for e in self.events if e[1] == name and e[0] >= since]

    def close(self):
        try:
            self.conn.sock.shutdown(socket.SHUT_RDWR)
        except Exception:
            pass
        self.conn.close()
