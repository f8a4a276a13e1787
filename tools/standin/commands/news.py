"""News, pushed-news history and service pages, mostly on the content server.

Content paths take `site_id`; topics hold articles. The two shell lists (help
and update log) are topics whose articles are pages on this server.
"""
import html
import json

import pictures
from commands import int_field, ok, refused
from httpbase import Reply
from state import now_text

SCHEMA = """
CREATE TABLE IF NOT EXISTS news_topics (id INTEGER PRIMARY KEY, name TEXT NOT NULL, kind TEXT NOT NULL);
CREATE TABLE IF NOT EXISTS news_articles (
  id INTEGER PRIMARY KEY, topic_id INTEGER NOT NULL, title TEXT NOT NULL, summary TEXT, content TEXT,
  picture TEXT, created TEXT, city_id INTEGER DEFAULT 10);
CREATE TABLE IF NOT EXISTS push_notices (id INTEGER PRIMARY KEY, msgtype TEXT, create_date TEXT, article_ids TEXT);
CREATE TABLE IF NOT EXISTS school_news (
  id INTEGER PRIMARY KEY, class_id INTEGER NOT NULL, title TEXT NOT NULL, content TEXT NOT NULL, picture TEXT,
  author TEXT, created TEXT);
CREATE TABLE IF NOT EXISTS learn_resources (
  id INTEGER PRIMARY KEY, name TEXT NOT NULL, type TEXT NOT NULL, type_id TEXT, subject_id TEXT, subject TEXT,
  grade TEXT, version TEXT, info TEXT, size TEXT, tag INTEGER DEFAULT 0, views INTEGER DEFAULT 0,
  downloads INTEGER DEFAULT 0, uploaded TEXT);
"""

# The recommended news the messages tab shows as its banner, under the
# topic the tab asks for.
BANNER_TOPIC = 1174517
HELP_TOPIC, UPDATE_TOPIC = 1386210, 1386209
NOTICE_TOPIC, ACTIVITY_TOPIC = 1176862, 1175534

TOPICS = [
    (BANNER_TOPIC, "首页推荐", "banner", [
        ("春季开学安全提示", "开学季，请家长注意孩子上下学交通安全。"),
        ("家校共育讲座报名", "本月将举办家庭教育公益讲座，欢迎报名。"),
        ("读书月活动启动", "全校读书月活动开始啦，一起来读书吧。")]),
    (101, "教育要闻", "news", [
        ("全省中小学春季学期开学", "各地中小学陆续开学，校园秩序井然。"),
        ("课后服务全面推开", "各校结合实际开展丰富多彩的课后服务。"),
        ("新学期作业管理有新要求", "减轻学生过重作业负担，提高作业质量。")]),
    (102, "家庭教育", "news", [
        ("如何培养孩子的阅读习惯", "每天固定阅读时间，家长以身作则。"),
        ("孩子沉迷手机怎么办", "约定使用时间，多陪伴孩子户外活动。")]),
    (103, "校园风采", "news", [
        ("实验小学运动会掠影", "运动场上，孩子们奋勇争先。"),
        ("三年级手工作品展", "一件件作品展示了孩子们的创造力。")]),
    (HELP_TOPIC, "帮助反馈", "pages", [
        ("如何修改登录密码", "在“我的”页面进入设置，选择修改密码，输入原密码和新密码即可。"),
        ("收不到消息怎么办", "请检查网络连接，并确认已经登录；仍有问题可在意见反馈中告诉我们。")]),
    (NOTICE_TOPIC, "服务通知", "pages", [
        ("寒假放假安排通知", "学校定于1月20日起放寒假，2月18日开学报到，请家长合理安排孩子假期生活。"),
        ("流量套餐优惠活动上线", "即日起家长订购流量套餐可享受八折优惠，详情请咨询客服。"),
        ("系统升级维护公告", "本周六凌晨0点至4点系统升级维护，期间消息可能延迟送达。")]),
    (ACTIVITY_TOPIC, "活动", "pages", [
        ("亲子阅读打卡活动", "连续打卡21天即可获得阅读小达人证书，快和孩子一起参加吧！"),
        ("“我的寒假”摄影大赛", "上传孩子寒假生活照片，优秀作品将在班级相册展出。")]),
    (UPDATE_TOPIC, "更新日志", "pages", [
        ("2.5.0 版本更新", "新增班级相册评论功能；优化聊天图片发送速度。"),
        ("2.4.0 版本更新", "新增网盘分享；修复若干问题。")]),
]

