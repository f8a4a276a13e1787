"""The stand-in's state: one SQLite file and a folder of files under the build folder.

Core tables (people, classes, sign-ins, chat groups, stored files) live here;
each command module may add its own tables (SCHEMA) and first rows (seed),
see commands/__init__.py. Every request runs in one transaction under one
lock: the service is for one person trying the app, not for load.
"""
import contextlib
import datetime
import hashlib
import os
import pathlib
import secrets
import shutil
import sqlite3
import threading

import pictures

SCHEMA = """
CREATE TABLE IF NOT EXISTS meta (key TEXT PRIMARY KEY, value TEXT);
CREATE TABLE IF NOT EXISTS schools (id INTEGER PRIMARY KEY, name TEXT, city TEXT, province TEXT);
CREATE TABLE IF NOT EXISTS classes (id INTEGER PRIMARY KEY, school_id INTEGER, name TEXT, grade_name TEXT);
CREATE TABLE IF NOT EXISTS users (
  id INTEGER PRIMARY KEY, login_name TEXT UNIQUE NOT NULL, password TEXT NOT NULL,
  type INTEGER NOT NULL,            -- 1 teacher, 3 parent
  name TEXT, nickname TEXT, sex TEXT, tel TEXT, class_id INTEGER, child_name TEXT, remark TEXT,
  channel_id TEXT, score INTEGER DEFAULT 0);
CREATE TABLE IF NOT EXISTS tokens (token TEXT PRIMARY KEY, user_id INTEGER NOT NULL, kind TEXT NOT NULL, created TEXT);
CREATE TABLE IF NOT EXISTS chat_groups (
  id INTEGER PRIMARY KEY, name TEXT NOT NULL, description TEXT DEFAULT '',
  type INTEGER NOT NULL,            -- 1 class group, 2 a group a user made
  class_id INTEGER, owner_id INTEGER, created TEXT);
CREATE TABLE IF NOT EXISTS group_members (
  group_id INTEGER NOT NULL, user_id INTEGER NOT NULL, role INTEGER NOT NULL,
  PRIMARY KEY (group_id, user_id));
CREATE TABLE IF NOT EXISTS files (
  path TEXT PRIMARY KEY, stored TEXT NOT NULL, content_type TEXT NOT NULL, owner_id INTEGER, size INTEGER, created TEXT);
"""

# Roles in a chat group: the owner of a group a user made, its invited members,
# and the members of a class group (who cannot leave it).
ROLE_OWNER, ROLE_MEMBER, ROLE_CLASS_TEACHER, ROLE_CLASS_PARENT = 1000, 1, 2, 0

SEED_PASSWORD = "123456"
SCHOOL = {"id": 12, "name": "实验小学", "city": "示范市", "province": "示范省"}
CLASS = {"id": 3301, "name": "三年级(2)班", "grade_name": "三年级"}
TEACHER = {"id": 4711, "login_name": "wanglaoshi", "name": "王芳", "nickname": "芳老师", "sex": "女",
           "tel": "13800000001", "remark": "班主任，教语文"}
PARENTS = [
    {"id": 5001, "login_name": "limingjz", "name": "李明家长", "nickname": "明明妈妈", "sex": "女",
     "tel": "13800000011", "child_name": "李明"},
    {"id": 5002, "login_name": "zhangyujz", "name": "张雨家长", "nickname": "雨爸", "sex": "男",
     "tel": "13800000012", "child_name": "张雨"},
    {"id": 5003, "login_name": "chenxijz", "name": "陈曦家长", "nickname": "曦曦妈妈", "sex": "女",
     "tel": "13800000013", "child_name": "陈曦"},
]


def now_text(delta_minutes=0):
    moment = datetime.datetime.now() + datetime.timedelta(minutes=delta_minutes)
    return moment.strftime("%Y-%m-%d %H:%M:%S")


def chat_id(user_id):
    """A user's chat id at the broker (client id and person topic)."""
    return f"1023_{user_id}"


def user_of_chat_id(chat):
    """The user id a chat id names, or None."""
    number = chat[len("1023_"):]
    return int(number) if number.isascii() and number.isdigit() and chat_id(int(number)) == chat else None


