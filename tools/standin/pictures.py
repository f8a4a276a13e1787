"""Pictures drawn here, as PNG files: head pictures, photos, banners, icons.

Everything is made from a few shapes and a seed, so every run of a fresh
service draws the same pictures without shipping any.
"""
import functools
import hashlib
import math
import os
import random
import struct
import tempfile
import zlib

# Drawing pixel by pixel in Python takes seconds, most of a fresh service's
# start on a busy machine; the pictures depend only on their arguments and
# this file, so each is drawn once and kept. VARI_ZIDU_STANDIN_CACHE names
# the folder ("" keeps nothing).
_SOURCE_KEY = hashlib.sha256(open(__file__, "rb").read()).hexdigest()[:16]


def _cache_folder():
    folder = os.environ.get("VARI_ZIDU_STANDIN_CACHE")
    if folder is None:
        base = os.environ.get("XDG_CACHE_HOME") or os.path.join(os.path.expanduser("~"), ".cache")
        folder = os.path.join(base, "vari-zidu-standin", "pictures")
    return folder


def _whole_png(data):
    return data.startswith(b"\x89PNG\r\n\x1a\n") and data.endswith(b"IEND\xaeB`\x82")


def _kept(draw):
    """`draw` with its PNGs kept on disk; a kept file that is not a whole PNG
    is drawn again, and a folder that cannot be written keeps nothing."""
    @functools.wraps(draw)
    def kept(*args):
        folder = _cache_folder()
        if not folder:
            return draw(*args)
        name = f"{draw.__name__}-{'-'.join(str(a) for a in args)}-{_SOURCE_KEY}.png"
        path = os.path.join(folder, name)
        try:
            with open(path, "rb") as file:
                data = file.read()
            if _whole_png(data):
                return data
        except OSError:
            pass
        data = draw(*args)
        staging = None
        try:
            os.makedirs(folder, exist_ok=True)
            # Written whole under a name of its own, then renamed: services
            # starting at once never read half a file.
            handle, staging = tempfile.mkstemp(dir=folder, suffix=".part")
            with os.fdopen(handle, "wb") as file:
                file.write(data)
            os.replace(staging, path)
        except OSError:
            if staging:
                try:
                    os.remove(staging)
                except OSError:
                    pass
        return data
    return kept


def png(width, height, rows):
    """PNG bytes of 8-bit RGB rows (each `width * 3` bytes)."""
    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

    raw = b"".join(b"\x00" + bytes(row) for row in rows)
    header = struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)
    return b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(raw, 6)) + chunk(b"IEND", b"")


def _mix(a, b, t):
    return tuple(int(a[i] + (b[i] - a[i]) * t) for i in range(3))


PALETTE = [(231, 76, 60), (52, 152, 219), (46, 204, 113), (155, 89, 182), (241, 196, 15),
           (230, 126, 34), (26, 188, 156), (236, 112, 160)]


@_kept
def avatar(seed, size=96):
    """A head picture: a person's outline on a coloured ground."""
    rng = random.Random(seed)
    ground = PALETTE[rng.randrange(len(PALETTE))]
    light = _mix(ground, (255, 255, 255), 0.75)
    head_r, cx, head_y = size * 0.2, size / 2, size * 0.38
    body_r, body_y = size * 0.36, size * 1.02
    rows = []
    for y in range(size):
        row = bytearray()
        for x in range(size):
            in_head = (x - cx) ** 2 + (y - head_y) ** 2 <= head_r ** 2
            in_body = (x - cx) ** 2 + (y - body_y) ** 2 <= body_r ** 2
            row += bytes(light if in_head or in_body else ground)
        rows.append(row)
    return png(size, size, rows)


@_kept
def landscape(seed, width=240, height=180):
    """A photo: sky, sun and hills in the colours of a time of day."""
    rng = random.Random(seed)
    skies = [((120, 180, 240), (220, 238, 255)), ((250, 160, 90), (255, 225, 170)), ((90, 120, 200), (200, 200, 240))]
    top, bottom = skies[rng.randrange(len(skies))]
    hills = [PALETTE[rng.randrange(len(PALETTE))], (60, 140, 70), (40, 110, 60)]
    sun = (rng.uniform(0.2, 0.8) * width, rng.uniform(0.15, 0.35) * height, height * rng.uniform(0.08, 0.14))
    waves = [(rng.uniform(0.45, 0.6), rng.uniform(0.02, 0.05), rng.uniform(1, 3), rng.uniform(0, 6)),
             (rng.uniform(0.6, 0.72), rng.uniform(0.03, 0.06), rng.uniform(2, 4), rng.uniform(0, 6)),
             (rng.uniform(0.75, 0.85), rng.uniform(0.02, 0.04), rng.uniform(3, 5), rng.uniform(0, 6))]
    tops = [[height * (base + amp * math.sin(freq * x / width * math.pi * 2 + phase)) for x in range(width)]
            for base, amp, freq, phase in waves]
    rows = []
    for y in range(height):
        sky = bytes(_mix(top, bottom, y / height))
        row = bytearray(sky * width)
        dy = (y - sun[1]) ** 2
        if dy <= sun[2] ** 2:
            half = int(math.sqrt(sun[2] ** 2 - dy))
            start, end = max(0, int(sun[0]) - half), min(width, int(sun[0]) + half)
            row[start * 3:end * 3] = bytes((255, 236, 140)) * (end - start)
        for layer, colour in zip(tops, hills):
            pixel = bytes(colour)
            for x in range(width):
                if y >= layer[x]:
                    row[x * 3:x * 3 + 3] = pixel
        rows.append(row)
    return png(width, height, rows)


@_kept
def banner(seed, width=320, height=120):
    """A wide picture: a gradient with diagonal stripes."""
    rng = random.Random(seed)
    a, b = PALETTE[rng.randrange(len(PALETTE))], PALETTE[rng.randrange(len(PALETTE))]
    rows = []
    for y in range(height):
        row = bytearray()
        for x in range(width):
            colour = _mix(a, b, x / width)
            if (x + y) // 18 % 4 == 0:
                colour = _mix(colour, (255, 255, 255), 0.25)
            row += bytes(colour)
        rows.append(row)
    return png(width, height, rows)


@_kept
def icon(seed, size=72):
    """An app icon: a rounded square with a white shape."""
    rng = random.Random(seed)
    ground = PALETTE[rng.randrange(len(PALETTE))]
    shape = rng.randrange(3)
    radius, c = size * 0.22, size / 2
    rows = []
    for y in range(size):
        row = bytearray()
        for x in range(size):
            dx, dy = max(radius - x, x - (size - 1 - radius), 0), max(radius - y, y - (size - 1 - radius), 0)
            if dx * dx + dy * dy > radius * radius:
                row += b"\xff\xff\xff"
                continue
            if shape == 0:
                inside = (x - c) ** 2 + (y - c) ** 2 <= (size * 0.25) ** 2
            elif shape == 1:
                inside = abs(x - c) + abs(y - c) <= size * 0.28
            else:
                inside = abs(x - c) <= size * 0.22 and abs(y - c) <= size * 0.22
            row += b"\xff\xff\xff" if inside else bytes(ground)
        rows.append(row)
    return png(size, size, rows)
