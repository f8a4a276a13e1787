"""The ciphers and digests the app's requests carry, in plain Python.

DES (ECB, no padding) hides the `extend` field and stored passwords; triple
DES (CBC, PKCS#7) hides the chat sign-in password and the attachment upload's
reply; MD5 in upper-case hex signs the community API, the login password and
the attachment upload. The keys are the app's own constants.
"""
import base64
import hashlib
import urllib.parse

EXTEND_DES_KEY = b"QxTrLmPw"
CHAT_PASSWORD_KEY = b"T7QA4XR2BN8HWJ5PD3KY6GF9"
UPLOAD_REPLY_KEY = b"wobelkasdrivumepzoghatec"
DES3_VECTOR = b"80475916"
REQUEST_SIG_SECRET = "7fE2a9C40bD18e6A3c5F"

# --- DES (FIPS 46-3) ---------------------------------------------------------

_IP = [58, 50, 42, 34, 26, 18, 10, 2, 60, 52, 44, 36, 28, 20, 12, 4,
       62, 54, 46, 38, 30, 22, 14, 6, 64, 56, 48, 40, 32, 24, 16, 8,
       57, 49, 41, 33, 25, 17, 9, 1, 59, 51, 43, 35, 27, 19, 11, 3,
       61, 53, 45, 37, 29, 21, 13, 5, 63, 55, 47, 39, 31, 23, 15, 7]
_FP = [40, 8, 48, 16, 56, 24, 64, 32, 39, 7, 47, 15, 55, 23, 63, 31,
       38, 6, 46, 14, 54, 22, 62, 30, 37, 5, 45, 13, 53, 21, 61, 29,
       36, 4, 44, 12, 52, 20, 60, 28, 35, 3, 43, 11, 51, 19, 59, 27,
       34, 2, 42, 10, 50, 18, 58, 26, 33, 1, 41, 9, 49, 17, 57, 25]
_E = [32, 1, 2, 3, 4, 5, 4, 5, 6, 7, 8, 9, 8, 9, 10, 11, 12, 13, 12, 13, 14, 15, 16, 17,
      16, 17, 18, 19, 20, 21, 20, 21, 22, 23, 24, 25, 24, 25, 26, 27, 28, 29, 28, 29, 30, 31, 32, 1]
_P = [16, 7, 20, 21, 29, 12, 28, 17, 1, 15, 23, 26, 5, 18, 31, 10,
      2, 8, 24, 14, 32, 27, 3, 9, 19, 13, 30, 6, 22, 11, 4, 25]
_PC1 = [57, 49, 41, 33, 25, 17, 9, 1, 58, 50, 42, 34, 26, 18, 10, 2, 59, 51, 43, 35, 27, 19, 11, 3, 60, 52, 44, 36,
        63, 55, 47, 39, 31, 23, 15, 7, 62, 54, 46, 38, 30, 22, 14, 6, 61, 53, 45, 37, 29, 21, 13, 5, 28, 20, 12, 4]
_PC2 = [14, 17, 11, 24, 1, 5, 3, 28, 15, 6, 21, 10, 23, 19, 12, 4, 26, 8, 16, 7, 27, 20, 13, 2,
        41, 52, 31, 37, 47, 55, 30, 40, 51, 45, 33, 48, 44, 49, 39, 56, 34, 53, 46, 42, 50, 36, 29, 32]
