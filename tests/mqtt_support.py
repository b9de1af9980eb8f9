# A real mosquitto broker on a free loopback port, with a password file and
# an ACL, and an MQTT client (paho) that records what it hears.
import json
import os
import pwd
import shutil
import socket
import subprocess
import tempfile
import threading
import time

import paho.mqtt.client as paho

SERVICE_USER, SERVICE_PASSWORD = "tzv-service", "amp-s3cret"
HA_USER, HA_PASSWORD = "homeassistant", "ha-s3cret"


def free_tcp_port():
    s = socket.socket()
    s.bind(("127.0.0.1", 0))
    port = s.getsockname()[1]
    s.close()
    return port


class Broker:
    """mosquitto with two users: the service's, limited by the ACL to its
    prefix and homeassistant/, and Home Assistant's, allowed everything."""

    def __init__(self, service_password=SERVICE_PASSWORD, prefixes=("tzv",)):
        self.dir = tempfile.mkdtemp(prefix="tzv-mqtt-")
        self.port = free_tcp_port()
        self.tls_port = free_tcp_port()
        self.ca = self.make_certificates()
        self.log_path = os.path.join(self.dir, "broker.log")
        self.passwords = os.path.join(self.dir, "passwords")
        self.set_service_password(service_password)
        with open(os.path.join(self.dir, "acl"), "w") as f:
            f.write("user %s\n" % SERVICE_USER)
            for prefix in prefixes:
                f.write("topic readwrite %s/#\n" % prefix)
            f.write("topic readwrite homeassistant/#\n\n")
            f.write("user %s\ntopic readwrite #\n" % HA_USER)
        with open(os.path.join(self.dir, "mosquitto.conf"), "w") as f:
            # Run as root, mosquitto would become user "mosquitto", who can't read these files.
            f.write("user %s\n" % pwd.getpwuid(os.getuid()).pw_name)
            f.write("listener %d 127.0.0.1\nallow_anonymous false\npassword_file %s\nacl_file %s\n"
                    "persistence false\nlog_dest file %s\nlog_type all\nconnection_messages true\n"
                    % (self.port, self.passwords, os.path.join(self.dir, "acl"), self.log_path))
            # A second listener with TLS, its certificate signed by the test's own CA.
            f.write("listener %d 127.0.0.1\ncafile %s\ncertfile %s\nkeyfile %s\n"
                    % (self.tls_port, self.ca, os.path.join(self.dir, "server.pem"), os.path.join(self.dir, "server.key")))
        self.process = None
        self.start()

    def make_certificates(self):
        """A CA and a server certificate for localhost and 127.0.0.1; returns the CA's file."""
        d = self.dir
        def openssl(*args):
            subprocess.run(["openssl", *args], check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        openssl("req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "2", "-subj", "/CN=tzv test CA",
                "-keyout", d + "/ca.key", "-out", d + "/ca.pem")
        openssl("req", "-newkey", "rsa:2048", "-nodes", "-subj", "/CN=localhost",
                "-keyout", d + "/server.key", "-out", d + "/server.csr")
        with open(d + "/san.ext", "w") as f:
            f.write("subjectAltName=DNS:localhost,IP:127.0.0.1\n")
        openssl("x509", "-req", "-in", d + "/server.csr", "-CA", d + "/ca.pem", "-CAkey", d + "/ca.key",
                "-CAcreateserial", "-days", "2", "-extfile", d + "/san.ext", "-out", d + "/server.pem")
        # A CA the broker's certificate was not signed by.
        openssl("req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "2", "-subj", "/CN=another CA",
                "-keyout", d + "/other.key", "-out", d + "/other-ca.pem")
        return d + "/ca.pem"

    def set_service_password(self, password):
        """Writes both users' passwords (the broker reads them again on reload())."""
        if os.path.exists(self.passwords):
            os.remove(self.passwords)
        for user, secret in ((SERVICE_USER, password), (HA_USER, HA_PASSWORD)):
            flags = ["-b"] if os.path.exists(self.passwords) else ["-c", "-b"]
            subprocess.run(["mosquitto_passwd", *flags, self.passwords, user, secret], check=True,
                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.chmod(self.passwords, 0o600)

    def start(self):
        self.process = subprocess.Popen([shutil.which("mosquitto") or "/usr/sbin/mosquitto", "-c", os.path.join(self.dir, "mosquitto.conf")],
                                        stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
        end = time.time() + 10
        while time.time() < end:
            try:
                socket.create_connection(("127.0.0.1", self.port), 0.2).close()
                return
            except OSError:
                time.sleep(0.05)
        raise RuntimeError("mosquitto did not start: " + self.process.stderr.read().decode())

    def reload(self):
        self.process.send_signal(1)  # SIGHUP: reads the password file again

    def stop(self):
        if self.process and self.process.poll() is None:
            self.process.terminate()
            self.process.wait(10)

    def log(self):
        return open(self.log_path, errors="replace").read() if os.path.exists(self.log_path) else ""


class Listener:
    """A client logged in as Home Assistant; each message is (time, topic,
    payload text, retained)."""

    def __init__(self, broker, topics=("#",), user=HA_USER, password=HA_PASSWORD):
        self.messages = []
        self.lock = threading.Lock()
        self.connected = threading.Event()
        self.client = paho.Client(client_id="test-%d-%d" % (os.getpid(), id(self)), protocol=paho.MQTTv311)
        self.client.username_pw_set(user, password)
        self.topics = topics
        self.client.on_connect = self._connected
        self.client.on_message = self._message
        self.client.connect("127.0.0.1", broker.port, 30)
        self.client.loop_start()
        self.connected.wait(5)

    def _connected(self, client, userdata, flags, rc):
        if rc == 0:
            for t in self.topics:
                client.subscribe(t, 1)
            self.connected.set()

    def _message(self, client, userdata, m):
        with self.lock:
            self.messages.append((time.time(), m.topic, m.payload.decode(errors="replace"), bool(m.retain)))

    def publish(self, topic, payload, retain=False):
        """Publishes with QoS 1 and waits for the broker; returns when it was sent."""
        sent = time.time()
        info = self.client.publish(topic, payload, qos=1, retain=retain)
        info.wait_for_publish(5)
        return sent

    def on(self, topic, since=0.0):
        with self.lock:
            return [m for m in self.messages if m[1] == topic and m[0] >= since]

    def last(self, topic, since=0.0):
        found = self.on(topic, since)
        return found[-1][2] if found else None

    def last_json(self, topic, since=0.0):
        text = self.last(topic, since)
        return json.loads(text) if text else None

    def under(self, prefix, since=0.0):
        with self.lock:
            return [m for m in self.messages if m[1].startswith(prefix) and m[0] >= since]

    def close(self):
        self.client.loop_stop()
        self.client.disconnect()
