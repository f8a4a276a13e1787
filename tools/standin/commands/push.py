"""Pushed notices: the channel ids the app uploads, and the payloads the service pushes to them.

Other modules push with one call, `push.to_users(ctx, user_ids, code, alert, ...)`
(or `push.to_class(ctx, class_id, ...)`); the payload is kept for every
channel of those users and goes out through pushserver.py. `python3
tools/standin/push.py` pushes by hand.
"""
import json

from commands import ok
from state import now_text

SCHEMA = """
CREATE TABLE IF NOT EXISTS push_channels (channel_id TEXT PRIMARY KEY, user_id INTEGER NOT NULL, tag TEXT,
                                          device_type TEXT, updated TEXT);
CREATE TABLE IF NOT EXISTS push_payloads (seq INTEGER PRIMARY KEY AUTOINCREMENT, channel_id TEXT NOT NULL,
                                          user_id INTEGER, payload TEXT NOT NULL, created TEXT);
CREATE INDEX IF NOT EXISTS push_payloads_channel ON push_payloads (channel_id, seq);
"""


# The app counts a notice of 1001-1004 or 1011 unread while its id is below the
# newest id of its kind that getmaxid reported when the tab bar loaded. A
# notice about a new item would carry an id at or above that number and never
# count, so the service's own notices carry the id 0 (as the app's own polls
# store) and name their item in extension1.
NOTICE_ID = "0"


def payload(code, alert, id="", note="", extension1="", extension2=""):
    """A notice as the app reads it: aps/alert, code, id, note, extension1, extension2."""
    return {"aps": {"alert": alert, "sound": "default"}, "code": str(code), "id": str(id), "note": note,
            "extension1": str(extension1), "extension2": str(extension2)}


def register_channel(db, user_id, channel_id, tag="", device_type=""):
    """Keeps the channel as the user's (a channel moves to whoever signed in on it last)."""
    if not channel_id:
        return
    db.execute("INSERT INTO push_channels (channel_id, user_id, tag, device_type, updated) VALUES (?, ?, ?, ?, ?)"
               " ON CONFLICT(channel_id) DO UPDATE SET user_id = excluded.user_id, tag = excluded.tag,"
               " device_type = excluded.device_type, updated = excluded.updated",
               (channel_id, user_id, tag, device_type, now_text()))


def push_payload(db, user_ids, body):
    """Keeps `body` for every channel of the users; the number of channels it goes to."""
    text = json.dumps(body, ensure_ascii=False)
    count = 0
    for user_id in sorted(set(int(u) for u in user_ids)):
        for row in db.execute("SELECT channel_id FROM push_channels WHERE user_id = ?", (user_id,)).fetchall():
            db.execute("INSERT INTO push_payloads (channel_id, user_id, payload, created) VALUES (?, ?, ?, ?)",
                       (row["channel_id"], user_id, text, now_text()))
            count += 1
    return count


def to_users(ctx, user_ids, code, alert, id="", note="", extension1="", extension2=""):
    """The one call other modules make: pushes a notice to the users, sent once the request commits."""
    count = push_payload(ctx.db, user_ids, payload(code, alert, id, note, extension1, extension2))
    ctx.changed("push", user_ids)
    return count


def to_class(ctx, class_id, code, alert, id="", note="", extension1="", extension2="", but=None):
    """The same to everyone of a class (but the user `but`, who made the change)."""
    users = [row["id"] for row in ctx.db.execute("SELECT id FROM users WHERE class_id = ?", (class_id,))
             if row["id"] != but]
    return to_users(ctx, users, code, alert, id, note, extension1, extension2)


def news(db, user_ids, alert, article_ids=()):
    """Pushed news: a row of the push history (iclass_push_history) and a 1011 notice naming it; its id.
    Without articles, the newest one is pushed."""
    ids = [int(i) for i in article_ids] or [row["id"] for row in db.execute(
        "SELECT id FROM news_articles ORDER BY id DESC LIMIT 1")]
    cursor = db.execute("INSERT INTO push_notices (msgtype, create_date, article_ids) VALUES (?, ?, ?)",
                        ("1", now_text(), ",".join(str(i) for i in ids)))
    push_payload(db, user_ids, payload(1011, alert, NOTICE_ID, extension1=cursor.lastrowid))
    return cursor.lastrowid


def baidu_push_adddevicestotag(ctx, form, files):
    user = ctx.require_user()
    channel = form.get("channelid", "").strip()
    ctx.db.execute("UPDATE users SET channel_id = ? WHERE id = ?", (channel, user["id"]))
    register_channel(ctx.db, user["id"], channel, form.get("tag", ""), form.get("devicetype", ""))
    return ok("绑定成功")


COMMANDS = {"baidu_push_adddevicestotag": baidu_push_adddevicestotag}
