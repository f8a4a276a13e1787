"""Tasks and data-traffic rewards."""
import datetime

from commands import ok, refused

SCHEMA = """
CREATE TABLE IF NOT EXISTS tasks (
  id INTEGER PRIMARY KEY, name TEXT, award_num INTEGER, total_actions INTEGER, begin_date TEXT, end_date TEXT);
CREATE TABLE IF NOT EXISTS task_progress (
  task_id INTEGER NOT NULL, user_id INTEGER NOT NULL, done INTEGER DEFAULT 0, PRIMARY KEY (task_id, user_id));
CREATE TABLE IF NOT EXISTS sign_ins (
  user_id INTEGER NOT NULL, day TEXT NOT NULL, mood TEXT, content TEXT, sendorigin TEXT, PRIMARY KEY (user_id, day));
"""

SEED = [("每日签到满7天", 30, 7), ("发表3条班级动态", 50, 3), ("分享1个网盘文件", 20, 1)]


def seed(db, state):
    today = datetime.date.today()
    for index, (name, award, total) in enumerate(SEED):
        db.execute("INSERT INTO tasks (name, award_num, total_actions, begin_date, end_date) VALUES (?, ?, ?, ?, ?)",
                   (name, award, total, (today - datetime.timedelta(days=index)).isoformat(),
                    (today + datetime.timedelta(days=30)).isoformat()))


def get_user_task_list(ctx, form, files):
    user = ctx.require_user()
    rows = ctx.db.execute("SELECT tasks.*, COALESCE(task_progress.done, 0) AS done FROM tasks"
                          " LEFT JOIN task_progress ON task_id = tasks.id AND user_id = ?"
                          " ORDER BY tasks.begin_date DESC, tasks.id", (user["id"],)).fetchall()
    return ok("", msglist=[{
        "taskid": str(r["id"]), "taskName": r["name"], "awardNum": r["award_num"], "awardType": "1",
        "awardName": f"{r['award_num']}M流量", "finish": 1 if r["done"] >= r["total_actions"] else 0,
        "describe": ctx.state.url("content", f"/cms/page/task{r['id']}.html"), "taskcode": f"T{r['id']}",
        "taskorder": str(r["id"]), "totalActionNum": r["total_actions"], "finishActionNum": r["done"],
        "isAccepted": 1, "isExchanged": 0, "isGetOints": 0, "beginDate": r["begin_date"], "endDate": r["end_date"],
    } for r in rows])


def _today():
    return datetime.date.today().isoformat()


def get_sign_date(ctx, form, files):
    user = ctx.require_user()
    try:
        year, month = int(form.get("year", "")), int(form.get("month", ""))
        first = datetime.date(year, month, 1)
    except ValueError:
        return refused("年月不正确")
    prefix = first.strftime("%Y-%m-")
    rows = ctx.db.execute("SELECT day FROM sign_ins WHERE user_id = ? AND substr(day, 1, 8) = ? ORDER BY day",
                          (user["id"], prefix)).fetchall()
    return ok("获取成功", msglist=[r["day"] for r in rows])


def is_sign(ctx, form, files):
    user = ctx.require_user()
    row = ctx.db.execute("SELECT 1 FROM sign_ins WHERE user_id = ? AND day = ?", (user["id"], _today())).fetchone()
    return {"result": 1 if row else 0, "desc": "今日已签到" if row else "今日未签到"}


def sign_submit(ctx, form, files):
    user = ctx.require_user()
    cursor = ctx.db.execute("INSERT OR IGNORE INTO sign_ins (user_id, day, mood, content, sendorigin) VALUES (?, ?, ?, ?, ?)",
                            (user["id"], _today(), form.get("mood", ""), form.get("content", ""),
                             form.get("sendorigin", "")))
    if cursor.rowcount == 0:
        return refused("今日已签到")
    return ok("签到成功")


COMMANDS = {"get_user_task_list": get_user_task_list, "get_sign_date": get_sign_date, "is_sign": is_sign,
            "sign_submit": sign_submit}
