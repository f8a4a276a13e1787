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
"""
import os
import pathlib

PREFIX, SUFFIX = "acks-", ".log"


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
        record = (len(body) + 1).to_bytes(4, "big") + bytes([header]) + body
        os.write(self.fd, record)
        self.written += len(record)

    def pending(self):
        """True while anything written is not known to be in a save of mosquitto."""
        return self.written > 0 or self.numbers() != [self.current]

    def rotate(self):
        """Starts a new segment; answers the last one before it (what a save started now covers)."""
        os.close(self.fd)
        covered = self.current
        self.current += 1
        self.fd = self.open(self.current)
        self.written = 0
        return covered

    def drop(self, covered):
        """Forgets the segments up to `covered`: a save that holds them is in place."""
        for number in self.numbers():
            if number <= covered and number != self.current:
                self.path(number).unlink(missing_ok=True)

    def records(self):
        """(first byte, body) of every record kept, oldest first; a record cut short at a segment's end is skipped."""
        out = []
        for number in self.numbers():
            data = self.path(number).read_bytes()
            at = 0
            while at + 4 <= len(data):
                length = int.from_bytes(data[at:at + 4], "big")
                if length < 1 or at + 4 + length > len(data):
                    break
                out.append((data[at + 4], data[at + 5:at + 4 + length]))
                at += 4 + length
        return out

    def close(self):
        if self.fd is not None:
            os.close(self.fd)
            self.fd = None
