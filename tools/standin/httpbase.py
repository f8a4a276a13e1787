"""What the stand-in's HTTP servers share: one threaded server per role on a
loopback port, requests read into forms and uploaded files, JSON replies."""
import email.utils
import json
import re
import sys
import threading
import traceback
import urllib.parse
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

MAX_BODY = 32 * 1024 * 1024


class Upload:
    """One file part of a multipart request."""

    def __init__(self, name, filename, content_type, data):
        self.name, self.filename, self.content_type, self.data = name, filename, content_type, data

    def __repr__(self):
        return f"Upload({self.name!r}, {self.filename!r}, {len(self.data)} bytes)"


class Request:
    def __init__(self, method, target, headers, body):
        self.method = method
        split = urllib.parse.urlsplit(target)
        self.path = urllib.parse.unquote(split.path)
        self.headers = headers
        self.body = body
        # Query and form fields in the order they came; the first of a name wins in the maps.
        self.query_pairs = urllib.parse.parse_qsl(split.query, keep_blank_values=True)
        self.form_pairs, self.files = [], {}
        content_type = headers.get("Content-Type", "")
        if method == "POST" and content_type.lower().startswith("multipart/form-data"):
            self.form_pairs, self.files = parse_multipart(content_type, body)
        elif method == "POST" and body:
            self.form_pairs = urllib.parse.parse_qsl(body.decode("utf-8", "replace"), keep_blank_values=True)
        self.query = first_values(self.query_pairs)
        self.form = first_values(self.form_pairs)

    def fields(self):
        """Form fields, then query fields not already given by the form."""
        merged = dict(self.query)
        merged.update(self.form)
        return merged


class Reply:
    def __init__(self, body=b"", status=200, content_type="application/json; charset=utf-8", headers=None):
        self.body = body if isinstance(body, bytes) else body.encode("utf-8")
        self.status, self.content_type = status, content_type
        self.headers = list(headers or [])
        # (length, chunks): a body sent piece by piece instead of `body` (large files).
        self.stream = None

    @classmethod
    def json(cls, value, status=200):
        return cls(json.dumps(value, ensure_ascii=False), status)

    @classmethod
    def text(cls, text, status=200, content_type="text/plain; charset=utf-8"):
        return cls(text, status, content_type)

    @classmethod
    def not_found(cls):
        return cls.text("not found", 404)


CHUNK = 1024 * 1024


def file_version(stat):
    """The version of a file on disk as `ranged` names it, from its `os.stat`: a tag that changes whenever its bytes
    may have (its size, its modification time in nanoseconds and its inode, so bytes rewritten under the same name
    get a new one) and its modification time as an HTTP date."""
    etag = f'"{stat.st_size:x}-{stat.st_mtime_ns:x}-{stat.st_ino:x}"'
    return etag, email.utils.formatdate(stat.st_mtime, usegmt=True)


def ranged(request, size, read, content_type, etag=None, modified=None):
    """The reply of a file of `size` bytes that honours "Range: bytes=a-b" (also "a-" and "-n"):
    206 with the part, 416 for a range past the end, else 200 with the whole; `read(start, end)`
    yields the bytes of [start, end) in pieces. Like a real file server it names the version it
    serves (`etag`, a quoted tag, and `modified`, an HTTP date) and answers a range whose "If-Range"
    names another version with the whole file, so a resumed download never joins two versions."""
    headers = [("Accept-Ranges", "bytes")]
    if etag:
        headers.append(("ETag", etag))
    if modified:
        headers.append(("Last-Modified", modified))
    match = re.fullmatch(r"\s*bytes=(\d*)-(\d*)\s*", request.headers.get("Range", "") or "")
    if_range = (request.headers.get("If-Range", "") or "").strip()
    current = not if_range or (etag and if_range == etag and not etag.startswith("W/")) or \
        (modified and if_range == modified)
    if request.method == "GET" and match and (match.group(1) or match.group(2)) and current:
        if match.group(1):
            start = int(match.group(1))
            end = min(int(match.group(2)), size - 1) if match.group(2) else size - 1
        else:
            start, end = max(0, size - int(match.group(2))), size - 1
        if start >= size or start > end:
            return Reply(b"", 416, content_type, headers + [("Content-Range", f"bytes */{size}")])
        reply = Reply(b"", 206, content_type, headers + [("Content-Range", f"bytes {start}-{end}/{size}")])
        reply.stream = (end - start + 1, read(start, end + 1))
        return reply
    reply = Reply(b"", 200, content_type, headers)
    reply.stream = (size, read(0, size))
    return reply


