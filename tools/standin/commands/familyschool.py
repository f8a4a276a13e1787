"""Family-school messages: boxes by month, sending, favourites, delivery reports, family numbers."""
import datetime

from commands import int_field, newest_page, ok, refused
from commands.chat import add_favorite
from state import CLASS, PARENTS, TEACHER, now_text

SCHEMA = """
CREATE TABLE IF NOT EXISTS fs_messages (
  id INTEGER PRIMARY KEY, sender_id INTEGER NOT NULL,
  query_type TEXT NOT NULL,          -- "1" office (from the school), "2" interaction (between parents and teachers)
  msg_type TEXT NOT NULL, content TEXT NOT NULL, send_time TEXT NOT NULL, student_name TEXT DEFAULT '');
CREATE TABLE IF NOT EXISTS fs_recipients (
  message_id INTEGER NOT NULL, user_id INTEGER NOT NULL, status TEXT DEFAULT '已送达', read INTEGER DEFAULT 0,
  PRIMARY KEY (message_id, user_id));
-- A favourite message is a row of the one favourites list (chat_favorites, which
-- "iclass_favorite_list" shows as 我的收藏); this says which message it keeps.
DROP TABLE IF EXISTS fs_favorites;
CREATE TABLE IF NOT EXISTS fs_favorite_messages (
  favorite_id INTEGER PRIMARY KEY, user_id INTEGER NOT NULL, message_id INTEGER NOT NULL);
CREATE TABLE IF NOT EXISTS family_numbers (
  user_id INTEGER NOT NULL, position INTEGER NOT NULL, name TEXT, tel TEXT, PRIMARY KEY (user_id, position));
"""

SEED_MESSAGES = [
    (TEACHER["id"], "1", "2", "各位家长：本周五下午三点召开家长会，请准时到校参加。", -60 * 24 * 3, None),
    (TEACHER["id"], "1", "3", "今日作业：语文课本第35页生字抄写两遍，数学练习册第12页。", -60 * 24, None),
    (TEACHER["id"], "1", "4", "期中考试成绩已出，孩子表现不错，请家长在家多鼓励。", -60 * 5, None),
    (PARENTS[0]["id"], "2", "8", "王老师您好，李明今天有点发烧，请假一天，谢谢！", -60 * 2, [TEACHER["id"]]),
    (TEACHER["id"], "2", "2", "收到，祝李明早日康复。", -60 * 1, [PARENTS[0]["id"]]),
]


def seed(db, state):
    parents = [p["id"] for p in PARENTS]
    for sender, query_type, msg_type, content, minutes, to in SEED_MESSAGES:
        cursor = db.execute("INSERT INTO fs_messages (sender_id, query_type, msg_type, content, send_time)"
                            " VALUES (?, ?, ?, ?, ?)", (sender, query_type, msg_type, content, now_text(minutes)))
        for receiver in to or parents:
            db.execute("INSERT INTO fs_recipients (message_id, user_id) VALUES (?, ?)", (cursor.lastrowid, receiver))
    for parent in PARENTS:
        db.execute("INSERT INTO family_numbers VALUES (?, 1, ?, ?)", (parent["id"], parent["name"], parent["tel"]))


def _month_bounds(month):
    """The first day of the month "yyyyMM" and of the next, as time texts; None when it does not read."""
    try:
        first = datetime.datetime.strptime(month, "%Y%m")
    except ValueError:
        return None
    following = (first.replace(day=28) + datetime.timedelta(days=4)).replace(day=1)
    return first.strftime("%Y-%m-%d %H:%M:%S"), following.strftime("%Y-%m-%d %H:%M:%S")


def _entry(db, row, viewer_id):
    receivers = db.execute("SELECT users.id, users.name FROM fs_recipients JOIN users ON users.id = user_id"
                           " WHERE message_id = ? ORDER BY users.id", (row["id"],)).fetchall()
    sender = db.execute("SELECT name FROM users WHERE id = ?", (row["sender_id"],)).fetchone()
    return {"msg_id": str(row["id"]), "content": row["content"], "timestamp": row["send_time"],
            "sendername": sender["name"] if sender else "", "sendUserId": str(row["sender_id"]),
            "senderid": str(row["sender_id"]), "msg_type": row["msg_type"], "student_id": "0",
            "receiver": ",".join(r["name"] for r in receivers), "cnt": str(len(receivers)),
            "receviceid": ",".join(str(r["id"]) for r in receivers) if row["sender_id"] == viewer_id
            else str(viewer_id),
            "weburl": None}


