"""The broker front's journal of what mosquitto acknowledged and has not saved yet.

mosquitto saves its whole database at once, so a save for every message
costs in proportion to everything it holds. Instead the front writes each
publish mosquitto acknowledged here before it passes the acknowledgement on:
a plain write, which outlives a SIGKILL of mosquitto or of the service, as
the page cache keeps it. Now and then the front has mosquitto save, and once
that save is in place the segments written before it are dropped. What is
left after a kill is published to mosquitto again.

The journal is a row of segment files "acks-<n>.blocks", each a row of
BLOCK-byte blocks (the last one may be short). A record is the publisher's
client id (as the front signed it in: two bytes of length, UTF-8), the
PUBLISH packet's first byte and its body. It is written as fragments: the
CRC-32 of the rest of the fragment, two bytes of length, a type (FULL, or
FIRST, MIDDLE..., LAST when it does not fit in what its block has left),
the record's bytes. A block's tail too short for a fragment's head is zeros.
So every block begins with a head the journal wrote, never with a sender's
bytes: after damage (a checksum that fails, a length past its block, a
record cut short) reading goes on at the next block, and a message can never
be read as a record. Damage costs the rest of the block it hits and a record
running into it, never the blocks behind; reading is linear in the segment.
A record is written whole or not at all: a write that fails or comes out
short (a full disk) is cut off again and reported, so the acknowledgement it
was for does not go on. A segment is never written again after a restart,
so a record cut short by a kill is the last of its segment.

Segments of the earlier formats ("acks-<n>.log": the header "acks v2\\n" and
records behind a mark with a checksum, or before that bare lengths) are
read once, from their start, each record where the one before ended, up to
the first whose framing fails: reading on past it would have to look for a
mark inside a sender's bytes. They carry no publisher, so the sender their
topic names stands for it.
"""
import os
import pathlib
import struct
import zlib

PREFIX, SUFFIX, OLD_SUFFIX = "acks-", ".blocks", ".log"
PUBLISH = 3
BLOCK = 32 * 1024
FRAGMENT = struct.Struct(">IHB")  # checksum, length, type
FULL, FIRST, MIDDLE, LAST = 1, 2, 3, 4
# The earlier formats.
OLD_HEADER = b"acks v2\n"
OLD_MARK = b"\xc7\x3a\x9e\x51"
OLD_HEAD = len(OLD_MARK) + 8  # the mark, the length, the checksum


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


def encode(publisher, header, body, offset=0):
    """The bytes that write the record at byte `offset` of a segment: its fragments and any block tail's zeros."""
    raw = publisher.encode("utf-8")
    record = memoryview(len(raw).to_bytes(2, "big") + raw + bytes([header]) + body)
    out, at, first = bytearray(), 0, True
    while True:
        room = BLOCK - offset % BLOCK
        if room < FRAGMENT.size:
            out += bytes(room)
            offset += room
            room = BLOCK
        take = min(len(record) - at, room - FRAGMENT.size)
        last = at + take == len(record)
        kind = (FULL if last else FIRST) if first else (LAST if last else MIDDLE)
        tail = struct.pack(">HB", take, kind)
        piece = record[at:at + take]
        out += FRAGMENT.pack(zlib.crc32(piece, zlib.crc32(tail)), take, kind)
        out += piece
        offset += FRAGMENT.size + take
        at, first = at + take, False
        if last:
            return bytes(out)


def decode(record):
    """(publisher, first byte, body) of a record's bytes, or the reason it is none."""
    if len(record) < 3 or len(record) < 3 + int.from_bytes(record[:2], "big"):
        return "the publisher runs past the record"
    end = 2 + int.from_bytes(record[:2], "big")
    try:
        publisher = bytes(record[2:end]).decode("utf-8")
    except UnicodeDecodeError:
        return "the publisher is no UTF-8"
    header, body = record[end], bytes(record[end + 1:])
    why = damage(header, body)
    return why or (publisher, header, body)


