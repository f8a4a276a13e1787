"""The broker front's journal of what mosquitto acknowledged and has not saved yet.

mosquitto saves its whole database at once, so a save for every message
costs in proportion to everything it holds. Instead the front writes each
publish mosquitto acknowledged here before it passes the acknowledgement on:
a plain write, which outlives a SIGKILL of mosquitto or of the service, as
the page cache keeps it. Now and then the front has mosquitto save, and once
that save is in place the segments written before it are dropped. What is
left after a kill is published to mosquitto again.

The journal is a row of segment files "acks-<n>.log", each a list of records:
four bytes of length (big endian), the PUBLISH packet's first byte, its body.
A record is written whole or not at all: a write that fails or comes out
short (a full disk) is cut off again and reported, so the acknowledgement it
was for does not go on. Reading, a record that is not a publish the front
could have journaled (damage on disk) is skipped with a log line when its
length still fits inside the segment, since the records behind it are framed
as written; a segment ends only where its framing is lost: a length of zero,
or one that runs past the segment's end (the tail of a write cut short).
"""
import os
import pathlib

PREFIX, SUFFIX = "acks-", ".log"
PUBLISH = 3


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
        record = (len(body) + 1).to_bytes(4, "big") + bytes([header]) + body
        if self.fd is None:  # the last segment could not be cut back: go on in a new one
            try:
                self.current += 1
                self.fd = self.open(self.current)
                self.written = 0
            except OSError as error:
                self.fd = None
                raise JournalWriteFailed(f"no journal segment: {error}") from error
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

        A record that is no publish the front journals is left out, calling
        damaged(path, offset, why, lost=False); the next record starts where its
        length says. A segment ends at a record cut short at its end, silently
        (a kill while writing), and at a length of zero, calling
        damaged(path, offset, why, lost=True): nothing after it can be framed."""
        out = []
        for number in self.numbers():
            path = self.path(number)
            try:
                data = path.read_bytes()
            except OSError as error:
                if damaged:
                    damaged(path, 0, str(error), lost=True)
                continue
            at = 0
            while at + 4 <= len(data):
                length = int.from_bytes(data[at:at + 4], "big")
                if length < 1:
                    if damaged:
                        damaged(path, at, "a record of length 0", lost=True)
                    break
                if at + 4 + length > len(data):
                    break
                header, body = data[at + 4], data[at + 5:at + 4 + length]
                why = damage(header, body)
                if why is None:
                    out.append(((number, at), header, body))
                elif damaged:
                    damaged(path, at, why, lost=False)
                at += 4 + length
        return out

    def close(self):
        if self.fd is not None:
            os.close(self.fd)
            self.fd = None