_SHIFTS = [1, 1, 2, 2, 2, 2, 2, 2, 1, 2, 2, 2, 2, 2, 2, 1]
_S = [
    [14, 4, 13, 1, 2, 15, 11, 8, 3, 10, 6, 12, 5, 9, 0, 7, 0, 15, 7, 4, 14, 2, 13, 1, 10, 6, 12, 11, 9, 5, 3, 8,
     4, 1, 14, 8, 13, 6, 2, 11, 15, 12, 9, 7, 3, 10, 5, 0, 15, 12, 8, 2, 4, 9, 1, 7, 5, 11, 3, 14, 10, 0, 6, 13],
    [15, 1, 8, 14, 6, 11, 3, 4, 9, 7, 2, 13, 12, 0, 5, 10, 3, 13, 4, 7, 15, 2, 8, 14, 12, 0, 1, 10, 6, 9, 11, 5,
     0, 14, 7, 11, 10, 4, 13, 1, 5, 8, 12, 6, 9, 3, 2, 15, 13, 8, 10, 1, 3, 15, 4, 2, 11, 6, 7, 12, 0, 5, 14, 9],
    [10, 0, 9, 14, 6, 3, 15, 5, 1, 13, 12, 7, 11, 4, 2, 8, 13, 7, 0, 9, 3, 4, 6, 10, 2, 8, 5, 14, 12, 11, 15, 1,
     13, 6, 4, 9, 8, 15, 3, 0, 11, 1, 2, 12, 5, 10, 14, 7, 1, 10, 13, 0, 6, 9, 8, 7, 4, 15, 14, 3, 11, 5, 2, 12],
    [7, 13, 14, 3, 0, 6, 9, 10, 1, 2, 8, 5, 11, 12, 4, 15, 13, 8, 11, 5, 6, 15, 0, 3, 4, 7, 2, 12, 1, 10, 14, 9,
     10, 6, 9, 0, 12, 11, 7, 13, 15, 1, 3, 14, 5, 2, 8, 4, 3, 15, 0, 6, 10, 1, 13, 8, 9, 4, 5, 11, 12, 7, 2, 14],
    [2, 12, 4, 1, 7, 10, 11, 6, 8, 5, 3, 15, 13, 0, 14, 9, 14, 11, 2, 12, 4, 7, 13, 1, 5, 0, 15, 10, 3, 9, 8, 6,
     4, 2, 1, 11, 10, 13, 7, 8, 15, 9, 12, 5, 6, 3, 0, 14, 11, 8, 12, 7, 1, 14, 2, 13, 6, 15, 0, 9, 10, 4, 5, 3],
    [12, 1, 10, 15, 9, 2, 6, 8, 0, 13, 3, 4, 14, 7, 5, 11, 10, 15, 4, 2, 7, 12, 9, 5, 6, 1, 13, 14, 0, 11, 3, 8,
     9, 14, 15, 5, 2, 8, 12, 3, 7, 0, 4, 10, 1, 13, 11, 6, 4, 3, 2, 12, 9, 5, 15, 10, 11, 14, 1, 7, 6, 0, 8, 13],
    [4, 11, 2, 14, 15, 0, 8, 13, 3, 12, 9, 7, 5, 10, 6, 1, 13, 0, 11, 7, 4, 9, 1, 10, 14, 3, 5, 12, 2, 15, 8, 6,
     1, 4, 11, 13, 12, 3, 7, 14, 10, 15, 6, 8, 0, 5, 9, 2, 6, 11, 13, 8, 1, 4, 10, 7, 9, 5, 0, 15, 14, 2, 3, 12],
    [13, 2, 8, 4, 6, 15, 11, 1, 10, 9, 3, 14, 5, 0, 12, 7, 1, 15, 13, 8, 10, 3, 7, 4, 12, 5, 6, 11, 0, 14, 9, 2,
     7, 11, 4, 1, 9, 12, 14, 2, 0, 6, 10, 13, 15, 3, 5, 8, 2, 1, 14, 7, 4, 10, 8, 13, 15, 12, 9, 0, 3, 5, 6, 11],
]


def _permute(value, table, width):
    out = 0
    for position in table:
        out = (out << 1) | ((value >> (width - position)) & 1)
    return out


def _subkeys(key):
    if len(key) != 8:
        raise ValueError("a DES key has 8 bytes")
    cd = _permute(int.from_bytes(key, "big"), _PC1, 64)
    c, d = cd >> 28, cd & 0xFFFFFFF
    keys = []
    for shift in _SHIFTS:
        c = ((c << shift) | (c >> (28 - shift))) & 0xFFFFFFF
        d = ((d << shift) | (d >> (28 - shift))) & 0xFFFFFFF
        keys.append(_permute((c << 28) | d, _PC2, 56))
    return keys


def _feistel(right, subkey):
    x = _permute(right, _E, 32) ^ subkey
    out = 0
    for box in range(8):
        six = (x >> (42 - 6 * box)) & 0x3F
        row = ((six & 0x20) >> 4) | (six & 1)
        out = (out << 4) | _S[box][row * 16 + ((six >> 1) & 0xF)]
    return _permute(out, _P, 32)


def _block(block, subkeys):
    value = _permute(int.from_bytes(block, "big"), _IP, 64)
    left, right = value >> 32, value & 0xFFFFFFFF
    for subkey in subkeys:
        left, right = right, left ^ _feistel(right, subkey)
    return _permute((right << 32) | left, _FP, 64).to_bytes(8, "big")


class _Des:
    def __init__(self, key):
        self.enc = _subkeys(key)
        self.dec = list(reversed(self.enc))


