"""The app centre: the app list, launch counts and launch tokens (terminal commands), a small
web app on the content server ("/apps/<site>/...": a page with a script, links and a form
whose notes are kept) and the puzzle-games page of the terminal server
("/classSpace/game/index.jsp").

A web app is opened with the user's id and type in its query: a teacher's id as it is
(`usertype` 1), a parent's login name enciphered (AES-128-CBC, Base64; `usertype` 3). The
pages greet the user they were opened for, so a damaged id shows as "未识别的用户".
"""
import base64
import html
import os
import subprocess
import urllib.parse

import pictures
from commands import int_field, ok, refused
from httpbase import Reply
from state import now_text

SCHEMA = """
CREATE TABLE IF NOT EXISTS app_centre (
  id INTEGER PRIMARY KEY, name TEXT NOT NULL, icon TEXT NOT NULL,
  url_role TEXT NOT NULL, url_path TEXT NOT NULL,  -- the app's page, or a native app's download page
  package TEXT NOT NULL,                           -- "html" for a web app
  scheme TEXT NOT NULL DEFAULT '', recommend INTEGER NOT NULL DEFAULT 0, hits INTEGER NOT NULL DEFAULT 0,
  sort_no INTEGER NOT NULL DEFAULT 0, cities TEXT NOT NULL DEFAULT '');
CREATE TABLE IF NOT EXISTS app_tokens (token TEXT PRIMARY KEY, user_id INTEGER NOT NULL, created TEXT NOT NULL);
CREATE TABLE IF NOT EXISTS app_notes (
  id INTEGER PRIMARY KEY, site TEXT NOT NULL, user_name TEXT NOT NULL, note TEXT NOT NULL, created TEXT NOT NULL);
"""

# The key and vector of the parents' enciphered ids (the app's phone-number key).
TEL_AES_KEY = b"ZkVnRbTsYpMdLqWe"
TEL_AES_VECTOR = b"9283746150392817"

# name, url (role, path), package, scheme, recommend, hits
APPS = [
    ("作业助手", ("content", "/apps/homework/index.html"), "html", "", 1, 860),
    ("英语听读", ("content", "/download/app.html"), "com.example.tingdu", "zytingdu://open", 1, 12000),
    ("益智游戏", ("terminal", "/classSpace/game/index.jsp"), "html", "", 1, 56000),
    ("成长档案", ("content", "/apps/growth/index.html"), "html", "", 0, 3200),
    ("阅读打卡", ("content", "/download/app.html?from=appcentre"), "com.example.reading", "zyreading://open", 0, 25000),
    ("课程表", ("content", "/apps/timetable/index.html?term=2026"), "html", "", 0, 0),
    ("家长课堂", ("content", "/apps/school/index.html"), "html", "", 0, 51000),
]

SITES = {
    "homework": ("作业助手", [("today", "今日作业"), ("mistakes", "错题本")]),
    "growth": ("成长档案", [("records", "成长记录"), ("awards", "获奖证书")]),
    "timetable": ("课程表", [("week", "本周课程"), ("exams", "考试安排")]),
    "school": ("家长课堂", [("lessons", "课程列表"), ("talks", "专家讲座")]),
}

PAGES = {
    "today": ["语文：背诵《春晓》", "数学：口算练习第 12 页", "英语：朗读第三单元"],
    "mistakes": ["3 + 8 × 2 = 19", "“晴”字的部首是“日”"],
    "records": ["身高 132 厘米", "学会了游泳 🏊"],
    "awards": ["三好学生", "作文比赛二等奖"],
    "week": ["周一：语文 数学 英语", "周二：数学 科学 美术"],
    "exams": ["期中考试：11 月 12 日"],
    "lessons": ["如何陪孩子写作业", "亲子阅读的方法"],
    "talks": ["周六上午：青春期的沟通"],
}


