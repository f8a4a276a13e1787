"""The net disk: own files, files others share, uploads."""
import secrets

import pictures
from commands import int_field, newest_page, ok, refused
from state import CLASS, PARENTS, SCHOOL, TEACHER, now_text

SCHEMA = """
CREATE TABLE IF NOT EXISTS netdisk_files (
  id INTEGER PRIMARY KEY, owner_id INTEGER NOT NULL, path TEXT NOT NULL, description TEXT, size INTEGER,
  shared INTEGER NOT NULL DEFAULT 0, created TEXT);
"""


def seed(db, state):
    entries = [
        (TEACHER["id"], "/netdisk/4711/春游合影.png", pictures.landscape(701), "春游合影", 1),
        (TEACHER["id"], "/netdisk/4711/作业要求.txt", "本周作业要求：\n1. 生字抄写\n2. 课文朗读\n".encode("utf-8"),
         "本周作业要求", 1),
        (PARENTS[0]["id"], "/netdisk/5001/手工作品.png", pictures.landscape(702), "李明的手工作品", 0),
    ]
    for owner, path, data, description, shared in entries:
        kind = "text/plain; charset=utf-8" if path.endswith(".txt") else "image/png"
        state.store_file(db, path, data, kind, owner)
        db.execute("INSERT INTO netdisk_files (owner_id, path, description, size, shared, created)"
                   " VALUES (?, ?, ?, ?, ?, ?)", (owner, path, description, len(data), shared, now_text(-600)))


def _entry(ctx, row):
    owner = ctx.state.user(ctx.db, row["owner_id"])
    return {"id": str(row["id"]), "className": CLASS["name"], "userName": owner["name"] if owner else "",
            "nickName": owner["nickname"] if owner else "", "userType": str(owner["type"]) if owner else "",
            "createUserId": str(row["owner_id"]), "schoolName": SCHOOL["name"],
            "file_url": ctx.state.url("terminal", row["path"]), "file_desc": row["description"],
            "file_size": f"{max(1, row['size'] // 1024)}KB", "share": "0" if row["shared"] else "1",
            "update_time": row["created"]}


def _page(ctx, form, where, params):
    rows = newest_page(ctx, "netdisk_files", [where], params, form, "start_id", 25, 100)
    return ok("", netdisklist=[_entry(ctx, r) for r in rows])


def getNetDiskList(ctx, form, files):
    user = ctx.require_user()
    return _page(ctx, form, "owner_id = ?", [user["id"]])


def getOtherSharedFiles(ctx, form, files):
    ctx.require_user()
    return _page(ctx, form, "owner_id = ? AND shared = 1", [int_field(form, "user_id", -1)])


def get_shared_files(ctx, form, files):
    user = ctx.require_user()
    return _page(ctx, form, "shared = 1 AND owner_id != ?", [user["id"]])


def uploadToNetDisk(ctx, form, files):
    user = ctx.require_user()
    upload = files.get("fileupload")
    if upload is None or not upload.data:
        return refused("没有收到文件")
    name = upload.filename.rsplit("/", 1)[-1] or "file"
    path = f"/netdisk/{user['id']}/{secrets.token_hex(4)}_{name}"
    ctx.state.store_file(ctx.db, path, upload.data, upload.content_type or "application/octet-stream", user["id"])
    ctx.db.execute("INSERT INTO netdisk_files (owner_id, path, description, size, shared, created)"
                   " VALUES (?, ?, ?, ?, ?, ?)", (user["id"], path, form.get("file_desc", ""), len(upload.data),
                                                  1 if form.get("share") == "0" else 0, now_text()))
    return ok("上传成功")


COMMANDS = {
    "getNetDiskList": getNetDiskList,
    "getOtherSharedFiles": getOtherSharedFiles,
    "get_shared_files": get_shared_files,
    "uploadToNetDisk": uploadToNetDisk,
}
