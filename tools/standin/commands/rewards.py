"""Daily sign-in, tasks and data-traffic rewards: sign-ins kept per user and day, task progress, the gift box and
the exchange history; and the positions server's handset positions (served on the content server's port)."""
import datetime

import crypto
from commands import int_field, ok, push, refused
from httpbase import Reply
from state import PARENTS, TEACHER

SCHEMA = """
CREATE TABLE IF NOT EXISTS tasks (
  id INTEGER PRIMARY KEY, name TEXT, award_num INTEGER, total_actions INTEGER, begin_date TEXT, end_date TEXT);
CREATE TABLE IF NOT EXISTS task_progress (
  task_id INTEGER NOT NULL, user_id INTEGER NOT NULL, done INTEGER DEFAULT 0, PRIMARY KEY (task_id, user_id));
-- The actions a task is made of, each to be done `times` times; a user's count per action.
CREATE TABLE IF NOT EXISTS task_actions (
  id INTEGER PRIMARY KEY, task_id INTEGER NOT NULL, code TEXT NOT NULL, name TEXT NOT NULL, times INTEGER NOT NULL);
CREATE TABLE IF NOT EXISTS action_progress (
  action_id INTEGER NOT NULL, user_id INTEGER NOT NULL, done INTEGER DEFAULT 0, PRIMARY KEY (action_id, user_id));
CREATE TABLE IF NOT EXISTS sign_ins (
  user_id INTEGER NOT NULL, day TEXT NOT NULL, mood TEXT, content TEXT, signed_at TEXT,
  PRIMARY KEY (user_id, day));
CREATE TABLE IF NOT EXISTS exchanges (
  id INTEGER PRIMARY KEY, user_id INTEGER NOT NULL, award_name TEXT, data_usage INTEGER, award_type TEXT,
  exchanged_at TEXT);
CREATE TABLE IF NOT EXISTS traffic_awards (id INTEGER PRIMARY KEY, describe TEXT, data INTEGER, award_type TEXT);
-- Handset positions of the parents' children, newest last; the newest one of a child is its current position.
CREATE TABLE IF NOT EXISTS positions (
  id INTEGER PRIMARY KEY, parent_id INTEGER NOT NULL, child_id INTEGER NOT NULL, child_name TEXT NOT NULL,
  child_dn TEXT NOT NULL, latitude TEXT, longtitude TEXT, reported_at TEXT NOT NULL);
"""

# name, reward in MB, actions: (code, name, times)
SEED = [
    ("每日签到满7天", 30, [("Sign", "签到", 7)]),
    ("发表3条班级动态", 50, [("Share", "Share", 3)]),
    ("分享1个网盘文件", 20, [("Disk", "分享网盘文件", 1)]),
]
AWARDS = [("30M流量", 30, "2"), ("50M流量", 50, "2"), ("100M流量", 100, "2")]
SIGN_TASK = 1


def seed(db, state):
    today = datetime.date.today()
    for index, (name, award, actions) in enumerate(SEED):
        total = sum(times for _, _, times in actions)
        cursor = db.execute("INSERT INTO tasks (name, award_num, total_actions, begin_date, end_date)"
                            " VALUES (?, ?, ?, ?, ?)",
                            (name, award, total, (today - datetime.timedelta(days=index)).isoformat(),
                             (today + datetime.timedelta(days=30)).isoformat()))
        for code, action, times in actions:
            db.execute("INSERT INTO task_actions (task_id, code, name, times) VALUES (?, ?, ?, ?)",
                       (cursor.lastrowid, code, action, times))
    for describe, data, award_type in AWARDS:
        db.execute("INSERT INTO traffic_awards (describe, data, award_type) VALUES (?, ?, ?)",
                   (describe, data, award_type))
    # The teacher has finished two tasks (70 MB) and exchanged 30 MB of it, so the gift box and the exchange
    # history have something to show; there is no exchange command.
    for task_id in (2, 3):
        for action in db.execute("SELECT id, times FROM task_actions WHERE task_id = ?", (task_id,)).fetchall():
            db.execute("INSERT INTO action_progress (action_id, user_id, done) VALUES (?, ?, ?)",
                       (action["id"], TEACHER["id"], action["times"]))
        total = db.execute("SELECT total_actions FROM tasks WHERE id = ?", (task_id,)).fetchone()[0]
        db.execute("INSERT INTO task_progress (task_id, user_id, done) VALUES (?, ?, ?)",
                   (task_id, TEACHER["id"], total))
    for days_ago, megabytes in ((9, 10), (2, 20)):
        moment = datetime.datetime.combine(today - datetime.timedelta(days=days_ago), datetime.time(9, 30 + days_ago))
        db.execute("INSERT INTO exchanges (user_id, award_name, data_usage, award_type, exchanged_at)"
                   " VALUES (?, ?, ?, ?, ?)", (TEACHER["id"], f"{megabytes}M流量", megabytes, "2",
                                               moment.strftime("%Y-%m-%d %H:%M:%S")))
    for index, parent in enumerate(PARENTS):
        for step in range(3):
            db.execute("INSERT INTO positions (parent_id, child_id, child_name, child_dn, latitude, longtitude,"
                       " reported_at) VALUES (?, ?, ?, ?, ?, ?, ?)",
                       (parent["id"], 9001 + index, parent["child_name"], f"1390000{9001 + index}",
                        f"{30.2741 + 0.001 * step + 0.01 * index:.4f}", f"{120.1551 + 0.001 * step:.4f}",
                        f"{today.isoformat()} {8 + step:02d}:00:00"))


