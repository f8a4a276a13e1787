"""Class albums and their photos (commands come with the album screens)."""
import pictures
from state import CLASS, PARENTS, TEACHER, now_text

SCHEMA = """
CREATE TABLE IF NOT EXISTS albums (
  id INTEGER PRIMARY KEY, class_id INTEGER, owner_id INTEGER, name TEXT NOT NULL, created TEXT);
CREATE TABLE IF NOT EXISTS photos (
  id INTEGER PRIMARY KEY, album_id INTEGER NOT NULL, owner_id INTEGER, caption TEXT, path TEXT NOT NULL, created TEXT);
CREATE TABLE IF NOT EXISTS photo_comments (
  id INTEGER PRIMARY KEY, photo_id INTEGER NOT NULL, sender_id INTEGER NOT NULL, content TEXT, created TEXT);
"""

SEED = [("春游", ["草地上的合影", "放风筝", "野餐时间"]), ("运动会", ["接力赛", "跳远", "颁奖"]),
        ("手工课", ["剪纸", "泥塑"])]


def seed(db, state):
    for album_number, (name, captions) in enumerate(SEED, start=1):
        album = db.execute("INSERT INTO albums (class_id, owner_id, name, created) VALUES (?, ?, ?, ?)",
                           (CLASS["id"], TEACHER["id"], name, now_text(-60 * 24 * album_number))).lastrowid
        for index, caption in enumerate(captions):
            path = f"/classSpace/upload/album/{album}/{index + 1}.jpg"
            state.store_picture(db, path, pictures.landscape(album_number * 100 + index), TEACHER["id"])
            photo = db.execute("INSERT INTO photos (album_id, owner_id, caption, path, created) VALUES (?, ?, ?, ?, ?)",
                               (album, TEACHER["id"], caption, path, now_text(-60 * 24 * album_number + index)))
            if index == 0:
                photo = photo.lastrowid
                db.execute("INSERT INTO photo_comments (photo_id, sender_id, content, created) VALUES (?, ?, ?, ?)",
                           (photo, PARENTS[2]["id"], "拍得真好看！", now_text(-60)))


COMMANDS = {}
