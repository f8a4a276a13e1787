"""The messaging service's HTTP API ("ClientAPI/..."): kit sign-in and sign-out,
server time, file upload, and the uploaded files served back; and the
web-socket chat's calls on the same server: its attachment upload and the
group quit and dissolve, signed with the terminal token in `token`."""
import datetime
import re
import secrets
import time

import crypto
import terminal
from commands import Context, NotSignedIn, chatgroups
from httpbase import Reply, log
from state import chat_id

PREFIX = "1023_"


def chat_user(state, db, account):
    """The user of a kit account "1023_<id>": the user id of a teacher, the login name of anyone else."""
    if not account.startswith(PREFIX):
        return None, ""
    id_text = account[len(PREFIX):]
    user = state.user_by_login(db, id_text)
    if user is None or user["type"] == 1:
        teacher = state.user(db, id_text) if id_text.isdigit() else None
        user = teacher if teacher is not None and teacher["type"] == 1 else None
    return user, id_text


def checkuserpwd(service, request):
    fields = request.form
    account = fields.get("account", "")
    with service.state.transaction() as db:
        user, id_text = chat_user(service.state, db, account)
        if user is None or fields.get("userpwd", "") != crypto.kit_userpwd(crypto.chat_password(id_text), account):
            log(f"[chat] checkuserpwd refused for {account!r}")
            return {"result": 1, "desc": "账号或密码错误"}
        session = service.state.issue_token(db, user["id"], "im")
    log(f"[chat] checkuserpwd user={user['login_name']} identification={chat_id(user['id'])}")
    return {"result": 0, "userid": user["id"], "identification": chat_id(user["id"]), "prefix": PREFIX,
            "sessionid": session}


def cancellationuserinfo(service, request):
    try:
        user_id = int(request.form.get("userid", ""))
    except ValueError:
        return {"result": 1, "desc": "userid错误"}
    with service.state.transaction() as db:
        db.execute("DELETE FROM tokens WHERE user_id = ? AND kind = 'im'", (user_id,))
    log(f"[chat] cancellationuserinfo userid={user_id}")
    return {"result": 0}


def uploadfile(service, request):
    upload = request.files.get("filedata")
    if upload is None or not upload.data:
        return {"result": "-1", "desc": "没有文件"}
    try:
        sender = int(request.form.get("fromid", ""))
    except ValueError:
        return {"result": "-2", "desc": "fromid错误"}
    name = request.form.get("filename") or upload.filename or "file"
    name = re.sub(r"[^A-Za-z0-9._-]", "_", name.rsplit("/", 1)[-1])[-64:] or "file"
    with service.state.transaction() as db:
        if service.state.user(db, sender) is None:
            return {"result": "-3", "desc": "用户不存在"}
        day = datetime.date.today().strftime("%Y%m%d")
        path = f"/files/{day}/{secrets.token_hex(8)}_{name}"
        service.state.store_file(db, path, upload.data, upload.content_type or "application/octet-stream", sender)
    log(f"[chat] uploadfile from={sender} {len(upload.data)} bytes -> {path}")
    return {"result": path.lstrip("/")}


def gettime(service, request):
    return {"result": 0, "time": int(time.time())}


def _safe_name(name):
    return re.sub(r"[^A-Za-z0-9._-]", "_", (name or "file").rsplit("/", 1)[-1])[-64:] or "file"


def attachment_upload(service, request):
    """The web-socket chat's picture ("picture") and voice ("audio") uploads: the
    file part "file"; the reply's "url" is where it is served."""
    fields = request.fields()
    upload = request.files.get("file")
    with service.state.transaction() as db:
        user = service.state.user_by_token(db, fields.get("token", ""), "terminal")
        if user is None:
            return {"code": "-1", "value": "token无效"}
        if upload is None or not upload.data:
            return {"code": "1", "value": "没有文件"}
        kind = fields.get("contentType", "")
        day = datetime.date.today().strftime("%Y%m%d")
        path = f"/attachment/{day}/{secrets.token_hex(8)}_{_safe_name(upload.filename)}"
        service.state.store_file(db, path, upload.data, upload.content_type or "application/octet-stream", user["id"])
    log(f"[chat] attachment {kind} from={user['login_name']} {len(upload.data)} bytes -> {path}")
    return {"code": "0", "value": "成功", "url": service.state.url("chat", path)}


def _group_call(service, request, command, rename_user=False):
    """A group command of the chat groups, signed with `token`; the user named by
    `userid` may be given by chat id (a teacher's id, a parent's login name)."""
    form = dict(request.fields())
    with service.state.transaction() as db:
        user = service.state.user_by_token(db, form.get("token", ""), "terminal")
        if rename_user and not form.get("userid", "").isdigit():
            named = service.state.user_by_login(db, form.get("userid", ""))
            form["userid"] = str(named["id"]) if named is not None else "-1"
        try:
            reply = command(Context(service.state, db, user, request), form, {})
        except NotSignedIn:
            reply = {"code": "-1", "value": "登录已失效，请重新登录"}
    log(f"[chat] {request.path} -> code={reply.get('code')} value={reply.get('value')}")
    return reply


def group_quit(service, request):
    return _group_call(service, request, chatgroups.iclass_group_quitegrouplimit, rename_user=True)


def group_dissolve(service, request):
    return _group_call(service, request, chatgroups.iclass_group_dissolvelimit)


API = {
    "/ClientAPI/checkuserpwd": checkuserpwd,
    "/ClientAPI/cancellationuserinfo": cancellationuserinfo,
    "/ClientAPI/uploadfile": uploadfile,
    "/ClientAPI/gettime": gettime,
    "/attachment/upload": attachment_upload,
    "/group/quitegrouplimit": group_quit,
    "/group/dissolvelimit": group_dissolve,
}


def route(service):
    def handle(request):
        handler = API.get(request.path.replace("//", "/").rstrip("/"))
        if handler is not None:
            reply = handler(service, request)
            return reply if isinstance(reply, Reply) else Reply.json(reply)
        return terminal.serve_file(service, request)
    return handle
