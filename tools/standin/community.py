"""The community server: the OAuth password grant, the signed "api/" calls and,
like the terminal server, the terminal command interface and stored files."""
import crypto
import terminal
from commands import Context, NotSignedIn
from httpbase import Reply, log

OAUTH_CLIENT_ID = "5082736419046"
OAUTH_CLIENT_SECRET = "6B3F0D7A2C9E4815F0A7D3B6C2E91F58"


def default_sig_base(pairs):
    """The fields as they came (sig left out), name=value with nothing between, the token named "access-token"."""
    return "".join(f"{'access-token' if name == 'access_token' else name}={value}"
                   for name, value in pairs if name != "sig")


def oauth_token(service, request):
    fields = request.fields()
    if fields.get("client_id") != OAUTH_CLIENT_ID or fields.get("client_secret") != OAUTH_CLIENT_SECRET:
        return Reply.json({"error": "invalid_client", "error_description": "客户端认证失败"}, 401)
    if fields.get("grant_type") != "password":
        return Reply.json({"error": "unsupported_grant_type", "error_description": "不支持的授权方式"}, 400)
    with service.state.transaction() as db:
        user = service.state.user_by_login(db, fields.get("username", ""))
        wanted_type = fields.get("user_type", "")
        if user is None or user["password"] != fields.get("password", "") or (
                wanted_type and wanted_type != str(user["type"])):
            log(f"[community] oauth/token refused for {fields.get('username', '')!r}")
            return Reply.json({"error": "invalid_grant", "error_description": "用户名或密码错误"}, 400)
        token = service.state.issue_token(db, user["id"], "community")
        refresh = service.state.issue_token(db, user["id"], "community-refresh")
    log(f"[community] oauth/token user={user['login_name']}")
    return Reply.json({"access_token": token, "token_type": "bearer", "refresh_token": refresh,
                       "expires_in": 7 * 24 * 3600, "scope": "read write"})


def api_call(service, request):
    method = request.path[len("/api/"):]
    handler = service.registry.api.get(method)
    if handler is None:
        log(f"[community] unknown api {method}")
        return Reply.json({"result": 0, "desc": f"未知的接口：{method}"}, 404)
    pairs = request.query_pairs + request.form_pairs
    fields = request.fields()
    if fields.get("v") != "1.0":
        return Reply.json({"result": 0, "desc": "版本号错误"}, 400)
    sig_base = getattr(handler, "sig_base", None)
    with service.state.transaction() as db:
        user = service.state.user_by_token(db, fields.get("access_token"), "community")
        # Some calls sign the signed-in user's id without sending it.
        if sig_base and getattr(handler, "sig_needs_user", False):
            base = sig_base(fields, user)
        else:
            base = sig_base(fields) if sig_base else default_sig_base(pairs)
        # A call that two clients sign apart accepts either base text.
        bases = base if isinstance(base, (list, tuple)) else [base]
        signed = fields.get("sig", "").upper() in [crypto.md5_upper(b) for b in bases]
        if not signed and not getattr(handler, "unsigned", False):
            log(f"[community] api {method}: bad sig")
            return Reply.json({"result": 0, "desc": "签名错误"}, 403)
        try:
            if user is None:
                raise NotSignedIn()
            reply = handler(Context(service.state, db, user, request), fields, request.files)
        except NotSignedIn:
            return Reply.json({"result": 0, "desc": "access_token无效"}, 401)
    log(f"[community] api {method} user={user['login_name']}")
    return reply if isinstance(reply, Reply) else Reply.json(reply)


def route(service):
    def handle(request):
        path = request.path.replace("//", "/")
        if path.rstrip("/") == "/oauth/token" and request.method == "POST":
            return oauth_token(service, request)
        if path.startswith("/api/"):
            return api_call(service, request)
        if terminal.is_terminal_path(path):
            return terminal.run_command(service, "community", request)
        return terminal.serve_file(service, request)
    return handle