class _TripleDes:
    def __init__(self, key):
        if len(key) != 24:
            raise ValueError("a triple DES key has 24 bytes")
        self.k = [_Des(key[0:8]), _Des(key[8:16]), _Des(key[16:24])]

    def encrypt_block(self, block):
        block = _block(block, self.k[0].enc)
        block = _block(block, self.k[1].dec)
        return _block(block, self.k[2].enc)

    def decrypt_block(self, block):
        block = _block(block, self.k[2].dec)
        block = _block(block, self.k[1].enc)
        return _block(block, self.k[0].dec)


def des_ecb_encrypt(data, key):
    if len(data) % 8:
        raise ValueError("DES without padding needs whole blocks")
    des = _Des(key)
    return b"".join(_block(data[i:i + 8], des.enc) for i in range(0, len(data), 8))


def des_ecb_decrypt(data, key):
    if len(data) % 8:
        raise ValueError("DES without padding needs whole blocks")
    des = _Des(key)
    return b"".join(_block(data[i:i + 8], des.dec) for i in range(0, len(data), 8))


def des3_cbc_encrypt(data, key, iv=DES3_VECTOR):
    pad = 8 - len(data) % 8
    data += bytes([pad]) * pad
    cipher, previous, out = _TripleDes(key), iv, []
    for i in range(0, len(data), 8):
        block = bytes(a ^ b for a, b in zip(data[i:i + 8], previous))
        previous = cipher.encrypt_block(block)
        out.append(previous)
    return b"".join(out)


def des3_cbc_decrypt(data, key, iv=DES3_VECTOR):
    """The plain bytes, or None when the length or the padding does not check."""
    if not data or len(data) % 8:
        return None
    cipher, previous, out = _TripleDes(key), iv, []
    for i in range(0, len(data), 8):
        block = data[i:i + 8]
        out.append(bytes(a ^ b for a, b in zip(cipher.decrypt_block(block), previous)))
        previous = block
    plain = b"".join(out)
    pad = plain[-1]
    if not 1 <= pad <= 8 or plain[-pad:] != bytes([pad]) * pad:
        return None
    return plain[:-pad]


# --- the app's request fields --------------------------------------------------

def md5_upper(text):
    return hashlib.md5(text.encode("utf-8")).hexdigest().upper()


def md5_lower(text):
    return hashlib.md5(text.encode("utf-8")).hexdigest()


def pad_to_blocks(text):
    raw = text.encode("utf-8")
    return raw + b" " * (-len(raw) % 8)


def encode_des(text):
    """Stored and sent passwords: space-padded, DES, lower-case hex."""
    if text == "":
        return ""
    return des_ecb_encrypt(pad_to_blocks(text), EXTEND_DES_KEY).hex()


def decode_des(hex_text):
    """The text encode_des made, padding spaces removed; None when it does not decode."""
    try:
        raw = bytes.fromhex(hex_text)
        return des_ecb_decrypt(raw, EXTEND_DES_KEY).decode("utf-8").rstrip(" ")
    except (ValueError, UnicodeDecodeError):
        return None


def extend_token(extend):
    """The access token inside an `extend` field ("token,time,random"), or None."""
    plain = decode_des(extend or "")
    if plain is None or plain.count(",") < 2:
        return None
    return plain.rsplit(",", 2)[0]


def make_extend(token, stamp="20240101000000", number=0):
    return des_ecb_encrypt(pad_to_blocks(f"{token},{stamp},{number}"), EXTEND_DES_KEY).hex().upper()


def chat_password(id_text):
    """What the chat sign-in sends as the kit password of an id."""
    return base64.b64encode(des3_cbc_encrypt(id_text.encode("utf-8"), CHAT_PASSWORD_KEY)).decode("ascii")


def kit_userpwd(password, account):
    """The digest the kit sends as `userpwd` for a password and its account."""
    return md5_lower(md5_lower(password) + md5_lower(account.lower()))


def upload_reply(obj_text):
    """The attachment upload's reply body: Base64 of triple DES under the reply key."""
    return base64.b64encode(des3_cbc_encrypt(obj_text.encode("utf-8"), UPLOAD_REPLY_KEY)).decode("ascii")


def request_sig(fields):
    """`sig` of a signed terminal request: sorted name=value pairs, the secret, form-escaped, MD5."""
    import re

    def natural(name):
        return [int(part) if part.isdigit() else part for part in re.split(r"(\d+)", name)]

    text = "".join(f"{name}={fields[name]}" for name in sorted(fields, key=natural)) + REQUEST_SIG_SECRET
    escaped = urllib.parse.quote(text, safe="-_.*").replace("%20", "+")
    return md5_upper(escaped)