def seed(db, state):
    article_ids = []
    for topic_id, name, kind, articles in TOPICS:
        db.execute("INSERT INTO news_topics (id, name, kind) VALUES (?, ?, ?)", (topic_id, name, kind))
        for index, (title, summary) in enumerate(articles):
            picture = ""
            if kind in ("banner", "news"):
                picture = f"/cms/upload/{topic_id}_{index}.png"
                make = pictures.banner if kind == "banner" else pictures.landscape
                state.store_picture(db, picture, make(topic_id * 10 + index))
            content = summary + "\n\n" + "本文由示范市教育局发布。" * 3
            cursor = db.execute("INSERT INTO news_articles (topic_id, title, summary, content, picture, created)"
                                " VALUES (?, ?, ?, ?, ?, ?)",
                                (topic_id, title, summary, content, picture, now_text(-60 * 24 * index - 30)))
            if kind == "news":
                article_ids.append(cursor.lastrowid)
    # One article, a group of three, a text notice and a picture, newest last.
    for number, (msgtype, chosen) in enumerate([("1", article_ids[:1]), ("2", article_ids[1:4]),
                                                ("3", article_ids[4:5]), ("4", article_ids[5:6])]):
        db.execute("INSERT INTO push_notices (msgtype, create_date, article_ids) VALUES (?, ?, ?)",
                   (msgtype, now_text(-60 * 24 * (3 - number)), ",".join(map(str, chosen))))
    seed_school_news(db, state)
    seed_learn_resources(db)


def page_url(ctx, article_id):
    return ctx.state.url("content", f"/cms/page/{article_id}.html")


def _articles(ctx, form):
    topic = int_field(form, "topic_id", BANNER_TOPIC)
    size = max(1, min(int_field(form, "page_size", 25) or 25, 100))
    page = max(1, int_field(form, "pages", 1))
    return ctx.db.execute("SELECT * FROM news_articles WHERE topic_id = ? ORDER BY created DESC, id LIMIT ? OFFSET ?",
                          (topic, size, (page - 1) * size)).fetchall()


def getimagelist(ctx, form, files):
    return ok("", msglist=[{"msg_id": r["id"], "msg_title": r["title"], "msg_url": page_url(ctx, r["id"]),
                            "msg_image": ctx.state.url("content", r["picture"]) if r["picture"] else ""}
                           for r in _articles(ctx, form)])


def article_page(ctx, form, files):
    name = ctx.request.path.rsplit("/", 1)[-1].removesuffix(".html")
    if name.startswith("task"):
        return Reply.text("<html><body><h3>任务说明</h3><p>完成任务中的每个动作即可领取流量奖励。</p></body></html>",
                          content_type="text/html; charset=utf-8")
    row = ctx.db.execute("SELECT * FROM news_articles WHERE id = ?", (int(name) if name.isdigit() else -1,)).fetchone()
    if row is None:
        return Reply.not_found()
    picture = f'<p><img src="{html.escape(ctx.state.url("content", row["picture"]))}"></p>' if row["picture"] else ""
    body = "".join(f"<p>{html.escape(line)}</p>" for line in row["content"].split("\n") if line)
    return Reply.text(f"<html><head><meta charset='utf-8'><title>{html.escape(row['title'])}</title></head><body>"
                      f"<h3>{html.escape(row['title'])}</h3><p><small>{row['created']}</small></p>{picture}{body}"
                      "</body></html>", content_type="text/html; charset=utf-8")


