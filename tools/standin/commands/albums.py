"""Class and personal albums: album lists, photo lists, comments, uploads and deletes, on the terminal interface
and through the signed community calls."""
import random

import pictures
from commands import Context, int_field, newest_page, ok, refused
from commands.shell import getLoggedInUser
from state import CLASS, PARENTS, TEACHER, now_text

SCHEMA = """
CREATE TABLE IF NOT EXISTS albums (
  id INTEGER PRIMARY KEY, class_id INTEGER, owner_id INTEGER, name TEXT NOT NULL, created TEXT);
CREATE TABLE IF NOT EXISTS photos (
  id INTEGER PRIMARY KEY, album_id INTEGER NOT NULL, owner_id INTEGER, caption TEXT, path TEXT NOT NULL, created TEXT);
CREATE TABLE IF NOT EXISTS photo_comments (
  id INTEGER PRIMARY KEY, photo_id INTEGER NOT NULL, sender_id INTEGER NOT NULL, content TEXT, created TEXT);
CREATE TABLE IF NOT EXISTS album_descriptions (album_id INTEGER PRIMARY KEY, description TEXT);
"""

SEED = [("春游", ["草地上的合影", "放风筝", "野餐时间"]), ("运动会", ["接力赛", "跳远", "颁奖"]),
        ("手工课", ["剪纸", "泥塑"])]

PAGE = 25
# The most rows one list request gets: some screens ask again from the newest with a page that grows by 15 each time
# (15 x page), so a page may well pass the default size.
MOST = 300


def tiny_path(path):
    return path.replace("/album/", "/album/tiny/", 1)


def seed(db, state):
    for album_number, (name, captions) in enumerate(SEED, start=1):
        album = db.execute("INSERT INTO albums (class_id, owner_id, name, created) VALUES (?, ?, ?, ?)",
                           (CLASS["id"], TEACHER["id"], name, now_text(-60 * 24 * album_number))).lastrowid
        for index, caption in enumerate(captions):
            path = f"/classSpace/upload/album/{album}/{index + 1}.jpg"
            state.store_picture(db, path, pictures.landscape(album_number * 100 + index, 480, 360), TEACHER["id"])
            state.store_picture(db, tiny_path(path), pictures.landscape(album_number * 100 + index, 120, 90),
                                TEACHER["id"])
            photo = db.execute("INSERT INTO photos (album_id, owner_id, caption, path, created) VALUES (?, ?, ?, ?, ?)",
                               (album, TEACHER["id"], caption, path, now_text(-60 * 24 * album_number + index)))
            if index == 0:
                photo = photo.lastrowid
                db.execute("INSERT INTO photo_comments (photo_id, sender_id, content, created) VALUES (?, ?, ?, ?)",
                           (photo, PARENTS[2]["id"], "拍得真好看！", now_text(-60)))


# --- rows as the app reads them ----------------------------------------------------------------------------

def _person(ctx, user_id):
    row = ctx.state.user(ctx.db, user_id)
    return row


def _head_url(ctx, user_id):
    return ctx.state.url("terminal", ctx.state.head_path(user_id))


def _picture_url(ctx, path):
    return ctx.state.url("terminal", path)


def _album_entry(ctx, album):
    owner = _person(ctx, album["owner_id"])
    count = ctx.db.execute("SELECT COUNT(*) FROM photos WHERE album_id = ?", (album["id"],)).fetchone()[0]
    cover = ctx.db.execute("SELECT path FROM photos WHERE album_id = ? ORDER BY id DESC LIMIT 1",
                           (album["id"],)).fetchone()
    description = ctx.db.execute("SELECT description FROM album_descriptions WHERE album_id = ?",
                                 (album["id"],)).fetchone()
    entry = {"aid": album["id"], "uid": str(album["owner_id"]), "name": album["name"],
             "username": owner["name"] if owner else "", "nickname": owner["nickname"] if owner else "",
             "userimage": _head_url(ctx, album["owner_id"]), "create_time": album["created"], "size": count,
             "description": description["description"] if description else ""}
    if cover:
        entry["url"] = _picture_url(ctx, _tiny_or_large(ctx, cover["path"]))
    return entry


def _tiny_or_large(ctx, path):
    tiny = tiny_path(path)
    return tiny if ctx.db.execute("SELECT 1 FROM files WHERE path = ?", (tiny,)).fetchone() else path


def _class_photo_entry(ctx, photo):
    owner = _person(ctx, photo["owner_id"])
    count = ctx.db.execute("SELECT COUNT(*) FROM photo_comments WHERE photo_id = ?", (photo["id"],)).fetchone()[0]
    return {"pid": str(photo["id"]), "aid": str(photo["album_id"]), "uid": str(photo["owner_id"]),
            "caption": photo["caption"] or "", "time": photo["created"], "source": "班级相册",
            "url_tiny": _picture_url(ctx, _tiny_or_large(ctx, photo["path"])),
            "url_large": _picture_url(ctx, photo["path"]), "url_head": _head_url(ctx, photo["owner_id"]),
            "username": owner["name"] if owner else "", "comment_count": count}


