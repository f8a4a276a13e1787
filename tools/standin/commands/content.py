"""The news reader's topics and articles on the content server.

Eight fixed topics, each with its articles newest first; 新闻综合 holds more
than two pages of 25 so paging shows, and its last page is short. An article
may carry one picture, named in the reply by the server path the app turns
into an address ("null/upload/..." means "cms/upload/..."), and its text keeps
the "&nbsp;" the editors type. Requests carry no city: the app keeps one
cached copy per city itself.
"""
from commands import int_field, ok, refused
import pictures
from state import now_text

SCHEMA = """
CREATE TABLE IF NOT EXISTS zx_topics (id INTEGER PRIMARY KEY, title TEXT NOT NULL, position INTEGER NOT NULL);
CREATE TABLE IF NOT EXISTS zx_articles (
  id INTEGER PRIMARY KEY, topic_id INTEGER NOT NULL, title TEXT NOT NULL, time TEXT NOT NULL,
  content TEXT NOT NULL, image TEXT NOT NULL DEFAULT '');
"""

FIRST_ARTICLE = 50001
TOPICS = [
    (1000990, "新闻综合", 60, ["全省中小学春季学期开学", "课后服务全面推开", "新学期作业管理有新要求",
                            "校园食品安全专项检查启动", "暑期防溺水安全教育提醒"]),
    (1000991, "网站公告", 3, ["平台系统升级维护通知", "家校通服务条款更新说明", "关于启用新版客户端的公告"]),
    (1000962, "名校风采", 4, ["实验小学：让每个孩子都出彩", "第一中学科技节圆满落幕", "城南小学的书香校园",
                            "育才中学百年校庆纪实"]),
    (1000964, "家长风采", 4, ["一位爸爸的陪读日记", "家委会组织春游纪实", "我和孩子一起种菜", "家长志愿者护学岗"]),
    (1000965, "学子风采", 4, ["全省青少年机器人大赛获奖名单", "小作者作文选登", "校园十佳歌手", "航模社的少年们"]),
    (1000967, "父母课堂", 5, ["如何培养孩子的阅读习惯", "孩子沉迷手机怎么办", "和青春期的孩子好好说话",
                            "表扬孩子的三个诀窍", "假期作息怎样安排"]),
    (1000969, "健康顾问", 4, ["春季传染病预防指南", "保护视力从小做起", "孩子挑食怎么办", "运动前后的饮食建议"]),
    (1000968, "子女心声", 3, ["妈妈，请听我说", "我想要一次家庭旅行 🚗", "写给爸爸的一封信"]),
]
# Every n-th article of a topic comes with a picture.
PICTURE_EVERY = 3


def _content(title, index):
    lead = f"&nbsp;&nbsp;{title}。本报讯：近日，示范市教育局就此事发布消息，请各位家长留意。"
    body = ("&nbsp;&nbsp;学校将通过家校平台及时发布相关安排，家长可在“教育资讯”栏目查看。"
            "如有疑问，请联系班主任老师。")
    return "\n".join([lead, body] + [f"&nbsp;&nbsp;第{n + 1}点：各校要结合实际认真落实。" for n in range(index % 4 + 1)])


def seed(db, state):
    article_id = FIRST_ARTICLE
    for position, (topic_id, title, count, headlines) in enumerate(TOPICS):
        db.execute("INSERT INTO zx_topics (id, title, position) VALUES (?, ?, ?)", (topic_id, title, position))
        for index in range(count):
            headline = headlines[index % len(headlines)]
            if index >= len(headlines):
                headline += f"（{index // len(headlines) + 1}）"
            image = ""
            if index % PICTURE_EVERY == 0 and index < 12:
                path = f"/cms/upload/zx_{article_id}.png"
                state.store_picture(db, path, pictures.landscape(article_id, 300, 200))
                image = "null" + path.removeprefix("/cms")
            db.execute("INSERT INTO zx_articles (id, topic_id, title, time, content, image) VALUES (?, ?, ?, ?, ?, ?)",
                       (article_id, topic_id, headline, now_text(-60 * 7 * index - 15)[:16],
                        _content(headline, index), image))
            article_id += 1


def gettopiclist(ctx, form, files):
    rows = ctx.db.execute("SELECT * FROM zx_topics ORDER BY position").fetchall()
    return ok("", msglist=[{"topic_id": r["id"], "topic_title": r["title"]} for r in rows])


def gettopicinfolist(ctx, form, files):
    size = max(1, min(int_field(form, "page_size", 25) or 25, 100))
    page = max(1, int_field(form, "pages", 1))
    rows = ctx.db.execute("SELECT * FROM zx_articles WHERE topic_id = ? ORDER BY id LIMIT ? OFFSET ?",
                          (int_field(form, "topic_id", -1), size, (page - 1) * size)).fetchall()
    return ok("", msglist=[{"msg_id": str(r["id"]), "msg_title": r["title"], "msg_time": r["time"]} for r in rows])


def getinfodetail(ctx, form, files):
    row = ctx.db.execute("SELECT * FROM zx_articles WHERE id = ?", (int_field(form, "msg_id", -1),)).fetchone()
    if row is None:
        return refused("文章不存在")
    return ok("", info_title=row["title"], info_time=row["time"], info_content=row["content"],
              info_image=row["image"] or None)


CONTENT = {
    "/cms/client/gettopiclist": gettopiclist,
    "/cms/client/gettopicinfolist": gettopicinfolist,
    "/cms/client/getinfodetail": getinfodetail,
}
