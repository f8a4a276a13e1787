"""The net disk: own files, files others share, one user's shared files, uploads.

Files are served on the terminal server with byte ranges (a download that was cut short asks for the
rest). Beside the stored files there is one large file made on demand (GENERATED_SIZE bytes, the same
bytes on every request) for downloads of a size no seed should store."""
import secrets
import zlib

import pictures
from commands import int_field, newest_page, ok, refused
from httpbase import CHUNK, ranged
from state import CLASS, PARENTS, SCHOOL, TEACHER, now_text

SCHEMA = """
CREATE TABLE IF NOT EXISTS netdisk_files (
  id INTEGER PRIMARY KEY, owner_id INTEGER NOT NULL, path TEXT NOT NULL, description TEXT, size INTEGER,
  shared INTEGER NOT NULL DEFAULT 0, created TEXT);
"""

GENERATED_PREFIX = "/netdisk/generated/"
GENERATED_PATH = GENERATED_PREFIX + "期末复习视频.mp4"
GENERATED_SIZE = 200 * 1024 * 1024


def _block(index):
    """Piece `index` of the generated file: CHUNK bytes that differ from piece to piece."""
    head = index.to_bytes(8, "big")
    return head + _BASE[len(head):]


def _make_base():
    pattern = bytearray(CHUNK)
    value = 0x9E3779B9
    for i in range(0, CHUNK, 4):
        value = (value * 1103515245 + 12345) & 0xFFFFFFFF
        pattern[i:i + 4] = value.to_bytes(4, "little")
    return bytes(pattern)


_BASE = _make_base()


def generated_bytes(start, end):
    """The bytes [start, end) of the generated file, in pieces."""
    position = start
    while position < end:
        index, offset = divmod(position, CHUNK)
        piece = _block(index)[offset:min(CHUNK, offset + end - position)]
        position += len(piece)
        yield piece


def serve_generated(request):
    if request.path != GENERATED_PATH:
        return None
    # The same bytes on every run: one version, named as a file server would.
    return ranged(request, GENERATED_SIZE, generated_bytes, "video/mp4", etag=f'"generated-{GENERATED_SIZE}"',
                  modified="Mon, 30 Nov 2026 08:00:00 GMT")


FILES = {GENERATED_PREFIX: serve_generated}


def _pdf(lines):
    """A small one-page PDF showing the lines (ASCII) in Helvetica."""
    text = "BT /F1 18 Tf 40 780 Td 24 TL " + " ".join(f"({line}) '" for line in lines) + " ET"
    objects = [
        b"<< /Type /Catalog /Pages 2 0 R >>",
        b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Contents 4 0 R"
        b" /Resources << /Font << /F1 5 0 R >> >> >>",
        b"<< /Length %d >>\nstream\n%s\nendstream" % (len(text), text.encode("ascii")),
        b"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
    ]
    out = bytearray(b"%PDF-1.4\n")
    offsets = []
    for number, body in enumerate(objects, start=1):
        offsets.append(len(out))
        out += b"%d 0 obj\n%s\nendobj\n" % (number, body)
    xref = len(out)
    out += b"xref\n0 %d\n0000000000 65535 f \n" % (len(objects) + 1)
    for offset in offsets:
        out += b"%010d 00000 n \n" % offset
    out += b"trailer\n<< /Size %d /Root 1 0 R >>\nstartxref\n%d\n%%%%EOF\n" % (len(objects) + 1, xref)
    return bytes(out)


def seed(db, state):
    entries = [
        (TEACHER["id"], "/netdisk/4711/春游合影.png", pictures.landscape(701), "image/png", "春游合影", 1),
        (TEACHER["id"], "/netdisk/4711/作业要求.txt",
         "本周作业要求：\n1. 生字抄写\n2. 课文朗读\n3. 预习第五课\n".encode("utf-8"), "text/plain; charset=utf-8",
         "本周作业要求", 1),
        (TEACHER["id"], "/netdisk/4711/schedule.pdf",
         _pdf(["Class 3-2 timetable", "Mon: Chinese, Maths", "Tue: English, Music", "Wed: Science, PE"]),
         "application/pdf", "三年级(2)班课程表", 1),
        (TEACHER["id"], "/netdisk/4711/班级通讯录.zip", zlib.compress(b"contacts" * 64), "application/zip",
         "班级通讯录（仅老师可见）", 0),
        (PARENTS[0]["id"], "/netdisk/5001/手工作品.png", pictures.landscape(702), "image/png", "李明的手工作品", 1),
    ]
    for owner, path, data, kind, description, shared in entries:
        state.store_file(db, path, data, kind, owner)
        db.execute("INSERT INTO netdisk_files (owner_id, path, description, size, shared, created)"
                   " VALUES (?, ?, ?, ?, ?, ?)", (owner, path, description, len(data), shared, now_text(-600)))
    db.execute("INSERT INTO netdisk_files (owner_id, path, description, size, shared, created)"
               " VALUES (?, ?, ?, ?, ?, ?)",
               (TEACHER["id"], GENERATED_PATH, "期末复习视频", GENERATED_SIZE, 1, now_text(-300)))


