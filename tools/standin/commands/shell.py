"""Sign-in, the personal centre and the account commands of the shell."""
import random

import crypto
from commands import int_field, ok, refused, table_exists
from state import now_text

SCHEMA = """
CREATE TABLE IF NOT EXISTS feedback (id INTEGER PRIMARY KEY, user_id INTEGER, content TEXT, created TEXT);
CREATE TABLE IF NOT EXISTS verification_codes (login_name TEXT PRIMARY KEY, code TEXT, created TEXT);
"""


def user_class(db, user):
    return db.execute("SELECT classes.*, schools.name AS school_name, schools.id AS school_id FROM classes"
                      " JOIN schools ON schools.id = classes.school_id WHERE classes.id = ?",
                      (user["class_id"],)).fetchone()


def head_teacher(db, class_id):
    return db.execute("SELECT * FROM users WHERE type = 1 AND class_id = ? ORDER BY id LIMIT 1",
                      (class_id,)).fetchone()


def login_reply(ctx, user, token):
    state, db = ctx.state, ctx.db
    clazz = user_class(db, user)
    teacher = head_teacher(db, user["class_id"])
    return {
        "result": 1, "desc": "登录成功", "access_token": token,
        "classid": str(clazz["id"]) if clazz else "",
        "classzz": teacher["name"] if teacher else "",
        "clazzname": clazz["name"] if clazz else "",
        "headImageUrl_big": state.url("terminal", state.head_path(user["id"], "big")),
        "headImageUrl_mid": state.url("terminal", state.head_path(user["id"], "mid")),
        "headImageUrl_small": state.url("terminal", state.head_path(user["id"], "small")),
        "personal_center_bg_url": state.url("terminal", state.background_path(user["id"])),
        "id": user["id"], "login_name": user["login_name"], "sex": user["sex"], "name": user["name"],
        "nickname": user["nickname"], "type": user["type"],
        "classes": [{"classid": str(clazz["id"]), "name": clazz["name"]}] if clazz else [],
        "school": {"id": clazz["school_id"], "name": clazz["school_name"]} if clazz else None,
        "remark": user["remark"],
    }


def login_sync(ctx, form, files):
    user = ctx.state.user_by_login(ctx.db, form.get("username", "").strip())
    if user is None or crypto.md5_upper(user["password"]) != form.get("password", "").upper():
        return refused("用户名或密码错误")
    token = ctx.state.issue_token(ctx.db, user["id"], "terminal")
    return login_reply(ctx, user, token)


def _max_id(db, table):
    if not table_exists(db, table):
        return 0
    return db.execute(f"SELECT COALESCE(MAX(id), 0) FROM {table}").fetchone()[0]


def getmaxid(ctx, form, files):
    ctx.require_user()
    # Newest ids by notice code: class dynamics, tasks, news.
    return ok("", maxids={"1001": _max_id(ctx.db, "feed_items"), "1004": _max_id(ctx.db, "tasks"),
                          "1011": _max_id(ctx.db, "push_notices")})


def getscore(ctx, form, files):
    user = ctx.require_user()
    return ok("", score=user["score"])


def baidu_push_adddevicestotag(ctx, form, files):
    user = ctx.require_user()
    ctx.db.execute("UPDATE users SET channel_id = ? WHERE id = ?", (form.get("channelid", ""), user["id"]))
    return ok("绑定成功")


def feedback(ctx, form, files):
    user = ctx.require_user()
    content = form.get("content", "")
    if not content.strip():
        return refused("反馈内容不能为空")
    ctx.db.execute("INSERT INTO feedback (user_id, content, created) VALUES (?, ?, ?)",
                   (user["id"], content, now_text()))
    return ok("感谢您的反馈")


def setpwd(ctx, form, files):
    user = ctx.require_user()
    old, new = crypto.decode_des(form.get("original_pwd", "")), crypto.decode_des(form.get("new_pwd", ""))
    if old is None or new is None:
        return refused("密码格式不正确")
    if old != user["password"]:
        return refused("原密码错误")
    if not new:
        return refused("新密码不能为空")
    ctx.db.execute("UPDATE users SET password = ? WHERE id = ?", (new, user["id"]))
    return ok("密码修改成功")


def _user_of_type(ctx, form):
    user = ctx.state.user_by_login(ctx.db, form.get("username", "").strip())
    if user is None or str(user["type"]) != form.get("usertype", "").strip():
        return None
    return user


def getdentify(ctx, form, files):
    user = _user_of_type(ctx, form)
    if user is None:
        return refused("该用户不存在")
    code = f"{random.randrange(1000000):06d}"
    ctx.db.execute("INSERT OR REPLACE INTO verification_codes VALUES (?, ?, ?)",
                   (user["login_name"], code, now_text()))
    # The text message a phone would get.
    print(f"[sms] to {user['tel']} ({user['login_name']}): 验证码 {code}", flush=True)
    return ok("验证码已发送，请注意查收")


def send_pwd(ctx, form, files):
    user = _user_of_type(ctx, form)
    if user is None:
        return refused("该用户不存在")
    row = ctx.db.execute("SELECT code FROM verification_codes WHERE login_name = ?",
                         (user["login_name"],)).fetchone()
    if row is None or row["code"] != form.get("dentify", "").strip():
        return refused("验证码错误")
    new = crypto.decode_des(form.get("newpassword", ""))
    if not new:
        return refused("新密码不能为空")
    ctx.db.execute("UPDATE users SET password = ? WHERE id = ?", (new, user["id"]))
    ctx.db.execute("DELETE FROM verification_codes WHERE login_name = ?", (user["login_name"],))
    return ok("密码重置成功，请用新密码登录")


