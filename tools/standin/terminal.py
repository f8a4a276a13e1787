"""The terminal server: one command interface ("classSpace/module/terminal/terminal",
form or multipart, `commandtype` with `origin` and `extend`), the signed chat
attachment upload posted to the root, and the stored pictures and files."""
import json

import crypto
from commands import Context, NotSignedIn
from httpbase import Reply, file_version, log, ranged

TERMINAL_PATH = "/classSpace/module/terminal/terminal"


def signed_in_user(state, db, fields):
    """The user whose token the request's `extend` (or its `token` field) carries."""
    token = crypto.extend_token(fields.get("extend", ""))
    user = state.user_by_token(db, token, "terminal")
    if user is None and fields.get("token"):
        user = state.user_by_token(db, fields["token"], "terminal")
    return user


def run_command(service, role, request):
    fields = request.fields()
    command = fields.get("commandtype", "")
    handler = service.registry.commands.get(command)
    if handler is None:
        log(f"[{role}] unknown command {command or '(none)'}: fields {sorted(fields)}")
        return Reply.json({"result": 0, "desc": f"未知的命令：{command}"})
    with service.state.transaction() as db:
        user = signed_in_user(service.state, db, fields)
        ctx = Context(service.state, db, user, request)
        try:
            reply = handler(ctx, fields, request.files)
        except NotSignedIn:
            reply = {"result": -10000, "desc": "登录已失效，请重新登录"}
    who = f"{user['login_name']}" if user is not None else "-"
    summary = reply.status if isinstance(reply, Reply) else _summary(reply)
    log(f"[{role}] {command} user={who} -> {summary}")
    return reply if isinstance(reply, Reply) else Reply.json(reply)


def _summary(reply):
    if isinstance(reply, dict):
        keys = [k for k in ("result", "code", "desc", "value") if k in reply]
        return " ".join(f"{k}={json.dumps(reply[k], ensure_ascii=False)}" for k in keys)
    return type(reply).__name__


def is_terminal_path(path):
    return path.replace("//", "/").rstrip("/") == TERMINAL_PATH


def serve_file(service, request):
    if request.method not in ("GET", "HEAD"):
        return None
    for prefix, handler in service.registry.files.items():
        if request.path.startswith(prefix):
            reply = handler(request)
            if reply is not None:
                return reply
    found = service.state.file_on_disk(request.path)
    if found is None:
        return None
    path, content_type = found
    stat = path.stat()
    size = stat.st_size

    def read(start, end):
        with open(path, "rb") as data:
            data.seek(start)
            left = end - start
            while left > 0:
                piece = data.read(min(left, 1024 * 1024))
                if not piece:
                    return
                left -= len(piece)
                yield piece
    etag, modified = file_version(stat)
    return ranged(request, size, read, content_type, etag=etag, modified=modified)


def route(service):
    def handle(request):
        if is_terminal_path(request.path):
            return run_command(service, "terminal", request)
        if request.path in ("", "/") and request.method == "POST":
            return run_command(service, "terminal", request)
        return serve_file(service, request)
    return handle
