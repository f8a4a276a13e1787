"""The stand-in's commands, one module per subsystem, loaded automatically.

A module here may export any of:

  COMMANDS = {"commandtype": handler}   terminal commands (terminal and community servers)
  API      = {"method.name": handler}   signed community calls, the path "/api/<method.name>"
  CONTENT  = {"/path/": handler}        content-server paths (GET or POST, trailing "/" optional)
  FILES    = {"/prefix/": handler}      files served on the terminal server under a path prefix:
                                        handler(request) gives an httpbase.Reply, or None for not found
  SCHEMA   = "CREATE TABLE IF NOT EXISTS ..."   its own tables, run at every start
  seed(db, state)                       its first rows, run once per state (recorded in `meta`)

Every handler is `handler(ctx, form, files)`:
  ctx    Context: ctx.db (sqlite3, rows by name, inside the request's transaction),
         ctx.state (files, addresses: ctx.state.url("terminal", path)), ctx.user (the
         signed-in user's row or None), ctx.require_user(), ctx.changed(what, user_ids)
  form   dict of text fields (query and form; the form wins)
  files  dict of uploaded file parts by field name: .filename, .content_type, .data
and returns a JSON-able value (sent as JSON) or an httpbase.Reply (sent as it is).
Raising NotSignedIn (ctx.require_user() does) answers {"result": -10000, ...}.
"""
import importlib
import pkgutil


class NotSignedIn(Exception):
    pass


class Context:
    def __init__(self, state, db, user, request):
        self.state, self.db, self.user, self.request = state, db, user, request

    def require_user(self):
        if self.user is None:
            raise NotSignedIn()
        return self.user

    def changed(self, what, user_ids):
        self.state.changed(what, user_ids)


class Registry:
    def __init__(self, modules):
        self.modules = modules
        self.commands, self.api, self.content, self.files = {}, {}, {}, {}
        for module in modules:
            for table_name, table in (("COMMANDS", self.commands), ("API", self.api), ("CONTENT", self.content),
                                      ("FILES", self.files)):
                for key, handler in getattr(module, table_name, {}).items():
                    if key in table:
                        raise RuntimeError(f"{table_name} {key!r} is answered twice ({module.__name__})")
                    table[key] = handler


def load():
    """Imports every module of this package, in name order."""
    modules = [importlib.import_module(f"{__name__}.{info.name}")
               for info in sorted(pkgutil.iter_modules(__path__), key=lambda info: info.name)
               if not info.name.startswith("_")]
    return Registry(modules)


# --- small helpers the modules share -------------------------------------------

def ok(desc="操作成功", **more):
    return {"result": 1, "desc": desc, **more}


def refused(desc, **more):
    return {"result": 0, "desc": desc, **more}


def int_field(form, name, default=0):
    try:
        return int(str(form.get(name, "")).strip())
    except ValueError:
        return default


def newest_page(ctx, table, where, params, form, cursor_field, default_size, most):
    """The rows of `table` that meet every condition of `where` (with `params`), newest first: only those older than
    the id in form[cursor_field] when it is above 0, and at most form["page_size"] of them (`default_size` when
    missing, kept within 1 and `most`)."""
    where, params = list(where), list(params)
    cursor = int_field(form, cursor_field, 0)
    if cursor > 0:
        where.append("id < ?")
        params.append(cursor)
    size = max(1, min(int_field(form, "page_size", default_size) or default_size, most))
    return ctx.db.execute(f"SELECT * FROM {table} WHERE {' AND '.join(where)} ORDER BY id DESC LIMIT ?",
                          params + [size]).fetchall()


def table_exists(db, name):
    return db.execute("SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = ?", (name,)).fetchone() is not None
