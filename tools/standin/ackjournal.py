"""The broker front's journal of what mosquitto acknowledged and has not saved yet.

mosquitto saves its whole database at once, so a save for every message
costs in proportion to everything it holds. Instead the front writes each
publish mosquitto acknowledged here before it passes the acknowledgement on:
a plain write, which outlives a SIGKILL of mosquitto or of the service, as
the page cache keeps it. Now and then the front has mosquitto save, and once
that save is in place the segments written before it are dropped. What is
left after a kill is published to mosquitto again.

The journal is a row of segment files "acks-<n>.log". A segment begins with
HEADER, then its records: MARK, four bytes of length (big endian), the CRC-32
of the length and what follows it, the PUBLISH packet's first byte, its body.
A record is written whole or not at all: a write that fails or comes out
short (a full disk) is cut off again and reported, so the acknowledgement it
was for does not go on. Reading, a record whose checksum fails (a damaged
length, body or mark, or the tail of a write cut short) is skipped with a log
line, and reading goes on at the next MARK whose record checks out: damage
costs the records it touches, never the ones behind it.

Segments written before the checksum came have no HEADER: four bytes of
length, the first byte, the body. They are read as they always were: a
record that is no publish the front could have journaled is skipped when its
length still fits, and the segment ends where its framing is lost (a length
of zero, or one that runs past the segment's end).
"""
import os
import pathlib
import zlib

PREFIX, SUFFIX = "acks-", ".log"
PUBLISH = 3
# A segment's first bytes. One written before the checksum came starts with
# the length of a record no longer than the front's largest packet (4 MiB):
# its first byte is 0.
HEADER = b"acks v2\n"
MARK = b"\xc7\x3a\x9e\x51"
HEAD = len(MARK) + 8  # the mark, the length, the checksum


class JournalWriteFailed(OSError):
    pass


def damage(header, body):
    """Why (first byte, body) is no QoS 1 or 2 publish on a topic the front passes; None when it is one."""
    if header >> 4 != PUBLISH or (header >> 1) & 3 not in (1, 2):
        return f"first byte {header:#04x} is no QoS 1 or 2 publish"
    if len(body) < 2 or len(body) < 4 + int.from_bytes(body[:2], "big"):
        return "the topic and packet id run past the record"
    try:
        topic = body[2:2 + int.from_bytes(body[:2], "big")].decode("utf-8")
    except UnicodeDecodeError:
        return "the topic is no UTF-8"
    parts = topic.split("/")
    if (len(parts) != 4 or parts[1] != "m" or parts[0] not in ("u", "g") or not all(parts)
            or any(c in topic for c in "+#") or any(ord(c) < 0x20 or 0x7F <= ord(c) <= 0x9F for c in topic)):
        return f"topic {topic!r} is none the front passes"
    return None


def encode(header, body):
    """A record: MARK, length, checksum, first byte, body."""
    length = (len(body) + 1).to_bytes(4, "big")
    rest = bytes([header]) + body
    return MARK + length + zlib.crc32(rest, zlib.crc32(length)).to_bytes(4, "big") + rest


def fault(data, at):
    """Why no whole record starts at `at`; None when one does."""
    if data[at:at + len(MARK)] != MARK:
        return "no record mark"
    if at + HEAD > len(data):
        return "a record cut short at the segment's end"
    length = int.from_bytes(data[at + 4:at + 8], "big")
    if length < 1:
        return "a record of length 0"
    if at + HEAD + length > len(data):
        return "a length that runs past the segment's end"
    if zlib.crc32(data[at + HEAD:at + HEAD + length], zlib.crc32(data[at + 4:at + 8])) != \
            int.from_bytes(data[at + 8:at + 12], "big"):
        return "a checksum that fails"
    return None


def frames(data, damaged=None):
    """Yields (offset, first byte, body) of each framed record of a segment's bytes.

    What cannot be framed is left out, calling damaged(offset, why, lost)."""
    if data[:1] == b"\0":
        yield from unchecked_frames(data, damaged)
        return
    at = len(HEADER) if data.startswith(HEADER) else 0
    while at < len(data):
        why = fault(data, at)
        if why is None:
            length = int.from_bytes(data[at + 4:at + 8], "big")
            yield at, data[at + HEAD], data[at + HEAD + 1:at + HEAD + length]
            at += HEAD + length
            continue
        # Reading goes on at the next mark whose record checks out.
        following = data.find(MARK, at + 1)
        while following != -1 and fault(data, following) is not None:
            following = data.find(MARK, following + 1)
        end = len(data) if following == -1 else following
        if damaged:
            damaged(at, f"{why}; {end - at} bytes up to {'the next record' if following != -1 else 'its end'}",
                    False)
        at = end


