"""News, pushed-news history and service pages, mostly on the content server.

Content paths take `site_id`; topics hold articles. The two shell lists (help
and update log) are topics whose articles are pages on this server.
"""
import html
import json

import pictures
from commands import int_field, ok
from httpbase import Reply
from state import now_text

SCHEMA = """
CREATE TABLE IF NOT EXISTS news_topics (id INTEGER PRIMARY KEY, name TEXT NOT NULL, kind TEXT NOT NULL);
CREATE TABLE IF NOT EXISTS news_articles (
  id INTEGER PRIMARY KEY, topic_id INTEGER NOT NULL, title TEXT NOT NULL, summary TEXT, content TEXT,
  picture TEXT, created TEXT, city_id INTEGER DEFAULT 10);
CREATE TABLE IF NOT EXISTS push_notices (id INTEGER PRIMARY KEY, msgtype TEXT, create_date TEXT, article_ids TEXT);
"""

BANNER_TOPIC = 1000
HELP_TOPIC, UPDATE_TOPIC = 1386210, 1386209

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
    for number in range(3):
        chosen = article_ids[number * 2:number * 2 + 2]
        db.execute("INSERT INTO push_notices (msgtype, create_date, article_ids) VALUES (?, ?, ?)",
                   ("1", now_text(-60 * 24 * (2 - number)), ",".join(map(str, chosen))))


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


COMMANDS = {
    "iclass_push_history": iclass_push_history,
}

CONTENT = {
    "/cms/client/getimagelist": getimagelist,
    "/cms/page/*": article_page,
    "/download/app.html": download_page,
    "/cn/lookup": store_lookup,
}