def download_page(ctx, form, files):
    return Reply.text("<html><head><meta charset='utf-8'></head><body><h3>扫码下载</h3>"
                      "<p>这是本地服务的下载页：手机上请扫描二维码安装应用。</p></body></html>",
                      content_type="text/html; charset=utf-8")


def store_lookup(ctx, form, files):
    return Reply.text(json.dumps({"resultCount": 1, "results": [
        {"version": "2.5.0", "trackName": "vari_zidu", "releaseNotes": "本地服务"}]}, ensure_ascii=False),
        content_type="text/javascript; charset=utf-8")


def iclass_push_history(ctx, form, files):
    ctx.require_user()
    cursor = int_field(form, "msgId", 0)
    size = max(1, min(int_field(form, "page_size", 10) or 10, 50))
    rows = ctx.db.execute("SELECT * FROM push_notices WHERE (? = 0 OR id < ?) ORDER BY id DESC LIMIT ?",
                          (cursor, cursor, size)).fetchall()
    entries = []
    for row in rows:
        ids = [int(i) for i in row["article_ids"].split(",") if i]
        articles = [ctx.db.execute("SELECT * FROM news_articles WHERE id = ?", (i,)).fetchone() for i in ids]
        entries.append({"id": row["id"], "msgtype": row["msgtype"], "create_date": row["create_date"],
                        "messageList": [{"fileurl": ctx.state.url("content", a["picture"]) if a["picture"] else "",
                                         "title": a["title"], "weburl": page_url(ctx, a["id"]),
                                         "summary": a["summary"]} for a in articles if a]})
    return ok("", list=entries)


# --- school news (terminal commands) -------------------------------------------------

SCHOOL_NEWS = [
    ("小记者走进消防队", "本周三，学校小记者站的同学们走进城东消防中队，学习消防知识，体验消防装备。", True, "王芳"),
    ("三年级(2)班班会：学会感恩", "在感恩节来临之际，同学们用一封信向父母表达了感谢。", False, "王芳"),
    ("冬季长跑比赛圆满结束", "全校一千余名同学参加了冬季长跑比赛，三年级(2)班获得团体第二名。", True, "李明家长"),
]


def seed_school_news(db, state):
    for index, (title, content, with_picture, author) in enumerate(SCHOOL_NEWS):
        picture = ""
        if with_picture:
            picture = f"/cms/upload/schoolnews_{index}.png"
            state.store_picture(db, picture, pictures.landscape(700 + index))
        db.execute("INSERT INTO school_news (class_id, title, content, picture, author, created) VALUES (?, ?, ?, ?, ?, ?)",
                   (3301, title, content, picture, author, now_text(-60 * 24 * (len(SCHOOL_NEWS) - index))))


def _school_news_class(ctx, form):
    # The client reads its class and user from settings nothing fills, so the
    # signed-in user's class stands in for a missing one.
    class_id = int_field(form, "Clazz_id", 0)
    if not class_id and ctx.user is not None:
        class_id = ctx.user["class_id"] or 0
    if not class_id:
        user = ctx.db.execute("SELECT class_id FROM users WHERE id = ?", (int_field(form, "User_id", -1),)).fetchone()
        class_id = user["class_id"] if user else 3301
    return class_id


def getschoolnewslist(ctx, form, files):
    cursor = int_field(form, "news_id", 0)
    size = max(1, min(int_field(form, "page_size", 10) or 10, 50))
    rows = ctx.db.execute("SELECT * FROM school_news WHERE class_id = ? AND (? <= 0 OR id < ?) ORDER BY id DESC LIMIT ?",
                          (_school_news_class(ctx, form), cursor, cursor, size)).fetchall()
    return ok("", msglist=[{"news_id": r["id"], "news_name": r["title"], "insert_time": r["created"]} for r in rows])


