#!/usr/bin/env python3
"""A loopback stand-in of the terminal server, for trying the app by hand.

    python3 tools/standin/terminal.py [port]        (default 8082)
    VARI_ZIDU_TERMINAL_URL=http://127.0.0.1:8082 bash scripts/run

Any name and password sign in as the teacher of the recorded login reply in
tests/app_base/fixtures; the contact sync gets one class group, the notice polls
empty lists, and every other command {"result": 1}. Each command is printed.
"""
import json
import pathlib
import sys
import urllib.parse
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

ROOT = pathlib.Path(__file__).resolve().parents[2]
LOGIN = json.loads((ROOT / "tests/app_base/fixtures/login_reply_teacher.json").read_text(encoding="utf-8"))

REPLIES = {
    "login_sync": LOGIN,
    "getmaxid": {"result": 1, "maxids": {"1001": 3, "1011": 2}},
    "iclass_group_list": {"code": "0", "value": "", "list": [{
        "id": "3301", "name": "三年级(2)班", "classid": "3301", "type": 1, "role": 1, "count": 2,
        "memberlist": [
            {"userid": "4711", "name": "王芳", "remoteid": "4711", "usertype": 1, "role": 1, "groupType": 1},
            {"userid": "5001", "name": "李明家长", "remoteid": "5001", "usertype": 3, "role": 0, "groupType": 1},
        ]}]},
    "iclass_push_history": {"result": 1, "list": []},
    "getDynamicList": {"result": 1, "dynamicList": []},
    "get_user_task_list": {"result": 1, "msglist": []},
}


class Terminal(BaseHTTPRequestHandler):
    def do_POST(self):
        length = int(self.headers.get("Content-Length", 0))
        body = self.rfile.read(length).decode("utf-8", "replace")
        command = urllib.parse.parse_qs(body).get("commandtype", [""])[0]
        print("command", command or "(none)", flush=True)
        out = json.dumps(REPLIES.get(command, {"result": 1}), ensure_ascii=False).encode()
        self.send_response(200)
        self.send_header("Content-Type", "application/json")
        self.send_header("Content-Length", str(len(out)))
        self.end_headers()
        self.wfile.write(out)

    do_GET = do_POST

    def log_message(self, *args):
        pass


if __name__ == "__main__":
    port = int(sys.argv[1]) if len(sys.argv) > 1 else 8082
    print(f"terminal stand-in on http://127.0.0.1:{port}", flush=True)
    ThreadingHTTPServer(("127.0.0.1", port), Terminal).serve_forever()
