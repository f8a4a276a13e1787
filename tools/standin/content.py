"""The content server: "cms/client/..." lists and pages, and stored pictures.

Paths come from the CONTENT tables of the command modules; a key ending in
"*" answers every path that starts with it. Nobody signs in here."""
import terminal
from commands import Context
from httpbase import Reply, log


def route(service):
    table = service.registry.content
    prefixes = sorted((key[:-1], handler) for key, handler in table.items() if key.endswith("*"))

    def handle(request):
        path = request.path.replace("//", "/")
        handler = table.get(path.rstrip("/")) or table.get(path)
        if handler is None:
            handler = next((h for prefix, h in prefixes if path.startswith(prefix)), None)
        if handler is None:
            return terminal.serve_file(service, request)
        with service.state.transaction() as db:
            reply = handler(Context(service.state, db, None, request), request.fields(), request.files)
        log(f"[content] {request.method} {path}")
        return reply if isinstance(reply, Reply) else Reply.json(reply)
    return handle