def seed(db, state):
    for index, (name, (role, path), package, scheme, recommend, hits) in enumerate(APPS):
        icon = f"/cms/upload/appcentre_{index}.png"
        state.store_picture(db, icon, pictures.icon(40 + index))
        db.execute("INSERT INTO app_centre (name, icon, url_role, url_path, package, scheme, recommend, hits, sort_no)"
                   " VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)",
                   (name, icon, role, path, package, scheme, recommend, hits, index + 1))


def getspecialapp(ctx, form, files):
    ctx.require_user()
    rows = ctx.db.execute("SELECT * FROM app_centre ORDER BY sort_no, id").fetchall()
    return ok("", applist=[{
        "appid": str(r["id"]), "appname": r["name"], "appicon": ctx.state.url("content", r["icon"]),
        "appurl": ctx.state.url(r["url_role"], r["url_path"]), "apppackagename": r["package"],
        "urlcheme": r["scheme"], "sortNo": str(r["sort_no"]), "recommend": r["recommend"], "hit": r["hits"],
        "openCity": r["cities"]} for r in rows])


def app_hit(ctx, form, files):
    ctx.require_user()
    changed = ctx.db.execute("UPDATE app_centre SET hits = hits + 1 WHERE id = ?",
                             (int_field(form, "appId", -1),)).rowcount
    return ok("") if changed else refused("应用不存在")


def and_get_token(ctx, form, files):
    user = ctx.require_user()
    # Base64 of random bytes: the token holds "+", "/" and "=" now and then.
    token = base64.b64encode(os.urandom(15)).decode("ascii")
    ctx.db.execute("INSERT INTO app_tokens (token, user_id, created) VALUES (?, ?, ?)", (token, user["id"], now_text()))
    return ok("", token=token)


COMMANDS = {
    "getspecialapp": getspecialapp,
    "app_hit": app_hit,
    "and_get_token": and_get_token,
}


# --- the web app ---------------------------------------------------------------------------

def decipher_id(text):
    """A parent's enciphered id as text, or None when it does not decipher."""
    try:
        data = base64.b64decode(text, validate=True)
        done = subprocess.run(["openssl", "enc", "-d", "-aes-128-cbc", "-K", TEL_AES_KEY.hex(),
                               "-iv", TEL_AES_VECTOR.hex()], input=data, capture_output=True, timeout=10)
    except (ValueError, OSError, subprocess.SubprocessError):
        return None
    if done.returncode != 0:
        return None
    try:
        return done.stdout.decode("utf-8")
    except UnicodeDecodeError:
        return None


def opened_for(ctx, form):
    """The name of the user the page was opened for, or None."""
    user_id, user_type = form.get("userid", ""), form.get("usertype", "")
    row = None
    if user_type == "1":
        row = ctx.state.user(ctx.db, user_id)
    elif user_type == "3":
        login = decipher_id(user_id)
        if login is not None:
            row = ctx.db.execute("SELECT * FROM users WHERE login_name = ?", (login,)).fetchone()
    return row["name"] if row is not None else None


def page(title, body, script=""):
    return Reply.text(
        "<!DOCTYPE html><html><head><meta charset='utf-8'><meta name='viewport' content='width=device-width'>"
        f"<title>{html.escape(title)}</title><style>body{{margin:14px;font:15px sans-serif;color:#222}}"
        "h2{font-size:19px;margin:0 0 10px} a{color:#0a84d6} li{margin:6px 0}"
        "textarea{width:95%;height:48px;font:15px sans-serif} button{font-size:15px;margin-top:6px}</style></head>"
        f"<body>{body}<script>{script}</script></body></html>", content_type="text/html; charset=utf-8")


