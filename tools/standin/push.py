"""Pushes a notice by hand to a user's push channels on the local service.

    python3 tools/standin/push.py --user limingjz --code 1002 --note "明天交作文"
    python3 tools/standin/push.py --user limingjz --raw '{"aps": {"alert": "x"}, "code": "1011", "id": "5"}'

The payload is kept in the service's state (build/standin/, or --state-dir)
and the running service sends it within a moment; a channel that is away
gets it when it comes back (or the app is launched from it at its next start).
"""
import argparse
import json
import os
import pathlib
import sqlite3
import sys

HERE = pathlib.Path(__file__).resolve().parent
sys.path.insert(0, str(HERE))

from commands import push  # noqa: E402

ALERTS = {"1001": "班级圈有新动态", "1002": "您有新任务", "1003": "任务完成", "1004": "您的任务有新进展",
          "1011": "您有一条新闻推送", "2001": "您已加入新的群组", "2002": "群组已解散"}


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--user", required=True, help="login name (or id) of the user to push to")
    parser.add_argument("--code", default="1002")
    parser.add_argument("--alert", help="the text shown (default: one for the code)")
    parser.add_argument("--id", default="")
    parser.add_argument("--note", default="")
    parser.add_argument("--extension1", default="")
    parser.add_argument("--extension2", default="")
    parser.add_argument("--raw", help="a whole payload as JSON, pushed as it is")
    parser.add_argument("--state-dir",
                        default=os.environ.get("VZ_BUILD_DIR", str(HERE.parents[1] / "build")) + "/standin")
    options = parser.parse_args()

    path = pathlib.Path(options.state_dir) / "state.sqlite"
    if not path.exists():
        sys.exit(f"push: no service state at {path} (start it with bash scripts/run)")
    db = sqlite3.connect(path, timeout=10, isolation_level=None)
    db.row_factory = sqlite3.Row
    user = db.execute("SELECT id, name FROM users WHERE login_name = ? OR CAST(id AS TEXT) = ?",
                      (options.user, options.user)).fetchone()
    if user is None:
        sys.exit(f"push: no user {options.user}")
    db.execute("BEGIN IMMEDIATE")
    if options.raw is None and options.code == "1011":
        # Pushed news lands in the push history too.
        articles = [int(i) for i in options.id.split(",") if i.strip().isdigit()]
        notice = push.news(db, [user["id"]], options.alert or ALERTS["1011"], articles)
        db.execute("COMMIT")
        print(f"push: news {notice} kept for the channels of {user['name']}")
        return
    if options.raw is not None:
        try:
            body = json.loads(options.raw)
        except ValueError as error:
            db.execute("ROLLBACK")
            sys.exit(f"push: --raw is no JSON: {error}")
    else:
        body = push.payload(options.code, options.alert or ALERTS.get(options.code, "您有新消息"), options.id,
                            options.note, options.extension1, options.extension2)
    count = push.push_payload(db, [user["id"]], body)
    db.execute("COMMIT")
    if not count:
        sys.exit(f"push: {user['name']} has no push channel yet (sign in once in the app)")
    print(f"push: kept for {count} channel(s) of {user['name']}")


if __name__ == "__main__":
    main()
