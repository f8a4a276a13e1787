"""The messaging broker: a real mosquitto on a loopback port, behind a small front.

The kit connects to the front with the CONNECT protocol name "ZUZ"; the front
checks the sign-in (client id = the user's chat id, password = the session id
the kit HTTP sign-in gave), connects to mosquitto as MQTT 3.1 ("MQIsdp") with
a kept session, subscribes there on the client's behalf to the client's own
person topic "u/m/<chat id>/+" and to "g/m/<group chat id>/+" of every group
the user belongs to (swallowing those SUBACKs), and only then passes the
CONNACK on. From then on it relays packets both ways, letting through only
what the service's broker would: publishes from the client on its own sender
topics, and to the client publishes on its person topic and on the groups it
is in (not the echo of its own group publishes). Membership changes while
connected subscribe or unsubscribe at once.
"""
import asyncio
import contextlib
import getpass
import os
import pathlib
import shutil
import signal
import socket
import subprocess
import threading
import time

from ackjournal import AckJournal, JournalWriteFailed
from httpbase import log, reason
from state import chat_id, group_chat_id, user_of_chat_id

CONNECT, CONNACK, PUBLISH, PUBACK, PUBREC, PUBCOMP = 1, 2, 3, 4, 5, 7
SUBSCRIBE, SUBACK, UNSUBSCRIBE, UNSUBACK, PINGREQ, PINGRESP, DISCONNECT = 8, 9, 10, 11, 12, 13, 14
MAX_PACKET = 4 * 1024 * 1024
KIT_PROTOCOLS = {b"ZUZ", b"MQIsdp", b"MQTT"}
# The service answers an older device's connection after a newer sign-in of
# the same account with 4; the app then signs out and asks for a new sign-in.
REFUSED_USED_ELSEWHERE = 4
REFUSED_NOT_AUTHORISED = 5


class ProtocolError(Exception):
    pass


# --- packets -----------------------------------------------------------------

def encode_length(length):
    out = bytearray()
    while True:
        byte, length = length % 128, length // 128
        out.append(byte | (0x80 if length else 0))
        if not length:
            return bytes(out)


def frame(header, body):
    return bytes([header]) + encode_length(len(body)) + body


def mqtt_string(text):
    raw = text if isinstance(text, bytes) else text.encode("utf-8")
    return len(raw).to_bytes(2, "big") + raw


async def read_packet(reader):
    """(first byte, body) of the next packet; None at a clean end of stream between packets."""
    try:
        first = await reader.readexactly(1)
    except asyncio.IncompleteReadError:
        return None
    length, shift = 0, 0
    for _ in range(4):
        byte = (await reader.readexactly(1))[0]
        length |= (byte & 0x7F) << shift
        shift += 7
        if not byte & 0x80:
            break
    else:
        raise ProtocolError("remaining length longer than four bytes")
    if length > MAX_PACKET:
        raise ProtocolError(f"packet of {length} bytes")
    return first[0], await reader.readexactly(length)


class Cursor:
    def __init__(self, body):
        self.body, self.at = body, 0

    def take(self, count):
        if self.at + count > len(self.body):
            raise ProtocolError("packet shorter than its fields")
        part = self.body[self.at:self.at + count]
        self.at += count
        return part

    def string(self):
        return self.take(int.from_bytes(self.take(2), "big"))


def parse_connect(body):
    cursor = Cursor(body)
    connect = {"protocol": cursor.string(), "level": cursor.take(1)[0]}
    flags = cursor.take(1)[0]
    connect["keepalive"] = int.from_bytes(cursor.take(2), "big")
    connect["client_id"] = cursor.string().decode("utf-8", "replace")
    connect["will"] = None
    if flags & 0x04:
        connect["will"] = (cursor.string(), cursor.string(), (flags >> 3) & 3, bool(flags & 0x20))
    connect["username"] = cursor.string().decode("utf-8", "replace") if flags & 0x80 else None
    connect["password"] = cursor.string().decode("utf-8", "replace") if flags & 0x40 else None
    return connect


def upstream_connect(client_id, keepalive, will=None, clean=False):
    """An MQTT 3.1 CONNECT with a kept session (unless `clean`) and no credentials (mosquitto trusts the front)."""
    flags, tail = 0x02 if clean else 0, b""
    if will:
        topic, message, qos, retain = will
        flags |= 0x04 | (qos << 3) | (0x20 if retain else 0)
        tail = mqtt_string(topic) + mqtt_string(message)
    body = mqtt_string(b"MQIsdp") + bytes([3, flags]) + keepalive.to_bytes(2, "big") + mqtt_string(client_id) + tail
    return frame(CONNECT << 4, body)


