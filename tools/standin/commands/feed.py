"""The class dynamics feed: items with pictures, likes and comments."""
import pictures
from commands import int_field, newest_page, ok, push, refused
from state import PARENTS, TEACHER, now_text

SCHEMA = """
CREATE TABLE IF NOT EXISTS feed_items (
  id INTEGER PRIMARY KEY, sender_id INTEGER NOT NULL, class_id INTEGER, content TEXT,
  image_paths TEXT DEFAULT '', audio_paths TEXT DEFAULT '', audio_lengths TEXT DEFAULT '', update_time TEXT);
CREATE TABLE IF NOT EXISTS feed_likes (item_id INTEGER NOT NULL, user_id INTEGER NOT NULL, PRIMARY KEY (item_id, user_id));
CREATE TABLE IF NOT EXISTS feed_comments (
  id INTEGER PRIMARY KEY, item_id INTEGER NOT NULL, sender_id INTEGER NOT NULL, content TEXT, created TEXT);
CREATE TABLE IF NOT EXISTS feed_attachments (
  id INTEGER PRIMARY KEY, owner_id INTEGER NOT NULL, kind INTEGER NOT NULL, path TEXT NOT NULL, length TEXT DEFAULT '');
"""

SEED = [
    (TEACHER["id"], "今天的春游活动圆满结束，孩子们玩得很开心！", 3, -60 * 26),
    (PARENTS[1]["id"], "周末带孩子去科技馆，收获满满。", 1, -60 * 20),
    (TEACHER["id"], "本周的读书之星：李明、陈曦，继续加油！", 0, -60 * 3),
]


def seed(db, state):
    for number, (sender, content, picture_count, minutes) in enumerate(SEED, start=1):
        paths = []
        for index in range(picture_count):
            path = f"/classSpace/upload/feed/{number}_{index}.jpg"
            state.store_picture(db, path, pictures.landscape(number * 10 + index), sender)
            paths.append(path)
        cursor = db.execute("INSERT INTO feed_items (sender_id, class_id, content, image_paths, update_time)"
                            " VALUES (?, ?, ?, ?, ?)",
                            (sender, 3301, content, ",".join(paths), now_text(minutes)))
        if number == 1:
            for parent in PARENTS:
                db.execute("INSERT INTO feed_likes VALUES (?, ?)", (cursor.lastrowid, parent["id"]))
            db.execute("INSERT INTO feed_comments (item_id, sender_id, content, created) VALUES (?, ?, ?, ?)",
                       (cursor.lastrowid, PARENTS[0]["id"], "谢谢老师的照片！", now_text(minutes + 30)))


def _feed_id(user):
    """How the app names a poster: a teacher by user id, a parent by login name (the app compares a
    parent's own items with the login name it keeps)."""
    if user is None:
        return ""
    return user["login_name"] if user["type"] == 3 else str(user["id"])


def _feed_user(ctx, form, default):
    """The user a personal feed names in `userId`: a user id or a parent's login name."""
    text = str(form.get("userId", "")).strip()
    if text.isdigit():
        return int(text)
    row = ctx.state.user_by_login(ctx.db, text) if text else None
    return row["id"] if row is not None else (default if not text else -1)


def _item(ctx, row, comment_limit, viewer):
    sender = ctx.state.user(ctx.db, row["sender_id"])
    likes = ctx.db.execute("SELECT users.id, users.nickname FROM feed_likes JOIN users ON users.id = user_id"
                           " WHERE item_id = ? ORDER BY users.id", (row["id"],)).fetchall()
    comments = ctx.db.execute("SELECT feed_comments.*, users.nickname FROM feed_comments"
                              " JOIN users ON users.id = sender_id WHERE item_id = ? ORDER BY feed_comments.id",
                              (row["id"],)).fetchall()
    urls = lambda paths: ",".join(ctx.state.url("terminal", p) for p in paths.split(",") if p)  # noqa: E731
    return {
        "id": row["id"], "sender_id": _feed_id(sender), "sender_name": sender["name"] if sender else "",
        "sender_nickname": sender["nickname"] if sender else "", "content": row["content"],
        "audio_attachment": urls(row["audio_paths"]), "image_attachment": urls(row["image_paths"]),
        "update_time": row["update_time"], "audio_length": row["audio_lengths"], "video_lentgh": "",
        "user_avatar": ctx.state.url("terminal", ctx.state.head_path(row["sender_id"], "mid")),
        "type": "0", "sender_type": str(sender["type"]) if sender else "",
        "like_count": len(likes), "reply_count": len(comments),
        "like_flag": 1 if any(like["id"] == viewer for like in likes) else 0,
        "praiseList": [{"praiseuser_id": like["id"], "sender_nickname": like["nickname"]} for like in likes],
        "commentList": [{"comment_id": c["id"], "sender_id": c["sender_id"], "content": c["content"],
                         "sender_nickname": c["nickname"]} for c in comments[-comment_limit:] if comment_limit],
    }