def frames(data, damaged=None):
    """Yields (offset, publisher, first byte, body) of each whole record of a segment in blocks.

    What cannot be read is left out, calling damaged(offset, why, what is left out)."""
    view = memoryview(data)
    at = 0
    start, pieces = None, []  # the record being put together from its fragments
    bad = None  # (offset, why) where unreadable bytes began
    resyncing = False  # after damage, until a record's first fragment
    while at < len(data):
        block_end = min((at // BLOCK + 1) * BLOCK, len(data))
        if block_end - at < FRAGMENT.size:
            if block_end == len(data) and (at % BLOCK) + FRAGMENT.size <= BLOCK:  # no zeros: a head cut short
                bad = bad or (at, "a record cut short at the segment's end")
            at = block_end
            continue
        checksum, length, kind = FRAGMENT.unpack_from(view, at)
        why = None
        if at + FRAGMENT.size + length > block_end:
            why = ("a record cut short at the segment's end" if block_end == len(data) and
                   at % BLOCK + FRAGMENT.size + length <= BLOCK else "a length past its block")
        elif zlib.crc32(view[at + FRAGMENT.size:at + FRAGMENT.size + length],
                        zlib.crc32(view[at + 4:at + FRAGMENT.size])) != checksum:
            why = "a checksum that fails"
        elif kind not in (FULL, FIRST, MIDDLE, LAST):
            why = f"a fragment of type {kind}"
        if why is not None:
            # Only a block's start is known to hold a head the journal wrote.
            bad = bad or (start if start is not None else at, why)
            start, pieces, resyncing = None, [], True
            at = (at // BLOCK + 1) * BLOCK
            continue
        if bad is not None:
            if damaged:
                damaged(bad[0], bad[1], f"bytes {bad[0]} to {at} are skipped, reading goes on there")
            bad = None
        piece = view[at + FRAGMENT.size:at + FRAGMENT.size + length]
        if kind in (FULL, FIRST) and start is not None and damaged:
            damaged(start, "a record without its end", "that record is skipped")
        if kind in (FULL, FIRST):
            resyncing = False
        if kind == FULL:
            start, pieces = None, []
            yield from whole(at, piece, damaged)
        elif kind == FIRST:
            start, pieces = at, [piece]
        elif start is not None:
            pieces.append(piece)
            if kind == LAST:
                record, begun = b"".join(pieces), start
                start, pieces = None, []
                yield from whole(begun, record, damaged)
        elif not resyncing and damaged:  # the rest of a record whose start was lost in damage goes with it
            damaged(at, "a fragment without its record's start", "that fragment is skipped")
        at += FRAGMENT.size + length
    if start is not None:
        bad = bad or (start, "a record cut short at the segment's end")
    if bad is not None and damaged:
        damaged(bad[0], bad[1], "the rest of the segment is skipped")


def whole(offset, record, damaged):
    decoded = decode(record)
    if isinstance(decoded, str):
        if damaged:
            damaged(offset, decoded, "that record is skipped")
        return
    yield (offset,) + decoded


def old_frames(data, damaged=None):
    """frames() of a segment of an earlier format: from its start, each record where the one before
    ended; reading stops at the first whose framing fails. The publisher is the sender its topic names."""
    if data.startswith(OLD_HEADER) or (len(data) >= len(OLD_HEADER) and data[1:len(OLD_HEADER)] == OLD_HEADER[1:]):
        if data[:1] != OLD_HEADER[:1] and damaged:
            damaged(0, "a damaged header", "the segment is read as one with checksums")
        checked, at = True, len(OLD_HEADER)
    else:
        checked, at = False, 0
    while at < len(data):
        if checked:
            why = old_fault(data, at)
            head, length = OLD_HEAD, int.from_bytes(data[at + 4:at + 8], "big")
        else:
            length = int.from_bytes(data[at:at + 4], "big")
            head = 4
            if at + 4 > len(data) or at + 4 + length > len(data):
                return  # cut short by a kill while writing: a record never acknowledged
            why = "a record of length 0" if length < 1 else None
        if why is not None:
            if damaged:
                damaged(at, why, "the rest of it is not given again")
            return
        header, body = data[at + head], data[at + head + 1:at + head + length]
        why = damage(header, body)
        if why is None:
            yield at, body[2:2 + int.from_bytes(body[:2], "big")].split(b"/")[-1].decode("utf-8"), header, body
        elif damaged:
            damaged(at, why, "that record is skipped")
        at += head + length


def old_fault(data, at):
    """Why no whole record of the checked earlier format starts at `at`; None when one does."""
    if data[at:at + len(OLD_MARK)] != OLD_MARK:
        return "no record mark"
    if at + OLD_HEAD > len(data):
        return "a record cut short at the segment's end"
    length = int.from_bytes(data[at + 4:at + 8], "big")
    if length < 1:
        return "a record of length 0"
    if at + OLD_HEAD + length > len(data):
        return "a length that runs past the segment's end"
    if zlib.crc32(data[at + OLD_HEAD:at + OLD_HEAD + length], zlib.crc32(data[at + 4:at + 8])) != \
            int.from_bytes(data[at + 8:at + 12], "big"):
        return "a checksum that fails"
    return None


class AckJournal:
    def __init__(self, folder):
        self.folder = pathlib.Path(folder)
        self.folder.mkdir(parents=True, exist_ok=True)
        numbers = self.numbers()
        self.current = (numbers[-1] + 1) if numbers else 1
        self.fd = self.open(self.current)
        self.written = 0  # bytes in the current segment

    def segments(self):
        """(number, path) of every segment, oldest first."""
        found = []
        for suffix in (OLD_SUFFIX, SUFFIX):
            for path in self.folder.glob(f"{PREFIX}*{suffix}"):
                middle = path.name[len(PREFIX):-len(suffix)]
                if middle.isdigit():
                    found.append((int(middle), suffix == SUFFIX, path))
        return [(number, path) for number, _, path in sorted(found)]

    def numbers(self):
        return sorted({number for number, _ in self.segments()})

    def path(self, number):
        return self.folder / f"{PREFIX}{number:08d}{SUFFIX}"

    def open(self, number):
        return os.open(self.path(number), os.O_WRONLY | os.O_CREAT | os.O_APPEND, 0o600)

    def append(self, publisher, header, body):
        """Writes one record whole; raises JournalWriteFailed (the segment as it was before) when it cannot."""
        if self.fd is None:  # the last segment could not be cut back: go on in a new one
            try:
                self.current += 1
                self.fd = self.open(self.current)
                self.written = 0
            except OSError as error:
                self.fd = None
                raise JournalWriteFailed(f"no journal segment: {error}") from error
        record = encode(publisher, header, body, self.written)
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
        for number, path in self.segments():
            if number <= covered and number != self.current:
                path.unlink(missing_ok=True)

    def records(self, damaged=None):
        """((segment, offset), publisher, first byte, body) of every record kept, oldest first.

        Damage is reported as damaged(path, offset, why, what is left out)."""
        out = []
        for number, path in self.segments():
            try:
                data = path.read_bytes()
            except OSError as error:
                if damaged:
                    damaged(path, 0, str(error), "the segment is not given again")
                continue
            read = frames if path.suffix == SUFFIX else old_frames
            for at, publisher, header, body in read(data, damaged and (
                    lambda at, why, left_out, path=path: damaged(path, at, why, left_out))):
                out.append(((number, at), publisher, header, body))
        return out

    def close(self):
        if self.fd is not None:
            os.close(self.fd)
            self.fd = None