def unchecked_frames(data, damaged):
    """frames() of a segment written before the checksum came: its lengths are trusted. A record
    cut short at the end (a kill while writing) ends it silently; a length of zero ends it too, as
    nothing behind it can be framed."""
    at = 0
    while at + 4 <= len(data):
        length = int.from_bytes(data[at:at + 4], "big")
        if length < 1:
            if damaged:
                damaged(at, "a record of length 0", True)
            return
        if at + 4 + length > len(data):
            return
        yield at, data[at + 4], data[at + 5:at + 4 + length]
        at += 4 + length


class AckJournal:
    def __init__(self, folder):
        self.folder = pathlib.Path(folder)
        self.folder.mkdir(parents=True, exist_ok=True)
        numbers = self.numbers()
        self.current = (numbers[-1] + 1) if numbers else 1
        self.fd = self.open(self.current)
        self.written = 0  # bytes in the current segment

    def numbers(self):
        found = []
        for path in self.folder.glob(f"{PREFIX}*{SUFFIX}"):
            middle = path.name[len(PREFIX):-len(SUFFIX)]
            if middle.isdigit():
                found.append(int(middle))
        return sorted(found)

    def path(self, number):
        return self.folder / f"{PREFIX}{number:08d}{SUFFIX}"

    def open(self, number):
        return os.open(self.path(number), os.O_WRONLY | os.O_CREAT | os.O_APPEND, 0o600)

    def append(self, header, body):
        """Writes one record whole; raises JournalWriteFailed (the segment as it was before) when it cannot."""
        if self.fd is None:  # the last segment could not be cut back: go on in a new one
            try:
                self.current += 1
                self.fd = self.open(self.current)
                self.written = 0
            except OSError as error:
                self.fd = None
                raise JournalWriteFailed(f"no journal segment: {error}") from error
        record = encode(header, body)
        if self.written == 0:  # the header goes with the first record: a segment has both or neither
            record = HEADER + record
        done = 0
        try:
            while done < len(record):
                count = os.write(self.fd, record[done:])
                if count <= 0:
                    raise OSError("nothing written")
                done += count
        except OSError as error:
            self.cut_back()
            raise JournalWriteFailed(f"{done} of {len(record)} bytes written: {error}") from error
        self.written += len(record)

    def cut_back(self):
        """Takes a partial record off the current segment, or leaves that segment for a new one."""
        try:
            os.ftruncate(self.fd, self.written)
        except OSError:
            os.close(self.fd)
            self.fd = None

    def pending(self):
        """True while anything written is not known to be in a save of mosquitto."""
        return self.written > 0 or self.numbers() != [self.current]

    def rotate(self):
        """Starts a new segment; answers the last one before it (what a save started now covers)."""
        if self.fd is not None:
            os.close(self.fd)
            self.fd = None
        covered = self.current
        self.current += 1
        self.written = 0
        try:
            self.fd = self.open(self.current)
        except OSError:
            self.fd = None  # append tries a segment of its own
        return covered

    def drop(self, covered):
        """Forgets the segments up to `covered`: a save that holds them is in place."""
        for number in self.numbers():
            if number <= covered and number != self.current:
                self.path(number).unlink(missing_ok=True)

    def records(self, damaged=None):
        """((segment, offset), first byte, body) of every record kept, oldest first.

        Damage is reported as damaged(path, offset, why, lost): lost=False when
        only that record is left out, True when the rest of the segment is (a
        segment written before the checksum came, whose framing is lost)."""
        out = []
        for number in self.numbers():
            path = self.path(number)
            try:
                data = path.read_bytes()
            except OSError as error:
                if damaged:
                    damaged(path, 0, str(error), lost=True)
                continue
            for at, header, body in frames(data, lambda at, why, lost: damaged and damaged(path, at, why, lost)):
                why = damage(header, body)
                if why is None:
                    out.append(((number, at), header, body))
                elif damaged:
                    damaged(path, at, why, lost=False)
        return out

    def close(self):
        if self.fd is not None:
            os.close(self.fd)
            self.fd = None