def first_values(pairs):
    values = {}
    for name, value in pairs:
        values.setdefault(name, value)
    return values


def _header_params(value):
    """The main value and the parameters of a header such as Content-Disposition."""
    parts = value.split(";")
    params = {}
    for item in parts[1:]:
        if "=" in item:
            key, _, raw = item.strip().partition("=")
            raw = raw.strip()
            if len(raw) >= 2 and raw[0] == raw[-1] == '"':
                raw = raw[1:-1]
            params[key.strip().lower()] = raw
    return parts[0].strip().lower(), params


def parse_multipart(content_type, body):
    """Text parts as (name, text) pairs and file parts as Uploads by name; malformed parts are skipped."""
    _, params = _header_params(content_type)
    boundary = params.get("boundary", "").encode("latin-1")
    pairs, files = [], {}
    if not boundary:
        return pairs, files
    for chunk in body.split(b"--" + boundary)[1:]:
        if chunk.startswith(b"--"):
            break
        head, separator, data = chunk.partition(b"\r\n\r\n")
        if not separator:
            continue
        if data.endswith(b"\r\n"):
            data = data[:-2]
        headers = {}
        for line in head.decode("utf-8", "replace").split("\r\n"):
            key, colon, value = line.partition(":")
            if colon:
                headers[key.strip().lower()] = value.strip()
        _, disposition = _header_params(headers.get("content-disposition", ""))
        name = disposition.get("name")
        if name is None:
            continue
        if "filename" not in disposition:
            pairs.append((name, data.decode("utf-8", "replace")))
        else:
            kind = headers.get("content-type", "application/octet-stream").split(";")[0].strip()
            files.setdefault(name, Upload(name, disposition["filename"], kind, data))
    return pairs, files


def log(*parts):
    print(*parts, file=sys.stderr, flush=True)


def reason(error):
    """An error as a line, named by its kind too (a timeout's text is empty)."""
    return f"{type(error).__name__}: {error}" if str(error) else type(error).__name__


class Holds:
    """Replies a test keeps back: `hold(key, count)` makes the next `count` requests of a command (their `commandtype`)
    or of a path wait, once answered, until they are released, while later ones are answered at once; so a test can
    have an earlier request answered after a newer one, with the answer the service gave when it was asked. With
    `before`, they wait before the service takes them, so a request sent earlier is taken after a later one. Holds of
    one key are taken in the order they were asked. `release()` lets every held request go and forgets the holds not
    yet taken; `release(count)` lets only the `count` held longest go. Driven through every server's control paths:
    POST /standin/hold (`commandtype` or `path`, `count`, `before`), POST /standin/release (`count`), GET
    /standin/held ({"held": requests waiting, "holding": holds not yet taken})."""

    CONTROL = "/standin/"

    def __init__(self):
        self._lock = threading.Condition()
        self._pending = {}  # key -> the holds still to take, oldest first: True waits before the service takes it
        self._waiting = []  # tickets of the held requests, held longest first
        self._next_ticket = 0

    def hold(self, key, count, before=False):
        with self._lock:
            self._pending.setdefault(key, []).extend([before] * max(1, count))

    def release(self, count=None):
        with self._lock:
            if count is None:
                self._pending.clear()
                self._waiting.clear()
            else:
                del self._waiting[:max(0, count)]
            self._lock.notify_all()

    def state(self):
        with self._lock:
            return {"held": len(self._waiting), "holding": sum(len(holds) for holds in self._pending.values())}

    def take(self, request, before):
        """Waits while this request is held at this stage (before the service takes it, or after); returns at once
        when it is not. A request held before it was taken is not held again after."""
        if getattr(request, "held", False):
            return
        fields = request.fields()
        key = fields.get("commandtype") or request.path
        with self._lock:
            holds = self._pending.get(key)
            if not holds or holds[0] != before:
                return
            holds.pop(0)
            if not holds:
                del self._pending[key]
            request.held = True
            ticket = self._next_ticket
            self._next_ticket += 1
            self._waiting.append(ticket)
            stage = "request" if before else "answer"
            log(f"[hold] {key}: {stage} held")
            while ticket in self._waiting:
                self._lock.wait()
            log(f"[hold] {key}: {stage} released")

    def control(self, request):
        """The reply of a control request, or None when the request is none."""
        if not request.path.startswith(self.CONTROL):
            return None
        action = request.path[len(self.CONTROL):]
        fields = request.fields()

        def number(name, default):
            try:
                return int(fields.get(name, default))
            except ValueError:
                return default

        if action == "hold" and (fields.get("commandtype") or fields.get("path")):
            self.hold(fields.get("commandtype") or fields.get("path"), number("count", 1),
                      fields.get("before", "") not in ("", "0"))
        elif action == "release":
            self.release(number("count", None) if fields.get("count") else None)
        elif action != "held":
            return Reply.not_found()
        return Reply.json(self.state())