def _today():
    return datetime.date.today().isoformat()


def _task_entry(ctx, row):
    return {
        "taskid": str(row["id"]), "taskName": row["name"], "awardNum": row["award_num"], "awardType": "1",
        "awardName": f"{row['award_num']}M流量", "finish": 1 if row["done"] >= row["total_actions"] else 0,
        "describe": ctx.state.url("content", f"/cms/page/task{row['id']}.html"), "taskcode": f"T{row['id']}",
        "taskorder": str(row["id"]), "totalActionNum": row["total_actions"], "finishActionNum": row["done"],
        "isAccepted": 1, "isExchanged": 0, "isGetOints": 0, "beginDate": row["begin_date"],
        "endDate": row["end_date"],
    }


def _tasks(ctx, user):
    return ctx.db.execute("SELECT tasks.*, COALESCE(task_progress.done, 0) AS done FROM tasks"
                          " LEFT JOIN task_progress ON task_id = tasks.id AND user_id = ?"
                          " ORDER BY tasks.begin_date DESC, tasks.id", (user["id"],)).fetchall()


def get_user_task_list(ctx, form, files):
    user = ctx.require_user()
    return ok("", msglist=[_task_entry(ctx, r) for r in _tasks(ctx, user)])


def is_task(ctx, form, files):
    user = ctx.require_user()
    return ok("", msglist=[_task_entry(ctx, r) for r in _tasks(ctx, user)][:max(1, int_field(form, "page_size", 30))])


def get_action_list(ctx, form, files):
    user = ctx.require_user()
    task_id = int_field(form, "taskid", 0)
    rows = ctx.db.execute("SELECT task_actions.*, COALESCE(action_progress.done, 0) AS done FROM task_actions"
                          " LEFT JOIN action_progress ON action_id = task_actions.id AND user_id = ?"
                          " WHERE task_id = ? ORDER BY task_actions.id", (user["id"], task_id)).fetchall()
    return ok("", msglist=[{
        "taskCode": r["code"], "finish": 1 if r["done"] >= r["times"] else 0, "taskId": str(task_id),
        "taskOrder": str(r["id"]), "times": r["times"], "actionName": r["name"], "userid": str(user["id"]),
        "finishTimes": min(r["done"], r["times"]),
    } for r in rows])


def _count_action(db, user_id, task_id):
    """One more time done of the task's first action, and the task's progress with it."""
    action = db.execute("SELECT id, times FROM task_actions WHERE task_id = ? ORDER BY id LIMIT 1",
                        (task_id,)).fetchone()
    if action is None:
        return
    db.execute("INSERT INTO action_progress (action_id, user_id, done) VALUES (?, ?, 1)"
               " ON CONFLICT (action_id, user_id) DO UPDATE SET done = MIN(done + 1, ?)",
               (action["id"], user_id, action["times"]))
    done = db.execute("SELECT COALESCE(SUM(MIN(done, times)), 0) FROM action_progress"
                      " JOIN task_actions ON task_actions.id = action_id WHERE task_id = ? AND user_id = ?",
                      (task_id, user_id)).fetchone()[0]
    db.execute("INSERT INTO task_progress (task_id, user_id, done) VALUES (?, ?, ?)"
               " ON CONFLICT (task_id, user_id) DO UPDATE SET done = excluded.done", (task_id, user_id, done))


def _task_done(db, user_id, task_id):
    row = db.execute("SELECT done FROM task_progress WHERE task_id = ? AND user_id = ?", (task_id, user_id)).fetchone()
    return row["done"] if row else 0


def _push_task_progress(ctx, user_id, task_id, before):
    """The user hears of a task that moved: finished (1003), or further on in the task list (1004)."""
    task = ctx.db.execute("SELECT name, total_actions FROM tasks WHERE id = ?", (task_id,)).fetchone()
    done = _task_done(ctx.db, user_id, task_id)
    if task is None or done == before:
        return
    if done >= task["total_actions"]:
        push.to_users(ctx, [user_id], 1003, "任务完成", id=push.NOTICE_ID, note=f"恭喜您完成了任务“{task['name']}”",
                      extension1=task_id)
    else:
        push.to_users(ctx, [user_id], 1004, "您的任务有新进展", id=push.NOTICE_ID,
                      note=f"{task['name']}：{done}/{task['total_actions']}", extension1=task_id)


