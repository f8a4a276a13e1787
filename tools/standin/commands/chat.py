"""Chat extras on the terminal server: the signed attachment upload and the chat favourites."""
import json
import secrets

import crypto
from commands import int_field
from httpbase import Reply
from state import now_text

SCHEMA = """
CREATE TABLE IF NOT EXISTS chat_favorites (
  id INTEGER PRIMARY KEY, user_id INTEGER NOT NULL, content TEXT, sender_id TEXT, created TEXT);
"""


def sendMessageAttachment(ctx, form, files):
    signed = {name: form.get(name, "") for name in ("commandtype", "extend", "origin")}
    if form.get("sig", "").upper() != crypto.request_sig(signed):
        return Reply.text("bad signature", 403)
    user = ctx.require_user()
    upload = files.get("fileupload")
    if upload is None or not upload.data:
        return Reply.text("no file", 400)
    extension = "spx" if upload.filename.endswith(".spx") else "jpg"
    path = f"/classSpace/upload/chat/{user['id']}/{secrets.token_hex(8)}.{extension}"
    ctx.state.store_file(ctx.db, path, upload.data, upload.content_type or "application/octet-stream", user["id"])
    reply = json.dumps({"result": 1, "path": ctx.state.url("terminal", path)})
    return Reply(crypto.upload_reply(reply), 200, "text/plain; charset=utf-8")


def _favorite(row, db):
    sender = db.execute("SELECT name FROM users WHERE id = ?", (row["sender_id"],)).fetchone()
    return {"id": str(row["id"]), "content": row["content"], "favorite_at": row["created"],
            "content_user_name": sender["name"] if sender else "", "content_user_id": row["sender_id"],
            "favorite_by": str(row["user_id"])}


def iclass_favorite_add(ctx, form, files):
    user = ctx.require_user()
    content = form.get("content", "")
    if not content:
        return {"result": 0, "code": 1, "value": "收藏内容不能为空"}
    ctx.db.execute("INSERT INTO chat_favorites (user_id, content, sender_id, created) VALUES (?, ?, ?, ?)",
                   (user["id"], content, form.get("id", ""), now_text()))
    return {"result": 1, "code": 0, "value": "添加成功", "desc": "添加成功"}


def iclass_favorite_list(ctx, form, files):
    user = ctx.require_user()
    keyword = form.get("keyword", "")
    rows = ctx.db.execute("SELECT * FROM chat_favorites WHERE user_id = ? AND instr(content, ?) > 0"
                          " ORDER BY id DESC", (user["id"], keyword)).fetchall()
    return {"result": 1, "code": 0, "desc": "", "favoritelist": [_favorite(r, ctx.db) for r in rows]}


def iclass_favorite_del(ctx, form, files):
    user = ctx.require_user()
    gone = ctx.db.execute("DELETE FROM chat_favorites WHERE id = ? AND user_id = ?",
                          (int_field(form, "favoriteid", -1), user["id"])).rowcount
    if not gone:
        return {"result": 0, "code": 1, "desc": "收藏不存在", "value": "收藏不存在"}
    return {"result": 1, "code": 0, "desc": "删除成功", "value": "删除成功"}


COMMANDS = {
    "sendMessageAttachment": sendMessageAttachment,
    "iclass_favorite_add": iclass_favorite_add,
    "iclass_favorite_list": iclass_favorite_list,
    "iclass_favorite_del": iclass_favorite_del,
}