def web_app(ctx, form, files):
    parts = ctx.request.path.split("/")  # "", "apps", site, page
    site = parts[2] if len(parts) > 2 else ""
    name = parts[3].removesuffix(".html") if len(parts) > 3 else "index"
    if site not in SITES:
        return Reply.not_found()
    title, links = SITES[site]
    keep = urllib.parse.urlencode([(k, form[k]) for k in ("userid", "usertype") if k in form])
    query = html.escape("?" + keep) if keep else ""
    home = f"<p><a id='home' href='index.html{query}'>返回首页</a></p>"
    if name == "index":
        who = opened_for(ctx, form)
        notes = ctx.db.execute("SELECT * FROM app_notes WHERE site = ? ORDER BY id DESC LIMIT 5", (site,)).fetchall()
        items = "".join(f"<li><a id='{key}' href='{key}.html{query}'>{html.escape(text)}</a></li>" for key, text in links)
        kept = "".join(f"<li>{html.escape(n['user_name'])}：{html.escape(n['note'])}</li>" for n in notes)
        body = (f"<h2>{html.escape(title)}</h2><p id='hello' data-who='{html.escape(who or '')}'>…</p>"
                f"<ul>{items}</ul>"
                f"<form method='post' action='submit.html'><input type='hidden' name='userid' "
                f"value='{html.escape(form.get('userid', ''))}'><input type='hidden' name='usertype' "
                f"value='{html.escape(form.get('usertype', ''))}'><textarea name='note' placeholder='写一句留言'>"
                "</textarea><br><button id='send' type='submit'>提交</button></form>"
                f"<h3>最近留言</h3><ul id='notes'>{kept or '<li>还没有留言</li>'}</ul>")
        script = ("var p = document.getElementById('hello'); var who = p.dataset.who;"
                  "p.textContent = who ? '欢迎，' + who + '！' : '未识别的用户';")
        return page(title, body, script)
    if name == "submit":
        who = opened_for(ctx, form) or "访客"
        note = form.get("note", "").strip()
        if note:
            ctx.db.execute("INSERT INTO app_notes (site, user_name, note, created) VALUES (?, ?, ?, ?)",
                           (site, who, note[:200], now_text()))
        return page(title, f"<h2>{'已提交' if note else '留言是空的'}</h2>{home}")
    for key, text in links:
        if key == name:
            rows = "".join(f"<li>{html.escape(line)}</li>" for line in PAGES.get(key, []))
            other = next((k, t) for k, t in links if k != key)
            body = (f"<h2>{html.escape(text)}</h2><ul>{rows}</ul>"
                    f"<p><a id='{other[0]}' href='{other[0]}.html{query}'>{html.escape(other[1])}</a></p>{home}")
            return page(text, body)
    return Reply.not_found()


CONTENT = {
    "/apps/*": web_app,
}


# --- the puzzle-games page -------------------------------------------------------------------

GAME_PAGE = """<!DOCTYPE html><html><head><meta charset="utf-8"><meta name="viewport" content="width=device-width">
<title>益智游戏</title><style>body{margin:14px;font:15px sans-serif;color:#222} h2{font-size:19px;margin:0 0 10px}
input{font-size:15px;width:80px} button{font-size:15px}</style></head>
<body><h2>猜数字</h2><p>我想了一个 1 到 100 之间的数，猜猜是几？</p>
<p><input id="guess" type="number" min="1" max="100"> <button id="try" onclick="check()">猜</button></p>
<p id="answer">还没有猜</p><p id="count"></p>
<script>
var secret = 1 + Math.floor(Math.random() * 100), tries = 0;
function check() {
  var n = parseInt(document.getElementById('guess').value, 10);
  if (isNaN(n)) { document.getElementById('answer').textContent = '请输入一个数'; return; }
  tries += 1;
  document.getElementById('answer').textContent = n === secret ? '猜对了 🎉' : (n < secret ? '再大一点' : '再小一点');
  document.getElementById('count').textContent = '已经猜了 ' + tries + ' 次';
}
document.getElementById('answer').dataset.ready = '1';
</script></body></html>"""


def game_page(request):
    if request.path.rstrip("/") != "/classSpace/game/index.jsp":
        return None
    return Reply.text(GAME_PAGE, content_type="text/html; charset=utf-8")


FILES = {
    "/classSpace/game/": game_page,
}