def _person_photo_entry(ctx, photo):
    count = ctx.db.execute("SELECT COUNT(*) FROM photo_comments WHERE photo_id = ?", (photo["id"],)).fetchone()[0]
    return {"pid": photo["id"], "aid": photo["album_id"], "uid": photo["owner_id"], "caption": photo["caption"] or "",
            "time": photo["created"], "url_tiny": _picture_url(ctx, _tiny_or_large(ctx, photo["path"])),
            "url_head": _picture_url(ctx, photo["path"]), "url_large": _picture_url(ctx, photo["path"]),
            "view_count": 0, "comment_count": count, "source": {"href": "", "text": "个人相册"}}


def _visible_album(ctx, user, album_id):
    """The album when the user may see it: one of the user's class, or the user's own."""
    album = ctx.db.execute("SELECT * FROM albums WHERE id = ?", (album_id,)).fetchone()
    if album is None:
        return None
    if album["class_id"] and album["class_id"] == user["class_id"]:
        return album
    return album if album["owner_id"] == user["id"] else None


def _photo_of(ctx, user, photo_id):
    photo = ctx.db.execute("SELECT * FROM photos WHERE id = ?", (photo_id,)).fetchone()
    if photo is None or _visible_album(ctx, user, photo["album_id"]) is None:
        return None
    return photo


# --- terminal commands -------------------------------------------------------------------------------------

def getalbums(ctx, form, files):
    user = ctx.require_user()
    if form.get("type") == "2":
        where, params = ["owner_id = ?", "(class_id IS NULL OR class_id = 0)"], [user["id"]]
    else:
        where, params = ["class_id = ?"], [user["class_id"]]
    rows = newest_page(ctx, "albums", where, params, form, "msgid", PAGE, MOST)
    return ok("获取成功", msglist=[_album_entry(ctx, row) for row in rows])


def getalbumsdetail(ctx, form, files):
    user = ctx.require_user()
    album = _visible_album(ctx, user, int_field(form, "aid"))
    if album is None:
        return refused("相册不存在", msglist=[])
    rows = newest_page(ctx, "photos", ["album_id = ?"], [album["id"]], form, "msgid", PAGE, MOST)
    return ok("获取成功", msglist=[_class_photo_entry(ctx, row) for row in rows])


def _comment_entry(ctx, comment):
    sender = _person(ctx, comment["sender_id"])
    return {"comment_id": str(comment["id"]), "text": comment["content"], "time": comment["created"],
            "username": sender["name"] if sender else "", "nickname": sender["nickname"] if sender else "",
            "userid": str(comment["sender_id"]), "source": "班级相册", "userimage": _head_url(ctx, comment["sender_id"])}


def getalbumcomment(ctx, form, files):
    user = ctx.require_user()
    photo = _photo_of(ctx, user, int_field(form, "photo_id"))
    if photo is None:
        return refused("照片不存在", msglist=[])
    rows = newest_page(ctx, "photo_comments", ["photo_id = ?"], [photo["id"]], form, "msgid", PAGE, MOST)
    return ok("获取成功", msglist=[_comment_entry(ctx, row) for row in rows])


def _add_comment(ctx, user, photo_id, content):
    photo = _photo_of(ctx, user, photo_id)
    if photo is None:
        return refused("照片不存在")
    if not content.strip():
        return refused("评论内容不能为空")
    if len(content) > 140:
        return refused("评论不能超过140字")
    comment = ctx.db.execute("INSERT INTO photo_comments (photo_id, sender_id, content, created) VALUES (?, ?, ?, ?)",
                             (photo["id"], user["id"], content, now_text())).lastrowid
    return ok("评论成功", comment_id=comment)


def addalbumcomment(ctx, form, files):
    user = ctx.require_user()
    return _add_comment(ctx, user, int_field(form, "photo_id"), form.get("content", ""))


def delete_photo(ctx, form, files):
    user = ctx.require_user()
    photo = _photo_of(ctx, user, int_field(form, "photo_id"))
    if photo is None or photo["album_id"] != int_field(form, "album_id"):
        return refused("照片不存在")
    album = ctx.db.execute("SELECT owner_id FROM albums WHERE id = ?", (photo["album_id"],)).fetchone()
    if user["id"] not in (photo["owner_id"], album["owner_id"]):
        return refused("只能删除自己的照片")
    ctx.db.execute("DELETE FROM photo_comments WHERE photo_id = ?", (photo["id"],))
    ctx.db.execute("DELETE FROM photos WHERE id = ?", (photo["id"],))
    return ok("删除成功")


def _looks_like_picture(data):
    return data.startswith(b"\xff\xd8") or data.startswith(b"\x89PNG\r\n\x1a\n")


