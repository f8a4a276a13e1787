"""Chat groups: the class group and the groups users make, their members and invitations.

Group replies answer with `code` ("0" = success) and `value`. Every change
of membership is announced ("groups"), so the broker front subscribes or
unsubscribes the members' connections at once.
"""
from commands import int_field, push
from state import ROLE_MEMBER, ROLE_OWNER, now_text

MAX_OWN_GROUPS = 5


def _member_entry(group, member):
    return {"userid": str(member["id"]), "name": member["name"], "remoteid": str(member["id"]),
            "usertype": member["type"], "role": member["role"], "groupid": str(group["id"]),
            "groupType": group["type"], "groupName": group["name"], "groupDesc": group["description"],
            "classid": str(group["id"]), "setup_tag": "0", "online": "0"}


def _members(db, group_id):
    return db.execute("SELECT users.*, group_members.role AS role FROM group_members"
                      " JOIN users ON users.id = group_members.user_id WHERE group_id = ?"
                      " ORDER BY group_members.role DESC, users.id", (group_id,)).fetchall()


def _group_entry(db, group, user_id):
    members = _members(db, group["id"])
    role = next((m["role"] for m in members if m["id"] == user_id), 0)
    # The class behind a group is the group itself, so the app files the members under the group's id.
    return {"id": str(group["id"]), "name": group["name"], "desc": group["description"],
            "classid": str(group["id"]), "type": group["type"], "role": role, "count": len(members),
            "memberlist": [_member_entry(group, m) for m in members]}


def _group(db, group_id):
    try:
        return db.execute("SELECT * FROM chat_groups WHERE id = ?", (int(group_id),)).fetchone()
    except (TypeError, ValueError):
        return None


def _role(db, group_id, user_id):
    row = db.execute("SELECT role FROM group_members WHERE group_id = ? AND user_id = ?",
                     (group_id, user_id)).fetchone()
    return row["role"] if row else None


def iclass_group_list(ctx, form, files):
    user = ctx.require_user()
    if form.get("type") == "2":
        group = _group(ctx.db, form.get("groupid"))
        if group is None or _role(ctx.db, group["id"], user["id"]) is None:
            return {"code": "0", "value": "", "list": []}
        return {"code": "0", "value": "", "list": [_group_entry(ctx.db, group, user["id"])]}
    groups = ctx.db.execute("SELECT chat_groups.* FROM chat_groups JOIN group_members ON group_id = chat_groups.id"
                            " WHERE user_id = ? ORDER BY chat_groups.type, chat_groups.id", (user["id"],)).fetchall()
    return {"code": "0", "value": "", "list": [_group_entry(ctx.db, g, user["id"]) for g in groups]}


def iclass_group_creatlimit(ctx, form, files):
    user = ctx.require_user()
    name = form.get("name", "")
    if not name:
        return {"code": "1", "value": "群组名不能为空"}
    owned = ctx.db.execute("SELECT COUNT(*) FROM group_members WHERE user_id = ? AND role = ?",
                           (user["id"], ROLE_OWNER)).fetchone()[0]
    if owned >= MAX_OWN_GROUPS:
        return {"code": "1", "value": f"每人最多创建{MAX_OWN_GROUPS}个群组"}
    next_id = max(9000, ctx.db.execute("SELECT COALESCE(MAX(id), 0) FROM chat_groups").fetchone()[0]) + 1
    ctx.db.execute("INSERT INTO chat_groups (id, name, description, type, class_id, owner_id, created)"
                   " VALUES (?, ?, ?, 2, ?, ?, ?)",
                   (next_id, name, form.get("desc", ""), user["class_id"], user["id"], now_text()))
    ctx.db.execute("INSERT INTO group_members VALUES (?, ?, ?)", (next_id, user["id"], ROLE_OWNER))
    ctx.changed("groups", [user["id"]])
    push.to_users(ctx, [user["id"]], 2001, f"群组“{name}”已创建", id=next_id, extension1=name)
    return {"code": "0", "value": "成功", "id": str(next_id)}