def publish_topic(body):
    return Cursor(body).string().decode("utf-8", "replace")


def may_publish(client_id, groups, topic):
    """Whether the client of `client_id`, in the chat groups `groups`, may publish on `topic`: as itself,
    to a person or to a group it is in."""
    parts = topic.split("/")
    if len(parts) != 4 or parts[3] != client_id:
        return False
    if parts[0:2] == ["u", "m"]:
        return True
    return parts[0:2] == ["g", "m"] and any(parts[2] == group_chat_id(g) for g in groups)


def publish_mid(header, body):
    if (header >> 1) & 3 == 0:
        return None
    cursor = Cursor(body)
    cursor.string()
    return int.from_bytes(cursor.take(2), "big")


# --- the broker process ------------------------------------------------------

def free_port(host):
    with socket.socket() as probe:
        probe.bind((host, 0))
        return probe.getsockname()[1]


def mosquitto_executable():
    return shutil.which("mosquitto") or shutil.which("mosquitto", path="/usr/sbin:/usr/local/sbin")


class Mosquitto:
    """mosquitto started with a configuration written here, on a loopback port picked free."""

    def __init__(self, folder, host="127.0.0.1"):
        self.folder, self.host = pathlib.Path(folder), host
        self.folder.mkdir(parents=True, exist_ok=True)
        self.config = self.folder / "mosquitto.conf"
        self.database = self.folder / "mosquitto.db"
        self.process, self.port = None, 0
        self.found = None  # the pid of a mosquitto someone else started on this configuration

    def pid(self):
        """The running mosquitto of this configuration: the one started here, or one started again by someone else."""
        if self.process is not None and self.process.poll() is None:
            return self.process.pid
        if self.found is not None and self.runs_here(self.found):
            return self.found
        self.found = None
        for entry in pathlib.Path("/proc").iterdir():
            if entry.name.isdigit() and self.runs_here(int(entry.name)):
                self.found = int(entry.name)
                break
        return self.found

    def runs_here(self, pid):
        try:
            arguments = pathlib.Path(f"/proc/{pid}/cmdline").read_bytes().split(b"\0")
            state = pathlib.Path(f"/proc/{pid}/stat").read_text().rsplit(")", 1)[1].split()[0]
        except (OSError, IndexError):
            return False
        return (state != "Z" and len(arguments) >= 3 and arguments[0].endswith(b"mosquitto")
                and os.path.realpath(os.fsdecode(arguments[2])) == os.path.realpath(self.config))

    def start(self, port=0, preferred=0):
        """Starts on `port`, or on `preferred` when free, or on one picked free (tried again if taken meanwhile)."""
        program = mosquitto_executable()
        if not program:
            raise RuntimeError("mosquitto is not installed (bash scripts/deps installs it)")
        fixed = port
        for attempt in range(5 if not fixed else 50):  # a port picked free may be taken before the broker binds it
            port = fixed or (preferred if attempt == 0 and preferred else free_port(self.host))
            config = self.config
            config.write_text(
                # Without no-delay a PUBACK and a PUBLISH written to one client
                # back to back wait for each other (about 40 ms).
                f"listener {port} {self.host}\nallow_anonymous true\nset_tcp_nodelay true\n"
                f"persistence true\npersistence_location {self.folder}/\npersistence_file mosquitto.db\n"
                # A burst to a receiver that is offline or behind waits whole:
                # beyond this many a broker drops messages without a word.
                "max_queued_messages 100000\n"
                # Saved when the front asks (SIGUSR1, see Keeper) and at exit:
                # a save writes the whole database, too much for every message.
                "autosave_interval 0\n"
                f"log_dest file {self.folder / 'mosquitto.log'}\nlog_type error\nlog_type warning\n"
                # "Saving in-memory database" lines, one a save.
                "log_type information\n"
                # Started by someone else than its own system user: stay that user.
                f"user {getpass.getuser()}\n", encoding="utf-8")
            self.process = subprocess.Popen([program, "-c", str(config)], stdin=subprocess.DEVNULL,
                                            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            deadline = time.monotonic() + 5
            while time.monotonic() < deadline and self.process.poll() is None:
                with contextlib.suppress(OSError), socket.create_connection((self.host, port), timeout=0.5):
                    self.port = port
                    return
                time.sleep(0.05)
            self.stop()
            if fixed:
                time.sleep(0.1)  # the old broker's port may still be held for a moment
        raise RuntimeError(f"mosquitto did not start (see {self.folder / 'mosquitto.log'})")

    def restart(self):
        """Stops and starts again on the same port (its kept state goes with it, as a real restart's)."""
        port = self.port
        self.stop()
        self.start(port)

    def stop(self):
        if self.process and self.process.poll() is None:
            self.process.terminate()
            try:
                self.process.wait(5)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait(5)
        self.process = None


# --- the front ------------------------------------------------------------------

class Connection:
    """One kit connection and its upstream connection to mosquitto.

    Once the client sent DISCONNECT or ended its stream, the front does as a
    broker does: mosquitto still handles every packet the front passed on
    before (it is told the end with a half-close), and its acknowledgements go
    on to the client for up to ANSWERS_WITHIN seconds. The upstream connection
    is read to its end before it is closed: closed with answers still unread,
    it is reset, and mosquitto then drops the publishes it had not read yet."""

    ANSWERS_WITHIN = 1.0
    UPSTREAM_END_WITHIN = 10.0

    def __init__(self, front, reader, writer):
        self.front, self.reader, self.writer = front, reader, writer
        self.up_reader = self.up_writer = None
        self.user_id, self.client_id, self.groups = None, "", set()
        self.next_mid = 0xFFFF
        self.pending = {}       # the front's own SUBSCRIBE/UNSUBSCRIBE ids -> futures of their acks
        self.ready = False      # CONNACK passed on: publishes go straight to the client
        self.held = []          # publishes from mosquitto before that
        # The client's QoS 1 and 2 publishes passed upstream, by packet id,
        # until mosquitto acknowledges them: then they go into the journal
        # before the acknowledgement goes on (see Keeper).
        self.forwarded = {}
        self.broker_task = None
        self.ending = False     # the client is done: mosquitto's end of the upstream connection is awaited
        self.answering = True   # what mosquitto sends still goes to the client

    def own_mid(self):
        # The kit numbers its packets upwards from 1; the front's own go downwards from 65535.
        mid = self.next_mid
        self.next_mid = self.next_mid - 1 if self.next_mid > 0x8000 else 0xFFFF
        return mid

    async def run(self):
        peer = self.writer.get_extra_info("peername")
        tasks = []
        try:
            if not await self.connect():
                return
            client_task = asyncio.create_task(self.client_to_broker())
            tasks = [self.broker_task, client_task]
            done, _ = await asyncio.wait(tasks, return_when=asyncio.FIRST_COMPLETED)
            for task in done:
                task.result()
            if client_task in done:
                await self.end()
            log(f"[broker] {self.client_id}: disconnected")
        except (ProtocolError, asyncio.IncompleteReadError, ConnectionError, asyncio.TimeoutError, OSError) as error:
            log(f"[broker] {self.client_id or peer}: closed ({type(error).__name__}: {error})")
        finally:
            for task in tasks + [self.broker_task]:
                if task is not None and not task.done():
                    task.cancel()
            await self.close()

    async def connect(self):
        """True once the client is connected upstream, subscribed and has its CONNACK."""
        packet = await asyncio.wait_for(read_packet(self.reader), 10)
        if packet is None:
            return False
        header, body = packet
        if header >> 4 != CONNECT:
            raise ProtocolError("the first packet is no CONNECT")
        connect = parse_connect(body)
        if connect["protocol"] not in KIT_PROTOCOLS or connect["level"] not in (3, 4):
            await self.send_client(frame(CONNACK << 4, b"\x00\x01"))  # unacceptable protocol version
            raise ProtocolError(f"protocol {connect['protocol']!r} level {connect['level']}")
        self.client_id = connect["client_id"]
        self.user_id, refused = self.front.signed_in(self.client_id, connect["username"], connect["password"])
        if refused:
            log(f"[broker] {self.client_id}: refused with {refused} ("
                + ("no valid session)" if refused == REFUSED_NOT_AUTHORISED else "the account signed in again since)"))
            await self.send_client(frame(CONNACK << 4, bytes([0, refused])))
            return False
        # Not while mosquitto is being given back what it lost in a kill.
        await asyncio.wait_for(self.front.keeper.ready.wait(), 30)
        self.up_reader, self.up_writer = await asyncio.open_connection(self.front.upstream_host,
                                                                       self.front.upstream_port)
        self.up_writer.write(upstream_connect(self.client_id, connect["keepalive"], connect["will"]))
        await self.up_writer.drain()
        answer = await asyncio.wait_for(read_packet(self.up_reader), 10)
        if answer is None or answer[0] >> 4 != CONNACK or len(answer[1]) != 2:
            raise ProtocolError("mosquitto gave no CONNACK")
        if answer[1][1] != 0:
            await self.send_client(frame(CONNACK << 4, bytes([0, answer[1][1]])))
            return False
        self.front.register(self)
        # Subscriptions first, so nothing sent once the kit is connected can miss it.
        self.broker_task = asyncio.create_task(self.broker_to_client())
        await self.update_subscriptions(initial=True)
        await self.send_client(frame(CONNACK << 4, b"\x00\x00"))
        while self.held:
            await self.send_client(self.held.pop(0))
        self.ready = True
        log(f"[broker] {self.client_id}: connected, groups {sorted(self.groups)}")
        return True

    async def end(self):
        """After the client's last packet: mosquitto answers all it was given and closes its end."""
        with contextlib.suppress(OSError):
            self.up_writer.write_eof()
        try:
            await asyncio.wait_for(asyncio.shield(self.broker_task), self.ANSWERS_WITHIN)
            return
        except asyncio.TimeoutError:
            pass
        # mosquitto is slow: the client is let go, what mosquitto acknowledges is still journaled.
        self.answering = False
        self.writer.close()
        with contextlib.suppress(asyncio.TimeoutError):
            await asyncio.wait_for(asyncio.shield(self.broker_task), self.UPSTREAM_END_WITHIN)

    async def update_subscriptions(self, initial=False):
        wanted = set(self.front.groups_of(self.user_id))
        subscribe = sorted(wanted - self.groups)
        unsubscribe = sorted(self.groups - wanted) if not initial else sorted(
            set(self.front.all_groups()) - wanted)
        topics = ([f"u/m/{self.client_id}/+"] if initial else []) + [f"g/m/{group_chat_id(g)}/+" for g in subscribe]
        waits = []
        if topics:
            mid = self.own_mid()
            body = mid.to_bytes(2, "big") + b"".join(mqtt_string(t) + b"\x01" for t in topics)
            waits.append(self.request(mid, frame(SUBSCRIBE << 4 | 0x02, body)))
        if unsubscribe:
            mid = self.own_mid()
            body = mid.to_bytes(2, "big") + b"".join(mqtt_string(f"g/m/{group_chat_id(g)}/+") for g in unsubscribe)
            waits.append(self.request(mid, frame(UNSUBSCRIBE << 4 | 0x02, body)))
        self.groups = wanted  # after the requests are pending: while any is, the change is not through
        if waits:
            await asyncio.wait_for(asyncio.gather(*waits), 10)

    def request(self, mid, packet):
        future = asyncio.get_running_loop().create_future()
        self.pending[mid] = future
        self.up_writer.write(packet)
        return future

    def may_receive(self, topic):
        parts = topic.split("/")
        if len(parts) != 4:
            return False
        if parts[0:2] == ["u", "m"]:
            return parts[2] == self.client_id
        return (parts[0:2] == ["g", "m"] and parts[3] != self.client_id
                and any(parts[2] == group_chat_id(g) for g in self.groups))

    async def client_to_broker(self):
        while True:
            packet = await read_packet(self.reader)
            if packet is None:
                self.ending = True
                return
            header, body = packet
            kind = header >> 4
            if kind == CONNECT:
                raise ProtocolError("a second CONNECT")
            if kind == PUBLISH and not may_publish(self.client_id, self.groups, publish_topic(body)):
                log(f"[broker] {self.client_id}: publish on {publish_topic(body)!r} dropped")
                mid = publish_mid(header, body)
                if mid is not None:
                    await self.send_client(frame(PUBACK << 4, mid.to_bytes(2, "big")))
                continue
            if kind == PUBLISH and (mid := publish_mid(header, body)) is not None:
                self.forwarded[mid] = (header, body)
            if kind in (PUBACK, PUBCOMP):
                self.front.keeper.delivered()
            if kind == DISCONNECT:
                self.ending = True  # from here on mosquitto's close is expected
            self.up_writer.write(frame(header, body))
            await self.up_writer.drain()
            if kind == DISCONNECT:
                return

    async def broker_to_client(self):
        while True:
            packet = await read_packet(self.up_reader)
            if packet is None:
                if self.ending:
                    return
                raise ConnectionError("mosquitto closed the connection")
            header, body = packet
            kind = header >> 4
            if kind in (SUBACK, UNSUBACK) and len(body) >= 2:
                future = self.pending.pop(int.from_bytes(body[:2], "big"), None)
                if future is not None:
                    if not future.done():
                        future.set_result(body)
                    continue
            if kind == PUBLISH and not self.may_receive(publish_topic(body)):
                mid = publish_mid(header, body)
                if mid is not None and not self.ending:  # once ending, the kept session has it again
                    self.up_writer.write(frame(PUBACK << 4, mid.to_bytes(2, "big")))
                    self.front.keeper.delivered()
                continue
            if kind in (PUBACK, PUBREC) and len(body) >= 2:
                publish = self.forwarded.pop(int.from_bytes(body[:2], "big"), None)
                if publish is not None:
                    try:
                        self.front.keeper.acknowledged(self.client_id, *publish)
                    except JournalWriteFailed as error:
                        # Not kept, so not acknowledged: the client sends it again once reconnected.
                        raise ConnectionError(f"journal write failed ({error}); its acknowledgement held back")
            if not self.ready:
                self.held.append(frame(header, body))
                continue
            await self.send_client(frame(header, body))

    async def send_client(self, packet):
        if not self.answering:
            return
        self.writer.write(packet)
        try:
            await self.writer.drain()
        except (ConnectionError, OSError):
            if not self.ending:
                raise
            self.answering = False  # the client is gone: mosquitto is still read to its end

    async def close(self):
        self.front.unregister(self)
        for writer in (self.writer, self.up_writer):
            if writer is not None:
                writer.close()
                with contextlib.suppress(Exception):
                    await writer.wait_closed()


# --- keeping what was acknowledged ------------------------------------------------

class Keeper:
    """Every publish mosquitto acknowledged outlives a kill of mosquitto, at a save now and then.

    Each acknowledged publish goes into the journal (ackjournal.py) before its
    acknowledgement goes on. Over a connection of its own to mosquitto the
    keeper has mosquitto save (SIGUSR1) at most every INTERVAL seconds while
    the journal grows, and drops what was written before the signal once the
    saved file is in place: saves follow the time, not the messages. mosquitto
    does nothing else while it saves, so with much queued the saves come
    further apart, each after at least SPACING times as long as the last one
    took: they never take more than a small share of its time. Deliveries
    (a client's PUBACK) have it save the same way, so that a message read and
    gone does not come back from the saved file after a kill. When that
    connection ends (mosquitto died) it waits for mosquitto to be back,
    subscribes every user's kept session again and publishes the journal again
    before any client gets through; a message may then come twice (QoS 1), the
    kit keeps one. A record goes again only when its publisher may publish on
    its topic by the rule live publishes follow (its own sender topics, groups
    it is in now). Without a journal it only subscribes the users.

    A replay gives each record once to one mosquitto process: when mosquitto
    closes the keeper's connection mid-replay and still runs, it refused a
    record; the next replay goes one record at a time, so the one it refuses
    then is known, left out from then on, and the records after it are given.
    """

    INTERVAL = 0.5
    SPACING = 4
    # A PUBACK written to mosquitto a moment before a save was asked may still
    # wait in its socket while it saves: such a delivery has the next save too.
    SETTLE = 0.2
    CLIENT_ID = "standin-front-keeper"

    def __init__(self, front, mosquitto, journal):
        self.front, self.mosquitto, self.journal = front, mosquitto, journal
        self.ready = asyncio.Event()  # clients may connect upstream
        self.saves = 0
        self.last_delivery = self.last_save_asked = float("-inf")
        self.replayed_to, self.replayed = None, set()  # mosquitto's pid, the records it acknowledged
        self.stepwise = False  # the replay goes one record at a time
        self.refused = set()  # the records mosquitto refused: never given again
        self.trouble = None  # why mosquitto was last out of reach

    def acknowledged(self, publisher, header, body):
        """Journals a publish of `publisher` (its client id) mosquitto acknowledged; raises JournalWriteFailed
        when it could not."""
        if self.journal is not None:
            self.journal.append(publisher, header & ~0x08, body)  # not a duplicate when given again

    def delivered(self):
        self.last_delivery = time.monotonic()

    def save_due(self):
        if self.journal is None:
            return False
        return self.journal.pending() or self.last_delivery > self.last_save_asked - self.SETTLE

    async def run(self):
        while True:
            writer = None
            try:
                reader, writer = await self.open()
                for user_id in self.front.all_users():
                    await self.front.prime(user_id)
                if self.journal is not None:
                    await self.replay(reader, writer)
                self.ready.set()
                await self.keep(reader, writer)
            except (OSError, asyncio.IncompleteReadError, asyncio.TimeoutError, ProtocolError) as error:
                self.trouble = reason(error)
                if self.ready.is_set():
                    log(f"[broker] mosquitto went away ({self.trouble})")
            finally:
                self.ready.clear()
                if writer is not None:
                    writer.close()
            await asyncio.sleep(0.1)

    async def open(self):
        reader, writer = await asyncio.open_connection(self.front.upstream_host, self.front.upstream_port)
        writer.write(upstream_connect(self.CLIENT_ID, 0, clean=True))
        answer = await asyncio.wait_for(read_packet(reader), 10)
        if answer is None or answer[0] >> 4 != CONNACK or answer[1][1:] != b"\x00":
            writer.close()
            raise ProtocolError("mosquitto refused the keeper")
        return reader, writer

    async def replay(self, reader, writer):
        pid = self.mosquitto.pid()
        if pid != self.replayed_to:
            self.replayed_to, self.replayed, self.stepwise = pid, set(), False

        def damaged(path, offset, why, left_out):
            log(f"[broker] journal {path.name} damaged at byte {offset} ({why}): {left_out}")

        groups = {}  # each publisher's chat groups, None for no user
        records = [(key, header, body) for key, publisher, header, body in self.journal.records(damaged)
                   if key not in self.replayed and key not in self.refused
                   and self.allowed(key, publisher, body, groups)]
        # mosquitto answers one connection's publishes in order: the n-th PUBACK is the n-th record's.
        # After a refusal they go one at a time, so the one mosquitto refuses is known.
        step = 1 if self.stepwise else max(1, len(records))
        acknowledged = 0
        try:
            for start in range(0, len(records), step):
                for number in range(start, min(start + step, len(records))):
                    _, header, body = records[number]
                    end = 2 + int.from_bytes(body[:2], "big")
                    mid = number % 0xFFFF + 1
                    body = body[:end] + mid.to_bytes(2, "big") + body[end + 2:]
                    writer.write(frame(PUBLISH << 4 | 0x02 | (header & 0x01), body))  # at QoS 1, keeping retain
                await writer.drain()
                while acknowledged < min(start + step, len(records)):
                    packet = await asyncio.wait_for(read_packet(reader), 30)
                    if packet is None:
                        raise ConnectionError("mosquitto closed the keeper's connection")
                    if packet[0] >> 4 == PUBACK:
                        self.replayed.add(records[acknowledged][0])
                        acknowledged += 1
        except (ConnectionError, asyncio.IncompleteReadError):
            await asyncio.sleep(0.2)  # a mosquitto that died is gone from /proc by then
            if pid is not None and self.mosquitto.pid() == pid and acknowledged < len(records):
                # In a batch mosquitto may have taken records it never acknowledged before it closed.
                if self.stepwise:
                    (segment, offset), _, _ = records[acknowledged]
                    self.refused.add((segment, offset))
                    log(f"[broker] mosquitto refused the journal's record at byte {offset} of segment {segment}:"
                        " that record is not given again")
                else:
                    self.stepwise = True
                    log("[broker] mosquitto closed the keeper's connection while the journal was given again:"
                        " the rest goes one record at a time")
            raise
        self.stepwise = False
        if records:
            log(f"[broker] {len(records)} acknowledged publishes given to mosquitto again")

    def allowed(self, key, publisher, body, groups):
        """Whether the record's publisher may publish on its topic, by the rule the front applies to live
        publishes; `groups` keeps the chat groups of the publishers looked up."""
        if publisher not in groups:
            user_id = user_of_chat_id(publisher)
            groups[publisher] = self.front.groups_of(user_id) if self.front.user_exists(user_id) else None
        topic = publish_topic(body)
        if groups[publisher] is not None and may_publish(publisher, groups[publisher], topic):
            return True
        log(f"[broker] journal record at byte {key[1]} of segment {key[0]}: {publisher!r} may not publish on"
            f" {topic!r}; that record is dropped")
        return False

    async def keep(self, reader, writer):
        closed = asyncio.ensure_future(self.until_closed(reader))
        pause = self.INTERVAL
        try:
            while True:
                await asyncio.wait({closed}, timeout=pause)
                if closed.done():
                    raise ConnectionError("mosquitto closed the keeper's connection")
                if self.save_due():
                    began = time.monotonic()
                    await self.save(writer, closed)
                    pause = max(self.INTERVAL, self.SPACING * (time.monotonic() - began))
        finally:
            closed.cancel()

    @staticmethod
    async def until_closed(reader):
        while await read_packet(reader) is not None:
            pass

    async def save(self, writer, closed):
        """Has mosquitto save; true once the new file is in place, with the journal before the signal dropped."""
        pid = self.mosquitto.pid()
        if pid is None:
            return False
        covered = self.journal.rotate()
        database = self.mosquitto.database
        # The replaced file stays open, so the new one cannot get its inode number.
        try:
            held = os.open(database, os.O_RDONLY)
        except FileNotFoundError:
            held = None
        try:
            before = os.fstat(held).st_ino if held is not None else None
            # Everything acknowledged so far is in mosquitto's memory: a save
            # started after this signal holds it. mosquitto looks at its
            # signals once its wait for sockets ends, which the ping ends now.
            asked = time.monotonic()
            os.kill(pid, signal.SIGUSR1)
            writer.write(frame(PINGREQ << 4, b""))
            deadline = time.monotonic() + 10
            while not self.replaced(database, before):
                if closed.done() or time.monotonic() > deadline:
                    return False
                await asyncio.sleep(0.002)
            self.journal.drop(covered)
            self.replayed = {key for key in self.replayed if key[0] > covered}
            self.refused = {key for key in self.refused if key[0] > covered}
            self.last_save_asked = asked
            self.saves += 1
            return True
        finally:
            if held is not None:
                os.close(held)

    @staticmethod
    def replaced(database, before):
        try:
            return os.stat(database).st_ino != before
        except FileNotFoundError:
            return False


class Front:
    """The asyncio front on its own thread; `state` tells sessions and groups."""

    READY_WITHIN = 60  # seconds for mosquitto to be given the kept sessions and the journal at start

    def __init__(self, state, mosquitto, host="127.0.0.1", journal=None):
        self.state, self.host = state, host
        self.upstream_host, self.upstream_port = mosquitto.host, mosquitto.port
        self.keeper = Keeper(self, mosquitto, journal)
        self.keeper_task = None
        self.connections = {}
        self.loop = asyncio.new_event_loop()
        self.server = None
        self.port = 0
        self.thread = threading.Thread(target=self.loop.run_forever, name="broker-front", daemon=True)
        state.listen(self.state_changed)

    # --- state ----------------------------------------------------------

    def signed_in(self, client_id, username, password):
        """(user id, 0) for the session of the account's latest kit sign-in; (None, refusal code) otherwise.

        Each device's sign-in gets a session of its own, and the devices of
        one account share its client id: the latest sign-in keeps the account,
        an older device is told it is used elsewhere instead of taking the
        connection back."""
        with self.state.transaction() as db:
            user = self.state.user_by_token(db, password or "", "im")
            if user is None or chat_id(user["id"]) != client_id or (username not in (None, client_id)):
                return None, REFUSED_NOT_AUTHORISED
            latest = db.execute("SELECT token FROM tokens WHERE user_id = ? AND kind = 'im'"
                                " ORDER BY rowid DESC LIMIT 1", (user["id"],)).fetchone()
        if latest["token"] != password:
            return None, REFUSED_USED_ELSEWHERE
        return user["id"], 0

    def groups_of(self, user_id):
        with self.state.transaction() as db:
            return self.state.groups_of(db, user_id)

    def all_groups(self):
        with self.state.transaction() as db:
            return self.state.all_group_ids(db)

    def user_exists(self, user_id):
        with self.state.transaction() as db:
            return user_id is not None and self.state.user(db, user_id) is not None

    def all_users(self):
        with self.state.transaction() as db:
            return [row["id"] for row in db.execute("SELECT id FROM users ORDER BY id")]

    def state_changed(self, what, user_ids):
        if what == "groups":
            with contextlib.suppress(RuntimeError):  # the front has stopped
                self.loop.call_soon_threadsafe(lambda: asyncio.ensure_future(self.refresh(user_ids)))

    async def refresh(self, user_ids):
        for user_id in user_ids:
            connection = self.connections.get(user_id)
            if connection is not None and connection.ready and not connection.ending:
                try:
                    await connection.update_subscriptions()
                except (asyncio.TimeoutError, ConnectionError, OSError):
                    pass
            elif connection is None:
                await self.prime(user_id)

    async def prime(self, user_id):
        """Gives a user who is not connected the kept session and subscriptions, so publishes wait for them."""
        with contextlib.suppress(OSError, asyncio.TimeoutError, asyncio.IncompleteReadError, ProtocolError):
            reader, writer = await asyncio.open_connection(self.upstream_host, self.upstream_port)
            client = chat_id(user_id)
            writer.write(upstream_connect(client, 60))
            answer = await asyncio.wait_for(read_packet(reader), 5)
            if answer and answer[0] >> 4 == CONNACK and answer[1][1:] == b"\x00":
                groups = self.groups_of(user_id)
                topics = [f"u/m/{client}/+"] + [f"g/m/{group_chat_id(g)}/+" for g in groups]
                body = (1).to_bytes(2, "big") + b"".join(mqtt_string(t) + b"\x01" for t in topics)
                writer.write(frame(SUBSCRIBE << 4 | 0x02, body))
                await asyncio.wait_for(read_packet(reader), 5)
                writer.write(frame(DISCONNECT << 4, b""))
                await writer.drain()
            writer.close()

    def register(self, connection):
        old = self.connections.get(connection.user_id)
        self.connections[connection.user_id] = connection
        if old is not None and old is not connection:
            asyncio.ensure_future(old.close())

    def unregister(self, connection):
        if self.connections.get(connection.user_id) is connection:
            del self.connections[connection.user_id]

    # --- running ----------------------------------------------------------

    def start(self, port=0):
        """Listens once every user's kept session is subscribed and the journal given back to mosquitto."""
        async def serve():
            def accept(r, w):
                return Connection(self, r, w).run()

            self.keeper_task = asyncio.ensure_future(self.keeper.run())
            self.keeper_task.add_done_callback(self.keeper_ended)
            ready = asyncio.ensure_future(self.keeper.ready.wait())
            await asyncio.wait({ready, self.keeper_task}, timeout=self.READY_WITHIN,
                               return_when=asyncio.FIRST_COMPLETED)
            if not ready.done():
                ready.cancel()
                if self.keeper_task.done():
                    raise RuntimeError(f"the broker front's keeper failed: {reason(self.keeper_task.exception())}")
                raise RuntimeError(f"mosquitto was not given its kept sessions and the journal within"
                                   f" {self.READY_WITHIN} s" + (f" ({self.keeper.trouble})" if self.keeper.trouble
                                                                 else ""))
            try:
                self.server = await asyncio.start_server(accept, self.host, port)
            except OSError:  # the port asked for is taken: any free one
                self.server = await asyncio.start_server(accept, self.host, 0)
            self.port = self.server.sockets[0].getsockname()[1]

        self.thread.start()
        asyncio.run_coroutine_threadsafe(serve(), self.loop).result(self.READY_WITHIN + 30)

    @staticmethod
    def keeper_ended(task):
        if not task.cancelled() and task.exception() is not None:
            log(f"[broker] the journal's keeper stopped: {reason(task.exception())}")

    def stop(self):
        async def shutdown():
            if self.server:
                self.server.close()
            if self.keeper_task:
                self.keeper_task.cancel()
            for connection in list(self.connections.values()):
                await connection.close()

        with contextlib.suppress(Exception):
            asyncio.run_coroutine_threadsafe(shutdown(), self.loop).result(5)
        self.loop.call_soon_threadsafe(self.loop.stop)
        self.thread.join(5)
        if not self.thread.is_alive():
            self.loop.close()
            if self.keeper.journal is not None:
                self.keeper.journal.close()


def start(state, folder, host="127.0.0.1", port=0, mosquitto_port=0, journal=True):
    """mosquitto (on `mosquitto_port` when free) and its front (on `port` when free, else any);
    returns (mosquitto, front). Without the journal an acknowledged message is
    kept only as long as mosquitto lives (for measuring what keeping it costs)."""
    mosquitto = Mosquitto(folder, host)
    mosquitto.start(preferred=mosquitto_port)
    front = Front(state, mosquitto, host, AckJournal(folder) if journal else None)
    try:
        front.start(port)
    except Exception:
        front.stop()
        mosquitto.stop()
        raise
    return mosquitto, front