def _entry(ctx, row):
    owner = ctx.state.user(ctx.db, row["owner_id"])
    return {"id": str(row["id"]), "className": CLASS["name"], "userName": owner["name"] if owner else "",
            "nickName": owner["nickname"] if owner else "", "userType": str(owner["type"]) if owner else "",
            "createUserId": str(row["owner_id"]), "schoolName": SCHOOL["name"],
            "file_url": ctx.state.url("terminal", row["path"]), "file_desc": row["description"],
            "file_size": str(row["size"]), "share": "0" if row["shared"] else "1",
            "update_time": row["created"]}


def _page(ctx, form, where, params):
    rows = newest_page(ctx, "netdisk_files", where, params, form, "start_id", 25, 100)
    return ok("", netdisklist=[_entry(ctx, r) for r in rows])


def getNetDiskList(ctx, form, files):
    user = ctx.require_user()
    return _page(ctx, form, ["owner_id = ?"], [user["id"]])


def getOtherSharedFiles(ctx, form, files):
    ctx.require_user()
    return _page(ctx, form, ["owner_id = ?", "shared = 1"], [int_field(form, "user_id", -1)])


def get_shared_files(ctx, form, files):
    ctx.require_user()
    kind = int_field(form, "user_type", 1)
    return _page(ctx, form, ["shared = 1", "owner_id IN (SELECT id FROM users WHERE type = ?)"], [kind])


def uploadToNetDisk(ctx, form, files):
    user = ctx.require_user()
    upload = files.get("fileupload")
    if upload is None or not upload.data:
        return refused("没有收到文件")
    name = upload.filename.replace("\\", "/").rsplit("/", 1)[-1]
    if name in ("", ".", ".."):
        name = "file"
    path = f"/netdisk/{user['id']}/{secrets.token_hex(4)}_{name}"
    ctx.state.store_file(ctx.db, path, upload.data, upload.content_type or "application/octet-stream", user["id"])
    ctx.db.execute("INSERT INTO netdisk_files (owner_id, path, description, size, shared, created)"
                   " VALUES (?, ?, ?, ?, ?, ?)", (user["id"], path, form.get("file_desc", ""), len(upload.data),
                                                  1 if form.get("share") == "0" else 0, now_text()))
    return ok("上传成功")


def disk_uploaddiskfile(ctx, form, files):
    """The folder disk's upload (space server): the file into the signed-in user's net disk, not shared."""
    user = ctx.require_user()
    upload = files.get("fileupload")
    if upload is None or not upload.data:
        return refused("没有收到文件")
    name = upload.filename.replace("\\", "/").rsplit("/", 1)[-1]
    if name in ("", ".", ".."):
        name = "file"
    path = f"/netdisk/{user['id']}/{secrets.token_hex(4)}_{name}"
    ctx.state.store_file(ctx.db, path, upload.data, upload.content_type or "application/octet-stream", user["id"])
    ctx.db.execute("INSERT INTO netdisk_files (owner_id, path, description, size, shared, created)"
                   " VALUES (?, ?, ?, ?, ?, ?)", (user["id"], path, name, len(upload.data), 0, now_text()))
    return ok("上传成功")


# The disk upload carries no signature.
disk_uploaddiskfile.unsigned = True

API = {"disk.uploaddiskfile": disk_uploaddiskfile}

COMMANDS = {
    "getNetDiskList": getNetDiskList,
    "getOtherSharedFiles": getOtherSharedFiles,
    "get_shared_files": get_shared_files,
    "uploadToNetDisk": uploadToNetDisk,
}