def iclass_group_dissolvelimit(ctx, form, files):
    user = ctx.require_user()
    group = _group(ctx.db, form.get("id"))
    if group is None:
        return {"code": "1", "value": "群组不存在"}
    if _role(ctx.db, group["id"], user["id"]) != ROLE_OWNER:
        return {"code": "1", "value": "只有群主可以解散群组"}
    members = [m["id"] for m in _members(ctx.db, group["id"])]
    ctx.db.execute("DELETE FROM group_members WHERE group_id = ?", (group["id"],))
    ctx.db.execute("DELETE FROM chat_groups WHERE id = ?", (group["id"],))
    ctx.changed("groups", members)
    push.to_users(ctx, [m for m in members if m != user["id"]], 2002, f"群组“{group['name']}”已被群主解散",
                  id=group["id"], extension1=group["name"])
    return {"code": "0", "value": "成功"}


def iclass_group_quitegrouplimit(ctx, form, files):
    user = ctx.require_user()
    group = _group(ctx.db, form.get("groupid"))
    leaving = int_field(form, "userid", -1)
    if group is None:
        return {"code": "1", "value": "群组不存在"}
    if group["type"] == 1:
        return {"code": "2", "value": "班级群不能退出"}
    own_role, leaving_role = _role(ctx.db, group["id"], user["id"]), _role(ctx.db, group["id"], leaving)
    if leaving_role is None:
        return {"code": "1", "value": "该用户不在群组中"}
    if leaving == user["id"] and own_role == ROLE_OWNER:
        return {"code": "2", "value": "群主不能退出群组，请解散群组"}
    if leaving != user["id"] and own_role != ROLE_OWNER:
        return {"code": "2", "value": "只有群主可以移除成员"}
    ctx.db.execute("DELETE FROM group_members WHERE group_id = ? AND user_id = ?", (group["id"], leaving))
    ctx.changed("groups", [leaving])
    return {"code": "0", "value": "成功"}


def iclass_group_groupmember(ctx, form, files):
    user = ctx.require_user()
    group = _group(ctx.db, form.get("groupid"))
    if group is None or _role(ctx.db, group["id"], user["id"]) is None:
        return {"code": "1", "value": "群组不存在", "list": []}
    return {"code": "0", "value": "", "list": [_member_entry(group, m) for m in _members(ctx.db, group["id"])]}


def _candidates(db, group, owner):
    return db.execute("SELECT users.*, 0 AS role FROM users WHERE class_id = ? AND id NOT IN"
                      " (SELECT user_id FROM group_members WHERE group_id = ?) ORDER BY type, id",
                      (owner["class_id"], group["id"])).fetchall()


def iclass_group_caninviteusers(ctx, form, files):
    user = ctx.require_user()
    group = _group(ctx.db, form.get("groupid"))
    if group is None or _role(ctx.db, group["id"], user["id"]) != ROLE_OWNER:
        return {"code": "1", "value": "只有群主可以邀请成员", "list": []}
    return {"code": "0", "value": "", "list": [_member_entry(group, c) for c in _candidates(ctx.db, group, user)]}


def iclass_group_invitelimit(ctx, form, files):
    user = ctx.require_user()
    group = _group(ctx.db, form.get("groupid"))
    if group is None or _role(ctx.db, group["id"], user["id"]) != ROLE_OWNER:
        return {"code": "1", "value": "只有群主可以邀请成员"}
    invited = int_field(form, "userid", -1)
    if invited not in [c["id"] for c in _candidates(ctx.db, group, user)]:
        return {"code": "1", "value": "该用户不能被邀请"}
    ctx.db.execute("INSERT INTO group_members VALUES (?, ?, ?)", (group["id"], invited, ROLE_MEMBER))
    ctx.changed("groups", [invited])
    push.to_users(ctx, [invited], 2001, f"您已加入群组“{group['name']}”", id=group["id"], extension1=group["name"])
    return {"code": "0", "value": "邀请成功"}


COMMANDS = {
    "iclass_group_list": iclass_group_list,
    "iclass_group_creatlimit": iclass_group_creatlimit,
    "iclass_group_dissolvelimit": iclass_group_dissolvelimit,
    "iclass_group_quitegrouplimit": iclass_group_quitegrouplimit,
    "iclass_group_groupmember": iclass_group_groupmember,
    "iclass_group_caninviteusers": iclass_group_caninviteusers,
    "iclass_group_invitelimit": iclass_group_invitelimit,
}
