"""The push service: delivers notice payloads to the app's push channels through mosquitto.

An app's channel subscribes to "push/<channel id>" and, after each
subscription, says hello on "push/hello/<channel id>" with {"after": n}, the
number of the last payload it took. The pusher answers with every payload
kept for that channel after n ({"seq": number, "payload": {...}}, QoS 1),
then {"backlog": "end", "last": number}; payloads made later go out as they
come. Every payload stays in the table push_payloads (commands/push.py), so
a channel that is away, or a broker that restarts, loses nothing: the next
hello brings it; the app drops numbers it has taken already.
"""
import json
import socket
import threading
import time

from httpbase import log

CONNECT, CONNACK, PUBLISH, PUBACK, SUBSCRIBE, SUBACK, PINGREQ = 0x10, 0x20, 0x30, 0x40, 0x82, 0x90, 0xC0


def _length(n):
    out = bytearray()
    while True:
        byte, n = n % 128, n // 128
        out.append(byte | (0x80 if n else 0))
        if not n:
            return bytes(out)


def _frame(header, body):
    return bytes([header]) + _length(len(body)) + body


def _string(text):
    raw = text.encode("utf-8") if isinstance(text, str) else text
    return len(raw).to_bytes(2, "big") + raw


class Pusher:
    def __init__(self, state, host, port_of):
        """`port_of()` answers mosquitto's port at the moment (it may restart)."""
        self.state, self.host, self.port_of = state, host, port_of
        self.sock = None
        self.mid = 0
        self.sent = {}          # channel id -> last number published to it since its hello
        self.wake = threading.Event()
        self.stopping = threading.Event()
        self.thread = threading.Thread(target=self._run, name="pusher", daemon=True)
        state.listen(lambda what, _users: self.wake.set() if what == "push" else None)

    def start(self):
        self.thread.start()

    def stop(self):
        self.stopping.set()
        self.wake.set()
        self._close()
        self.thread.join(5)

    # --- the connection ------------------------------------------------------------

    def _close(self):
        sock, self.sock = self.sock, None
        if sock:
            try:
                sock.close()
            except OSError:
                pass

    def _connect(self):
        sock = socket.create_connection((self.host, self.port_of()), timeout=5)
        body = _string("MQTT") + bytes([4, 0x02]) + (60).to_bytes(2, "big") + _string("standin-pusher")
        sock.sendall(_frame(CONNECT, body))
        header, reply = self._read(sock)
        if header & 0xF0 != CONNACK or len(reply) != 2 or reply[1] != 0:
            raise OSError("mosquitto refused the pusher")
        sock.sendall(_frame(SUBSCRIBE, (1).to_bytes(2, "big") + _string("push/hello/+") + bytes([0])))
        header, _ = self._read(sock)
        if header & 0xF0 != SUBACK:
            raise OSError("no SUBACK for the hello topic")
        sock.settimeout(0.2)
        self.sock = sock
        self.buffer = b""

    @staticmethod
    def _read(sock):
        def exactly(n):
            data = b""
            while len(data) < n:
                chunk = sock.recv(n - len(data))
                if not chunk:
                    raise OSError("closed")
                data += chunk
            return data
        header = exactly(1)[0]
        length, shift = 0, 0
        while True:
            byte = exactly(1)[0]
            length |= (byte & 0x7F) << shift
            shift += 7
            if not byte & 0x80:
                break
        return header, exactly(length)

    def _packets(self):
        """Complete packets read so far (header, body)."""
        try:
            chunk = self.sock.recv(65536)
            if not chunk:
                raise OSError("closed by mosquitto")
            self.buffer += chunk
        except socket.timeout:
            pass
        packets = []
        while len(self.buffer) >= 2:
            length, shift, at = 0, 0, 1
            while at < len(self.buffer):
                byte = self.buffer[at]
                at += 1
                length |= (byte & 0x7F) << shift
                shift += 7
                if not byte & 0x80:
                    break
            else:
                break
            if len(self.buffer) < at + length:
                break
            packets.append((self.buffer[0], self.buffer[at:at + length]))
            self.buffer = self.buffer[at + length:]
        return packets

    def _publish(self, channel, message):
        self.mid = self.mid % 0xFFFF + 1
        body = _string(f"push/{channel}") + self.mid.to_bytes(2, "big") + json.dumps(message).encode("utf-8")
        self.sock.sendall(_frame(PUBLISH | 0x02, body))

    # --- the loop ------------------------------------------------------------------

    def _run(self):
        last_ping = time.monotonic()
        while not self.stopping.is_set():
            if self.sock is None:
                try:
                    self._connect()
                    last_ping = time.monotonic()
                except OSError:
                    self._close()
                    self.stopping.wait(0.5)
                    continue
            try:
                for header, body in self._packets():
                    if header & 0xF0 == PUBLISH:
                        self._hello(header, body)
                self._send_new()
                if time.monotonic() - last_ping > 20:
                    self.sock.sendall(bytes([PINGREQ, 0]))
                    last_ping = time.monotonic()
            except OSError as error:
                log(f"pusher: connection to mosquitto lost ({error}); connecting again")
                self._close()
                self.sent.clear()
                continue
            self.wake.wait(0.3)
            self.wake.clear()

    def _hello(self, header, body):
        size = int.from_bytes(body[:2], "big")
        topic = body[2:2 + size].decode("utf-8", "replace")
        at = 2 + size + (2 if header & 0x06 else 0)
        channel = topic.rsplit("/", 1)[-1]
        try:
            after = int(json.loads(body[at:].decode("utf-8")).get("after", 0))
        except (ValueError, AttributeError):
            log(f"pusher: a hello that is not understood on {topic}")
            return
        rows, last = self._rows(channel, after)
        for row in rows:
            self._publish(channel, {"seq": row["seq"], "payload": json.loads(row["payload"])})
        self._publish(channel, {"backlog": "end", "last": last})
        self.sent[channel] = max([after] + [row["seq"] for row in rows])

    def _send_new(self):
        for channel, after in list(self.sent.items()):
            rows, _ = self._rows(channel, after)
            for row in rows:
                self._publish(channel, {"seq": row["seq"], "payload": json.loads(row["payload"])})
                self.sent[channel] = row["seq"]

    def _rows(self, channel, after):
        with self.state.transaction() as db:
            rows = db.execute("SELECT seq, payload FROM push_payloads WHERE channel_id = ? AND seq > ? ORDER BY seq",
                              (channel, after)).fetchall()
            last = db.execute("SELECT COALESCE(MAX(seq), 0) FROM push_payloads WHERE channel_id = ?",
                              (channel,)).fetchone()[0]
        return rows, last