def _box(ctx, form, sent):
    user = ctx.require_user()
    bounds = _month_bounds(form.get("month", ""))
    if bounds is None:
        return {"result": "0", "desc": "月份格式不正确", "msglist": []}
    where = ["send_time >= ?", "send_time < ?"]
    params = list(bounds)
    if sent:
        where.append("sender_id = ?")
    else:
        where.append("id IN (SELECT message_id FROM fs_recipients WHERE user_id = ?)")
    params.append(user["id"])
    if form.get("query_type") in ("1", "2"):
        where.append("query_type = ?")
        params.append(form["query_type"])
    if form.get("keystring"):
        where.append("instr(content, ?) > 0")
        params.append(form["keystring"])
    rows = newest_page(ctx, "fs_messages", where, params, form, "msgid", 20, 100)
    if not sent and rows:
        ctx.db.executemany("UPDATE fs_recipients SET read = 1 WHERE message_id = ? AND user_id = ?",
                           [(r["id"], user["id"]) for r in rows])
    return {"result": "1", "desc": "", "msglist": [_entry(ctx.db, r, user["id"]) for r in rows]}


def send_box(ctx, form, files):
    return _box(ctx, form, sent=True)


def receive_box(ctx, form, files):
    return _box(ctx, form, sent=False)


def sendmsg(ctx, form, files):
    user = ctx.require_user()
    content = form.get("messagecontent", "")
    if not content.strip():
        return refused("消息内容不能为空")
    receivers = []
    for part in form.get("recivid", "").split(","):
        part = part.strip()
        if part.isdigit() and ctx.state.user(ctx.db, part) is not None and int(part) not in receivers:
            receivers.append(int(part))
    if not receivers:
        return refused("请选择接收人")
    # The message type names the box: "1" office, any other (a parent's "8",
    # a quick reply's "7") the interaction between parents and teachers.
    msg_type = form.get("msgtype") or "2"
    query_type = "1" if msg_type == "1" else "2"
    cursor = ctx.db.execute("INSERT INTO fs_messages (sender_id, query_type, msg_type, content, send_time)"
                            " VALUES (?, ?, ?, ?, ?)",
                            (user["id"], query_type, msg_type, content, now_text()))
    ctx.db.executemany("INSERT INTO fs_recipients (message_id, user_id) VALUES (?, ?)",
                       [(cursor.lastrowid, r) for r in receivers])
    return ok("发送成功", msg_id=str(cursor.lastrowid))


def _favorite_of(db, user_id, message_id):
    """The favourite that keeps this message for this user, or None (also when it was removed from the list)."""
    row = db.execute("SELECT favorite_id FROM fs_favorite_messages"
                     " JOIN chat_favorites ON chat_favorites.id = favorite_id"
                     " WHERE fs_favorite_messages.user_id = ? AND message_id = ?", (user_id, message_id)).fetchone()
    return row["favorite_id"] if row else None


def fav_msg(ctx, form, files):
    user = ctx.require_user()
    message = ctx.db.execute("SELECT * FROM fs_messages WHERE id = ?", (int_field(form, "msg_id", -1),)).fetchone()
    if message is None:
        return refused("消息不存在")
    if _favorite_of(ctx.db, user["id"], message["id"]) is not None:
        return refused("该信息已收藏")
    ctx.db.execute("DELETE FROM fs_favorite_messages WHERE user_id = ? AND message_id = ?", (user["id"], message["id"]))
    favorite = add_favorite(ctx.db, user["id"], message["content"], str(message["sender_id"]))
    ctx.db.execute("INSERT INTO fs_favorite_messages VALUES (?, ?, ?)", (favorite, user["id"], message["id"]))
    return ok("收藏成功")