def modifyNickname(ctx, form, files):
    user = ctx.require_user()
    nickname = form.get("nickname", "")
    if not nickname.strip():
        return {"code": 1, "value": "昵称不能为空"}
    if len(nickname) > 20:
        return {"code": 1, "value": "昵称不能超过20个字"}
    ctx.db.execute("UPDATE users SET nickname = ? WHERE id = ?", (nickname, user["id"]))
    return {"code": 0, "desc": "修改成功", "value": "成功"}


def _picture(files):
    upload = files.get("fileupload")
    return upload.data if upload and upload.data else None


def send_avatar(ctx, form, files):
    user = ctx.require_user()
    data = _picture(files)
    if data is None:
        return refused("没有收到图片")
    for key in ctx.state.head_keys(user["id"], user["login_name"], user["type"]):
        for size in ("big", "mid", "small"):
            ctx.state.store_file(ctx.db, ctx.state.head_path(key, size), data,
                                 files["fileupload"].content_type or "image/jpeg", user["id"])
    return ok("头像上传成功", url=ctx.state.url("terminal", ctx.state.head_path(user["id"], "mid")))


def upload_individualcenter_bg(ctx, form, files):
    user = ctx.require_user()
    data = _picture(files)
    if data is None:
        return {"code": 1, "desc": "没有收到图片"}
    ctx.state.store_file(ctx.db, ctx.state.background_path(user["id"]), data,
                         files["fileupload"].content_type or "image/jpeg", user["id"])
    return {"code": 0, "desc": "背景设置成功", "url": ctx.state.url("terminal", ctx.state.background_path(user["id"]))}


def getIndividualInfo(ctx, form, files):
    ctx.require_user()
    other = ctx.state.user(ctx.db, int_field(form, "userid", -1))
    if other is None:
        return refused("该用户不存在")
    disk = ""
    if table_exists(ctx.db, "netdisk_files"):
        count = ctx.db.execute("SELECT COUNT(*) FROM netdisk_files WHERE owner_id = ? AND shared = 1",
                               (other["id"],)).fetchone()[0]
        disk = f"共享文件{count}个"
    return {"result": 1, "desc": "", "remark": other["remark"] or "", "username": other["login_name"],
            "diskinfo": disk, "name": other["name"], "nickname": other["nickname"],
            "useravatar": ctx.state.url("terminal", ctx.state.head_path(other["id"], "mid")),
            "url": "", "userbg": ctx.state.url("terminal", ctx.state.background_path(other["id"])),
            "dn": other["tel"]}


def teacher_p2p_dial(ctx, form, files):
    # Unlike the other commands, a dial answers `result` 0 when the call is
    # placed; anything else is a refusal with its `desc`.
    ctx.require_user()
    tel = form.get("tel", "").strip()
    if not tel.isdigit():
        return {"result": -1, "desc": "号码不正确"}
    return {"result": 0, "desc": f"正在为您接通 {tel}，请注意接听来电"}


COMMANDS = {
    "login_sync": login_sync,
    "getmaxid": getmaxid,
    "getscore": getscore,
    "baidu_push_adddevicestotag": baidu_push_adddevicestotag,
    "feedback": feedback,
    "setpwd": setpwd,
    "getdentify": getdentify,
    "send_pwd": send_pwd,
    "modifyNickname": modifyNickname,
    "send_avatar": send_avatar,
    "upload_individualcenter_bg": upload_individualcenter_bg,
    "getIndividualInfo": getIndividualInfo,
    "teacher_p2p_dial": teacher_p2p_dial,
}


def getLoggedInUser(ctx, form, files):
    """The community's signed-in user with the classes the album and net-disk menus offer."""
    user = ctx.user
    clazz = user_class(ctx.db, user)
    school = ctx.db.execute("SELECT * FROM schools WHERE id = ?", (clazz["school_id"],)).fetchone() if clazz else None
    classes = []
    if clazz:
        classes.append({
            "id": str(clazz["id"]), "name": clazz["name"], "remote_id": clazz["id"], "grade_name": clazz["grade_name"],
            "school": {"type": 1, "name": school["name"], "id": str(school["id"]), "province_add": school["province"],
                       "remote_id": str(school["id"]), "city_name": school["city"]},
            "css_style": "default", "type": 1, "available_space": 1024, "province_add": school["province"],
            "template_id": 1, "zelk_flag": 0, "display_order": 1, "create_at": "2024-09-01 08:00:00"})
    return {"id": str(user["id"]), "profile_url": ctx.state.url("terminal", ctx.state.head_path(user["id"], "mid")),
            "sex": user["sex"], "clazz": classes, "type": user["type"],
            "province_add": school["province"] if school else "", "login_name": user["login_name"],
            "name": user["name"], "remote_id": str(user["id"]), "nickname": user["nickname"], "tel": user["tel"],
            "dn": user["tel"]}


def _oauth_client_secret():
    import community
    return community.OAUTH_CLIENT_SECRET


# The community client signs the token and `pic`; the space stack's client
# signs its fixed fields, the token and the OAuth client secret.
getLoggedInUser.sig_base = lambda form: [
    f"v=1.0access-token={form.get('access_token', '')}pic={form.get('pic', '')}",
    f"equip=iosequipSoftware=1equipVersion={form.get('equipVersion', '')}access_token={form.get('access_token', '')}"
    f"v=1.0{_oauth_client_secret()}"]

API = {"account.getLoggedInUser": getLoggedInUser}