def sign_submit(ctx, form, files):
    user = ctx.require_user()
    if ctx.db.execute("SELECT 1 FROM sign_ins WHERE user_id = ? AND day = ?", (user["id"], _today())).fetchone():
        return refused("今日已签到")
    ctx.db.execute("INSERT INTO sign_ins (user_id, day, mood, content, signed_at) VALUES (?, ?, ?, ?, ?)",
                   (user["id"], _today(), form.get("mood", ""), form.get("content", ""),
                    datetime.datetime.now().strftime("%Y-%m-%d %H:%M:%S")))
    before = _task_done(ctx.db, user["id"], SIGN_TASK)
    _count_action(ctx.db, user["id"], SIGN_TASK)
    _push_task_progress(ctx, user["id"], SIGN_TASK, before)
    return ok("签到成功")


def is_sign(ctx, form, files):
    user = ctx.require_user()
    signed = ctx.db.execute("SELECT 1 FROM sign_ins WHERE user_id = ? AND day = ?",
                            (user["id"], _today())).fetchone()
    return {"result": 1 if signed else 0, "desc": "今日已签到" if signed else "今日未签到"}


def get_sign_date(ctx, form, files):
    user = ctx.require_user()
    year, month = int_field(form, "year", 0), int_field(form, "month", 0)
    if not 1 <= month <= 12 or year <= 0:
        return ok("", msglist=[])
    rows = ctx.db.execute("SELECT day FROM sign_ins WHERE user_id = ? AND day LIKE ? ORDER BY day",
                          (user["id"], f"{year:04d}-{month:02d}-%")).fetchall()
    return ok("", msglist=[r["day"] for r in rows])


def _traffic(db, user_id):
    """Megabytes earned by finished tasks, and used by exchanges."""
    earned = db.execute("SELECT COALESCE(SUM(award_num), 0) FROM tasks JOIN task_progress ON task_id = tasks.id"
                        " WHERE user_id = ? AND done >= total_actions", (user_id,)).fetchone()[0]
    used = db.execute("SELECT COALESCE(SUM(data_usage), 0) FROM exchanges WHERE user_id = ?",
                      (user_id,)).fetchone()[0]
    return earned, used


def get_gift_box(ctx, form, files):
    user = ctx.require_user()
    earned, used = _traffic(ctx.db, user["id"])
    return ok("", data_remaining=str(earned - used), data_usage=str(used), data=str(earned))


def get_exchange_list(ctx, form, files):
    user = ctx.require_user()
    size = max(1, min(int_field(form, "page_size", 20) or 20, 100))
    rows = ctx.db.execute("SELECT * FROM exchanges WHERE user_id = ? ORDER BY id DESC LIMIT ?",
                          (user["id"], size)).fetchall()
    return ok("", msglist=[{
        "award_name": r["award_name"], "id": str(r["id"]), "data_usage": str(r["data_usage"]),
        "exchange_time": r["exchanged_at"][11:], "award_type": r["award_type"], "exchange_date": r["exchanged_at"][:10],
    } for r in rows])


def get_data_config_list(ctx, form, files):
    ctx.require_user()
    rows = ctx.db.execute("SELECT * FROM traffic_awards ORDER BY id").fetchall()
    return ok("", msglist=[{"id": str(r["id"]), "describe": r["describe"], "data": str(r["data"]),
                            "award_type": r["award_type"]} for r in rows])


# The positions server's key: five letters, zero-filled to the eight bytes of a DES key.
POSITIONS_KEY = b"vzpos\0\0\0"


def _position_user(form):
    """The user id the query's `sig` carries (DES of the id, filled with spaces), or None."""
    try:
        return int(crypto.des_ecb_decrypt(bytes.fromhex(form.get("sig", "")), POSITIONS_KEY).decode("utf-8").strip())
    except ValueError:
        return None


def _positions(ctx, form, history):
    parent_id = _position_user(form)
    if parent_id is None:
        return Reply.json({"result": 0, "desc": "签名错误"}, 403)
    rows = ctx.db.execute("SELECT * FROM positions WHERE parent_id = ? ORDER BY child_id, id", (parent_id,)).fetchall()
    if not history:
        newest = {}
        for row in rows:
            newest[row["child_id"]] = row
        rows = list(newest.values())
    return [{"child_dn": r["child_dn"], "child_name": r["child_name"], "latitude": r["latitude"],
             "createDate": r["reported_at"], "child_id": r["child_id"], "longtitude": r["longtitude"],
             "reportDate": r["reported_at"]} for r in rows]


def getpositions(ctx, form, files):
    return _positions(ctx, form, history=False)


def getchildpositions(ctx, form, files):
    return _positions(ctx, form, history=True)


CONTENT = {
    "/api/getpositions": getpositions,
    "/api/getchildpositions": getchildpositions,
}

COMMANDS = {
    "get_user_task_list": get_user_task_list,
    "is_task": is_task,
    "get_action_list": get_action_list,
    "sign_submit": sign_submit,
    "is_sign": is_sign,
    "get_sign_date": get_sign_date,
    "get_gift_box": get_gift_box,
    "get_exchange_list": get_exchange_list,
    "get_data_config_list": get_data_config_list,
}