def send_photo(ctx, form, files):
    user = ctx.require_user()
    album = _visible_album(ctx, user, int_field(form, "album_id") or int_field(form, "aid"))
    if album is None:
        return refused("相册不存在")
    part = files.get("fileupload")
    if part is None or not part.data:
        return refused("请选择要上传的图片")
    if not _looks_like_picture(part.data):
        return refused("图片格式不正确")
    caption = form.get("caption", "")
    if len(caption) > 140:
        return refused("描述不能超过140字")
    photo = ctx.db.execute("INSERT INTO photos (album_id, owner_id, caption, path, created) VALUES (?, ?, ?, ?, ?)",
                           (album["id"], user["id"], caption, "", now_text())).lastrowid
    kind = "image/jpeg" if part.data.startswith(b"\xff\xd8") else "image/png"
    path = f"/classSpace/upload/album/{album['id']}/u{photo}-{random.randrange(1 << 30)}.jpg"
    ctx.state.store_file(ctx.db, path, part.data, kind, user["id"])
    ctx.db.execute("UPDATE photos SET path = ? WHERE id = ?", (path, photo))
    return ok("上传成功", pid=str(photo))


def addclazzalbum(ctx, form, files):
    """A new album of the user's class."""
    user = ctx.require_user()
    name = form.get("album_name", "").strip()
    if not name:
        return refused("相册名不能为空")
    album = ctx.db.execute("INSERT INTO albums (class_id, owner_id, name, created) VALUES (?, ?, ?, ?)",
                           (user["class_id"], user["id"], name, now_text())).lastrowid
    return ok("创建成功", aid=album)


COMMANDS = {"addclazzalbum": addclazzalbum, "getalbums": getalbums, "getalbumsdetail": getalbumsdetail, "getalbumcomment": getalbumcomment,
            "addalbumcomment": addalbumcomment, "delete_photo": delete_photo, "send_photo": send_photo}


# --- signed community calls ----------------------------------------------------------------------------------

def photo_get(ctx, form, files):
    user = ctx.require_user()
    album = _visible_album(ctx, user, int_field(form, "aid"))
    if album is None:
        return []
    page = max(1, int_field(form, "page", 1))
    rows = ctx.db.execute("SELECT * FROM photos WHERE album_id = ? ORDER BY id DESC LIMIT ? OFFSET ?",
                          (album["id"], PAGE, (page - 1) * PAGE)).fetchall()
    return [_person_photo_entry(ctx, row) for row in rows]


# The signature covers the signed-in user's id, which the call does not send.
photo_get.sig_base = lambda form, user: (f"uid={user['id'] if user else ''}v=1.0aid={form.get('aid', '')}pids"
                                         f"page={form.get('page', '')}access-token={form.get('access_token', '')}")
photo_get.sig_needs_user = True


def photo_addalbum(ctx, form, files):
    user = ctx.require_user()
    name = form.get("name", "").strip()
    if not name:
        return refused("相册名不能为空")
    album = ctx.db.execute("INSERT INTO albums (class_id, owner_id, name, created) VALUES (NULL, ?, ?, ?)",
                           (user["id"], name, now_text())).lastrowid
    ctx.db.execute("INSERT INTO album_descriptions VALUES (?, ?)", (album, form.get("description", "")))
    return ok("创建成功", aid=album)


photo_addalbum.sig_base = lambda form: (f"v=1.0access-token={form.get('access_token', '')}"
                                        f"description={form.get('description', '')}name={form.get('name', '')}")


def _community_user(ctx, user_id):
    row = ctx.state.user(ctx.db, user_id)
    return getLoggedInUser(Context(ctx.state, ctx.db, row, ctx.request), {}, {}) if row else None


def photo_getComments(ctx, form, files):
    user = ctx.require_user()
    photo = _photo_of(ctx, user, int_field(form, "photo_id"))
    if photo is None:
        return []
    rows = ctx.db.execute("SELECT * FROM photo_comments WHERE photo_id = ? ORDER BY id DESC", (photo["id"],))
    entries = []
    for row in rows.fetchall():
        author = _community_user(ctx, row["sender_id"])
        if author:
            entries.append({"comment_id": row["id"], "time": row["created"], "user": author,
                            "text": row["content"], "source": "班级相册"})
    return entries


photo_getComments.sig_base = lambda form: (f"v=1.0access-token={form.get('access_token', '')}"
                                           f"photo_id{form.get('photo_id', '')}uid={form.get('uid', '')}")


def photo_addComment(ctx, form, files):
    user = ctx.require_user()
    return _add_comment(ctx, user, int_field(form, "photo_id"), form.get("content", ""))


photo_addComment.sig_base = lambda form: (f"v=1.0access_token={form.get('access_token', '')}"
                                          f"photo_id{form.get('photo_id', '')}uid={form.get('uid', '')}"
                                          f"content={form.get('content', '')}")

API = {"photo.get": photo_get, "photo.addalbum": photo_addalbum, "photo.getComments": photo_getComments,
       "photo.addComment": photo_addComment}