def getDynamicList(ctx, form, files):
    user = ctx.require_user()
    where, params = [], []
    if form.get("type") == "1":
        where.append("sender_id = ?")
        params.append(_feed_user(ctx, form, user["id"]))
    else:
        where.append("class_id = ?")
        params.append(user["class_id"])
    comments = max(0, min(int_field(form, "comment_page_size", 5), 50))
    rows = newest_page(ctx, "feed_items", where, params, form, "msgid", 10, 1000)
    return ok("", dynamicList=[_item(ctx, row, comments, user["id"]) for row in rows])


def _own_item(ctx, form, key):
    return ctx.db.execute("SELECT * FROM feed_items WHERE id = ?", (int_field(form, key, -1),)).fetchone()


def delDynamic(ctx, form, files):
    user = ctx.require_user()
    item = _own_item(ctx, form, "id")
    if item is None:
        return refused("动态不存在")
    if item["sender_id"] != user["id"]:
        return refused("只能删除自己的动态")
    for table, column in (("feed_likes", "item_id"), ("feed_comments", "item_id"), ("feed_items", "id")):
        ctx.db.execute(f"DELETE FROM {table} WHERE {column} = ?", (item["id"],))
    return ok("删除成功")


def likeDynamic(ctx, form, files):
    user = ctx.require_user()
    item = _own_item(ctx, form, "dynamic_id")
    if item is None:
        return refused("动态不存在")
    ctx.db.execute("INSERT OR IGNORE INTO feed_likes VALUES (?, ?)", (item["id"], user["id"]))
    return ok("点赞成功")


def addDynamicComment(ctx, form, files):
    user = ctx.require_user()
    item = _own_item(ctx, form, "dynamic_id")
    content = form.get("content", "")
    if item is None:
        return refused("动态不存在")
    if not content.strip():
        return refused("评论内容不能为空")
    ctx.db.execute("INSERT INTO feed_comments (item_id, sender_id, content, created) VALUES (?, ?, ?, ?)",
                   (item["id"], user["id"], content, now_text()))
    return ok("评论成功")


def uploadAttachment(ctx, form, files):
    """One picture (attachment_type 0) or voice clip (1) of an item still to be published."""
    user = ctx.require_user()
    upload = files.get("fileupload")
    kind = int_field(form, "attachment_type", -1)
    if upload is None or not upload.data:
        return refused("没有收到文件")
    if kind not in (0, 1):
        return refused("附件类型不正确")
    if kind == 1 and not upload.data.startswith(b"OggS"):
        return refused("语音文件格式不正确")
    cursor = ctx.db.execute("INSERT INTO feed_attachments (owner_id, kind, path, length) VALUES (?, ?, '', ?)",
                            (user["id"], kind, form.get("length", "") if kind == 1 else ""))
    file_id = cursor.lastrowid
    path = f"/classSpace/upload/feed/a{file_id}." + ("spx" if kind == 1 else "jpg")
    ctx.state.store_file(ctx.db, path, upload.data, "audio/ogg" if kind == 1 else (upload.content_type or "image/jpeg"),
                         user["id"])
    ctx.db.execute("UPDATE feed_attachments SET path = ? WHERE id = ?", (path, file_id))
    return ok("上传成功", file_id=file_id)


def _attachments(ctx, user, text, kind):
    """The uploader's own attachments of one kind named in a comma-separated id text, in that order."""
    rows = []
    for part in (text or "").split(","):
        part = part.strip()
        if not part.isdigit():
            continue
        row = ctx.db.execute("SELECT * FROM feed_attachments WHERE id = ? AND owner_id = ? AND kind = ?",
                             (int(part), user["id"], kind)).fetchone()
        if row is not None:
            rows.append(row)
    return rows


def addDynamic(ctx, form, files):
    user = ctx.require_user()
    content = form.get("content", "")
    images = _attachments(ctx, user, form.get("image_attachment_id"), 0)
    audios = _attachments(ctx, user, form.get("audio_attachment_id"), 1)
    if not content.replace(" ", "") and not images and not audios:
        return refused("消息不能为空")
    cursor = ctx.db.execute("INSERT INTO feed_items (sender_id, class_id, content, image_paths, audio_paths,"
                            " audio_lengths, update_time) VALUES (?, ?, ?, ?, ?, ?, ?)",
                            (user["id"], user["class_id"], content, ",".join(row["path"] for row in images),
                             ",".join(row["path"] for row in audios), ",".join(row["length"] for row in audios),
                             now_text()))
    _push_new_item(ctx, user, cursor.lastrowid, content)
    return ok("发布成功")


def _push_new_item(ctx, user, item_id, content):
    """The class hears of a new item; its author does not."""
    push.to_class(ctx, user["class_id"], 1001, f"{user['name']}发布了班级圈动态", id=push.NOTICE_ID,
                  note=content[:40], extension1=item_id, but=user["id"])


COMMANDS = {
    "uploadAttachment": uploadAttachment,
    "addDynamic": addDynamic,
    "getDynamicList": getDynamicList,
    "delDynamic": delDynamic,
    "likeDynamic": likeDynamic,
    "addDynamicComment": addDynamicComment,
}