def getschoolnewsinfo(ctx, form, files):
    row = ctx.db.execute("SELECT * FROM school_news WHERE id = ?", (int_field(form, "News_id", -1),)).fetchone()
    if row is None:
        return refused("新闻不存在", msglist=None)
    return ok("", msglist=[{"news_id": row["id"], "news_name": row["title"], "news_content": row["content"],
                            "image_url": ctx.state.url("content", row["picture"]) if row["picture"] else None,
                            "insert_time": row["created"], "user_name": row["author"]}])


# --- learning resources (signed community API) ------------------------------------

LEARN_RESOURCES = [
    ("三年级语文上册第一单元课件", "ppt", "1", "1", "语文", "三年级", "人教版", "生字、词语与课文朗读。", "2.4MB", 0),
    ("三年级数学上册期末复习卷", "doc", "2", "2", "数学", "三年级", "人教版", "期末复习综合练习。", "512KB", 0),
    ("英语自然拼读动画", "mp4", "3", "3", "英语", "三年级", "外研版", "字母与发音的动画。", "18MB", 1),
]


def seed_learn_resources(db):
    for name, kind, type_id, subject_id, subject, grade, version, info, size, tag in LEARN_RESOURCES:
        db.execute("INSERT INTO learn_resources (name, type, type_id, subject_id, subject, grade, version, info, size,"
                   " tag, uploaded) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
                   (name, kind, type_id, subject_id, subject, grade, version, info, size, tag, now_text(-60 * 24 * 30)))


def res_getreslist(ctx, form, files):
    where, params = ["1 = 1"], []
    for field, column in (("type_id", "type_id"), ("subject_id", "subject_id"), ("grade", "grade")):
        if form.get(field, ""):
            where.append(f"{column} = ?")
            params.append(form[field])
    if form.get("keystring", ""):
        where.append("name LIKE ?")
        params.append(f"%{form['keystring']}%")
    rows = ctx.db.execute(f"SELECT * FROM learn_resources WHERE {' AND '.join(where)} ORDER BY id", params).fetchall()
    return ok("", obj=[{"res_type": r["type"], "res_name": r["name"], "res_id": r["id"]} for r in rows])


res_getreslist.sig_base = lambda form: (
    f"keystring={form.get('keystring', '')}v=1.0last_id={form.get('last_id', '')}tag={form.get('tag', '')}"
    f"subject_id={form.get('subject_id', '')}grade={form.get('grade', '')}access-token={form.get('access_token', '')}"
    f"type_id={form.get('type_id', '')}version={form.get('version', '')}")


def res_getresinfo(ctx, form, files):
    row = ctx.db.execute("SELECT * FROM learn_resources WHERE id = ?", (int_field(form, "res_id", -1),)).fetchone()
    if row is None:
        return refused("资源不存在")
    ctx.db.execute("UPDATE learn_resources SET views = views + 1 WHERE id = ?", (row["id"],))
    path = f"/cms/res/{row['id']}.{row['type']}"
    return ok("", obj={"grade": row["grade"], "subject": row["subject"], "res_size": row["size"],
                       "version": row["version"], "res_url": ctx.state.url("content", path), "id": row["id"],
                       "res_info": row["info"], "view_count": row["views"] + 1, "res_type": row["type"],
                       "down_count": row["downloads"], "remote_download_path": path, "res_id": row["id"],
                       "res_name": row["name"], "upload_time": row["uploaded"]})


res_getresinfo.sig_base = lambda form: (
    f"v=1.0access-token={form.get('access_token', '')}res_id={form.get('res_id', '')}")


COMMANDS = {
    "iclass_push_history": iclass_push_history,
    "getschoolnewslist": getschoolnewslist,
    "getschoolnewsinfo": getschoolnewsinfo,
}

API = {"res/getreslist": res_getreslist, "res/getresinfo": res_getresinfo}

CONTENT = {
    "/cms/client/getimagelist": getimagelist,
    "/cms/page/*": article_page,
    "/download/app.html": download_page,
    "/cn/lookup": store_lookup,
}