def cancelfav_msg(ctx, form, files):
    user = ctx.require_user()
    message = int_field(form, "msg_id", -1)
    favorite = _favorite_of(ctx.db, user["id"], message)
    ctx.db.execute("DELETE FROM fs_favorite_messages WHERE user_id = ? AND message_id = ?", (user["id"], message))
    if favorite is None:
        return refused("该信息未收藏")
    ctx.db.execute("DELETE FROM chat_favorites WHERE id = ?", (favorite,))
    return ok("已取消收藏")


def send_box_report(ctx, form, files):
    user = ctx.require_user()
    message = ctx.db.execute("SELECT * FROM fs_messages WHERE id = ? AND sender_id = ?",
                             (int_field(form, "msg_id", -1), user["id"])).fetchone()
    if message is None:
        return {"result": 0, "desc": "消息不存在", "list": []}
    rows = ctx.db.execute("SELECT users.name, fs_recipients.* FROM fs_recipients JOIN users ON users.id = user_id"
                          " WHERE message_id = ? ORDER BY users.id", (message["id"],)).fetchall()
    return {"result": 1, "desc": "", "list": [
        {"content": message["content"], "timestamp": message["send_time"],
         "status": "已读" if r["read"] else r["status"], "cnt": "1", "msg_id": str(message["id"]),
         "receiver": r["name"]} for r in rows]}


def getnoticenum(ctx, form, files):
    user = ctx.require_user()
    unread = ctx.db.execute("SELECT COUNT(*) FROM fs_recipients WHERE user_id = ? AND read = 0",
                            (user["id"],)).fetchone()[0]
    return ok("", num=str(unread))


def query_familiarity_number(ctx, form, files):
    user = ctx.require_user()
    rows = ctx.db.execute("SELECT * FROM family_numbers WHERE user_id = ? ORDER BY position", (user["id"],))
    return ok("", qqlist=[{"dn": r["tel"], "isYd": "1", "number": str(r["position"]), "relation": r["name"]}
                          for r in rows])


def editteacherfamiliaritynumber(ctx, form, files):
    user = ctx.require_user()
    position = int_field(form, "position", -1)
    if not 1 <= position <= 5:
        return refused("号码位置不正确")
    if form.get("type") == "1":
        ctx.db.execute("DELETE FROM family_numbers WHERE user_id = ? AND position = ?", (user["id"], position))
        return ok("删除成功")
    tel = form.get("tel", "").strip()
    if not (tel.isdigit() and 5 <= len(tel) <= 15):
        return refused("号码不正确")
    ctx.db.execute("INSERT OR REPLACE INTO family_numbers VALUES (?, ?, ?, ?)",
                   (user["id"], position, form.get("name", ""), tel))
    return ok("保存成功")


def getgroupinfo(ctx, form, files):
    user = ctx.require_user()
    if user["type"] == 1:
        # A teacher writes to the parents of the class, or to the school's teachers.
        kind = 1 if form.get("type") == "1" else 3
        groups = [(CLASS["id"], CLASS["name"] + ("老师" if kind == 1 else "家长"), kind)]
    else:
        groups = [(CLASS["id"], CLASS["name"] + "老师", 1)]
    group_list = []
    for group_id, name, kind in groups:
        members = ctx.db.execute("SELECT * FROM users WHERE class_id = ? AND type = ? AND id != ? ORDER BY id",
                                 (group_id, kind, user["id"])).fetchall()
        group_list.append({"group_id": str(group_id), "group_name": name, "group_members_count": str(len(members)),
                           "group_members": [{"id": str(m["id"]), "name": m["name"], "province_add": "",
                                              "tel": m["tel"], "order_status": "0", "order_des": ""}
                                             for m in members]})
    return ok("", groupList=group_list)


COMMANDS = {
    "send_box": send_box,
    "receive_box": receive_box,
    "sendmsg": sendmsg,
    "fav_msg": fav_msg,
    "cancelfav_msg": cancelfav_msg,
    "send_box_report": send_box_report,
    "getnoticenum": getnoticenum,
    "query_familiarity_number": query_familiarity_number,
    "editteacherfamiliaritynumber": editteacherfamiliaritynumber,
    "getgroupinfo": getgroupinfo,
}