HOLDS = Holds()


class Server:
    """One role ("terminal", "community", ...) on its own loopback port; `route(request)` gives the Reply."""

    def __init__(self, role, route, host="127.0.0.1", port=0):
        self.role = role

        class Handler(BaseHTTPRequestHandler):
            protocol_version = "HTTP/1.1"

            def handle_one(self, method):
                length = self.headers.get("Content-Length")
                try:
                    size = int(length) if length else 0
                except ValueError:
                    size = -1
                if size < 0 or size > MAX_BODY:
                    self.send(Reply.text("bad length", 413))
                    self.close_connection = True
                    return
                body = self.rfile.read(size) if size else b""
                try:
                    request = Request(method, self.path, self.headers, body)
                    reply = HOLDS.control(request)
                    if reply is None:
                        HOLDS.take(request, before=True)
                        reply = route(request) or Reply.not_found()
                        HOLDS.take(request, before=False)
                except Exception:  # a fault here answers 500 and is logged; the server goes on
                    log(f"[{role}] error on {method} {self.path}\n{traceback.format_exc()}")
                    reply = Reply.json({"result": 0, "desc": "服务器内部错误"}, 500)
                self.send(reply, head_only=method == "HEAD")

            def send(self, reply, head_only=False):
                self.send_response(reply.status)
                self.send_header("Content-Type", reply.content_type)
                length = reply.stream[0] if reply.stream is not None else len(reply.body)
                self.send_header("Content-Length", str(length))
                for name, value in reply.headers:
                    self.send_header(name, value)
                self.end_headers()
                if head_only:
                    return
                if reply.stream is None:
                    self.wfile.write(reply.body)
                    return
                try:
                    for piece in reply.stream[1]:
                        self.wfile.write(piece)
                except (BrokenPipeError, ConnectionResetError):
                    self.close_connection = True  # the client stopped reading (a paused download)

            def do_GET(self):
                self.handle_one("GET")

            def do_POST(self):
                self.handle_one("POST")

            def do_HEAD(self):
                self.handle_one("HEAD")

            def log_message(self, *args):
                pass

        self.httpd = ThreadingHTTPServer((host, port), Handler)
        self.httpd.daemon_threads = True
        self.host, self.port = host, self.httpd.server_address[1]
        self.thread = threading.Thread(target=self.httpd.serve_forever, args=(0.05,), name=f"http-{role}", daemon=True)

    @property
    def url(self):
        return f"http://{self.host}:{self.port}"

    def start(self):
        self.thread.start()

    def stop(self):
        HOLDS.release()
        self.httpd.shutdown()
        self.httpd.server_close()