def group_chat_id(group_id):
    return f"1023{group_id}"


class State:
    def __init__(self, folder, reset=False, modules=()):
        self.folder = pathlib.Path(folder)
        if reset and self.folder.exists():
            for name in ("state.sqlite", "state.sqlite-journal", "files", "broker"):
                target = self.folder / name
                if target.is_dir():
                    shutil.rmtree(target)
                elif target.exists():
                    target.unlink()
        self.files_dir = self.folder / "files"
        self.files_dir.mkdir(parents=True, exist_ok=True)
        self.lock = threading.RLock()
        self.db = sqlite3.connect(self.folder / "state.sqlite", check_same_thread=False, isolation_level=None)
        self.db.row_factory = sqlite3.Row
        self.db.execute("PRAGMA foreign_keys = ON")
        self._listeners = []
        self._pending = []
        self.base_urls = {}
        self._migrate(modules)

    # --- transactions and change notices ------------------------------------

    @contextlib.contextmanager
    def transaction(self):
        """The database inside one transaction: committed when the block ends, rolled back on an error."""
        with self.lock:
            self.db.execute("BEGIN IMMEDIATE")
            try:
                yield self.db
            except BaseException:
                self.db.execute("ROLLBACK")
                self._pending.clear()
                raise
            self.db.execute("COMMIT")
            pending, self._pending = self._pending, []
        for notice in pending:
            for listener in list(self._listeners):
                listener(*notice)

    def changed(self, what, user_ids):
        """Notes a change that listeners hear of once the transaction commits (e.g. "groups")."""
        self._pending.append((what, tuple(sorted(set(int(u) for u in user_ids)))))

    def listen(self, callback):
        self._listeners.append(callback)

    # --- schema and first rows ----------------------------------------------

    def _migrate(self, modules):
        with self.lock:
            self.db.executescript(SCHEMA)
            for module in modules:
                if getattr(module, "SCHEMA", None):
                    self.db.executescript(module.SCHEMA)
        with self.transaction() as db:
            if not self.meta(db, "seeded:core"):
                self._seed_core(db)
                self.set_meta(db, "seeded:core", now_text())
            for module in modules:
                seed = getattr(module, "seed", None)
                key = "seeded:" + module.__name__.rsplit(".", 1)[-1]
                if seed and not self.meta(db, key):
                    seed(db, self)
                    self.set_meta(db, key, now_text())

    @staticmethod
    def meta(db, key):
        row = db.execute("SELECT value FROM meta WHERE key = ?", (key,)).fetchone()
        return row["value"] if row else None

    @staticmethod
    def set_meta(db, key, value):
        db.execute("INSERT OR REPLACE INTO meta (key, value) VALUES (?, ?)", (key, value))

    def _seed_core(self, db):
        db.execute("INSERT INTO schools (id, name, city, province) VALUES (:id, :name, :city, :province)", SCHOOL)
        db.execute("INSERT INTO classes (id, school_id, name, grade_name) VALUES (?, ?, ?, ?)",
                   (CLASS["id"], SCHOOL["id"], CLASS["name"], CLASS["grade_name"]))
        for person, kind in [(TEACHER, 1)] + [(p, 3) for p in PARENTS]:
            db.execute(
                "INSERT INTO users (id, login_name, password, type, name, nickname, sex, tel, class_id, child_name,"
                " remark, score) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
                (person["id"], person["login_name"], SEED_PASSWORD, kind, person["name"], person["nickname"],
                 person["sex"], person["tel"], CLASS["id"], person.get("child_name", ""),
                 person.get("remark", "家长"), 120 if kind == 1 else 60))
            for key in self.head_keys(person["id"], person["login_name"], kind):
                for size in ("big", "mid", "small"):
                    self.store_picture(db, self.head_path(key, size), pictures.avatar(person["id"]), person["id"])
            self.store_picture(db, self.background_path(person["id"]), pictures.banner(person["id"]), person["id"])
        db.execute("INSERT INTO chat_groups (id, name, description, type, class_id, owner_id, created)"
                   " VALUES (?, ?, ?, 1, ?, ?, ?)",
                   (CLASS["id"], CLASS["name"], "班级群", CLASS["id"], TEACHER["id"], now_text(-60 * 24 * 30)))
        db.execute("INSERT INTO group_members VALUES (?, ?, ?)", (CLASS["id"], TEACHER["id"], ROLE_CLASS_TEACHER))
        for parent in PARENTS:
            db.execute("INSERT INTO group_members VALUES (?, ?, ?)", (CLASS["id"], parent["id"], ROLE_CLASS_PARENT))

    # --- people and sign-ins ------------------------------------------------

    @staticmethod
    def user(db, user_id):
        try:
            return db.execute("SELECT * FROM users WHERE id = ?", (int(user_id),)).fetchone()
        except (TypeError, ValueError):
            return None

    @staticmethod
    def user_by_login(db, login_name):
        return db.execute("SELECT * FROM users WHERE login_name = ?", (login_name,)).fetchone()

    @staticmethod
    def issue_token(db, user_id, kind):
        token = secrets.token_hex(16)
        db.execute("INSERT INTO tokens (token, user_id, kind, created) VALUES (?, ?, ?, ?)",
                   (token, user_id, kind, now_text()))
        return token

    @staticmethod
    def user_by_token(db, token, kind):
        if not token:
            return None
        return db.execute("SELECT users.* FROM tokens JOIN users ON users.id = tokens.user_id"
                          " WHERE tokens.token = ? AND tokens.kind = ?", (token, kind)).fetchone()

    @staticmethod
    def groups_of(db, user_id):
        return [row["group_id"] for row in
                db.execute("SELECT group_id FROM group_members WHERE user_id = ? ORDER BY group_id", (user_id,))]

    @staticmethod
    def all_group_ids(db):
        return [row["id"] for row in db.execute("SELECT id FROM chat_groups ORDER BY id")]

    # --- files ----------------------------------------------------------------

    @staticmethod
    def head_path(key, size="small"):
        return f"/classSpace/upload/header/{size}/{key}.jpg"

    @staticmethod
    def head_keys(user_id, login_name, kind):
        """The names a user's head picture goes by: the user id, and for a parent also the login name."""
        return [user_id] if kind == 1 else [user_id, login_name]

    @staticmethod
    def background_path(user_id):
        return f"/classSpace/upload/bg/{user_id}.jpg"

    def store_file(self, db, path, data, content_type, owner_id=None):
        """Keeps `data` under the address path `path` (replacing what was there)."""
        name = hashlib.sha1(path.encode("utf-8")).hexdigest() + "-" + secrets.token_hex(4)
        target = self.files_dir / name
        temporary = target.with_suffix(".part")
        with open(temporary, "wb") as out:
            out.write(data)
        os.replace(temporary, target)
        old = db.execute("SELECT stored FROM files WHERE path = ?", (path,)).fetchone()
        db.execute("INSERT OR REPLACE INTO files (path, stored, content_type, owner_id, size, created)"
                   " VALUES (?, ?, ?, ?, ?, ?)", (path, name, content_type, owner_id, len(data), now_text()))
        if old and old["stored"] != name:
            with contextlib.suppress(OSError):
                (self.files_dir / old["stored"]).unlink()
        return path

    def store_picture(self, db, path, data, owner_id=None):
        # Drawn pictures are PNG whatever the address says; readers look at the bytes.
        return self.store_file(db, path, data, "image/png", owner_id)

    def read_file(self, path):
        with self.lock:
            row = self.db.execute("SELECT stored, content_type FROM files WHERE path = ?", (path,)).fetchone()
        if not row:
            return None
        try:
            return (self.files_dir / row["stored"]).read_bytes(), row["content_type"]
        except OSError:
            return None

    def file_on_disk(self, path):
        """Where the bytes kept under an address path lie, with their type; None when nothing is kept."""
        with self.lock:
            row = self.db.execute("SELECT stored, content_type FROM files WHERE path = ?", (path,)).fetchone()
        if not row:
            return None
        target = self.files_dir / row["stored"]
        return (target, row["content_type"]) if target.is_file() else None

    def url(self, role, path):
        """The full address of a path on one of the servers ("terminal", "content", "chat", ...)."""
        return self.base_urls.get(role, "") + path
