/*
 * Reads the group reply from the top down: ContactGroup takes the status and walks the list,
 * ContactGroupList checks an entry and walks its members, and ContactGroupMember copies plain
 * fields. Entries of the wrong shape are dropped singly, so one bad entry does not cost the rest.
 */
#include "ContactGroup.h"

#include "platform/foundation/Values.h"

ContactGroupMember ContactGroupMember::fromDict(const QVariant& entry)
{
    ContactGroupMember member;
    member.id = plat::valueForKey(entry, QStringLiteral("id"));
    member.name = plat::valueForKey(entry, QStringLiteral("name"));
    member.province_add = plat::valueForKey(entry, QStringLiteral("province_add"));
    member.tel = plat::valueForKey(entry, QStringLiteral("tel"));
    member.order_status = plat::valueForKey(entry, QStringLiteral("order_status"));
    member.order_des = plat::valueForKey(entry, QStringLiteral("order_des"));
    return member;
}

// A text id is kept letter for letter: "07" gives the key "07", while the number 7 gives "7". Code
// that looks up picks by group must build its key here, or the lookup misses.
QString ContactGroupList::groupKey() const
{
    if (plat::isText(group_id))
        return group_id.toString();
    return QString::number(plat::intValue(group_id));
}

std::optional<ContactGroupList> ContactGroupList::fromDict(const QVariant& entry)
{
    if (!plat::isDictionary(entry))
        return std::nullopt;
    ContactGroupList group;
    group.group_id = plat::valueForKey(entry, QStringLiteral("group_id"));
    if (plat::intValue(group.group_id) == 0)
        return std::nullopt;
    group.group_name = plat::valueForKey(entry, QStringLiteral("group_name"));
    group.group_members_count = plat::valueForKey(entry, QStringLiteral("group_members_count"));
    const QVariant members = plat::valueForKey(entry, QStringLiteral("group_members"));
    // A group without a member array is kept with an empty list. group_members_count is copied
    // from the reply, not counted, so it can differ from the size of this list.
    if (plat::isArray(members)) {
        for (const QVariant& member : members.toList()) {
            if (plat::isDictionary(member))
                group.group_members.append(ContactGroupMember::fromDict(member));
        }
    }
    return group;
}

ContactGroup ContactGroup::fromDict(const QVariant& reply)
{
    ContactGroup group;
    group.result = plat::valueForKey(reply, QStringLiteral("result"));
    group.desc = plat::valueForKey(reply, QStringLiteral("desc"));
    const QVariant list = plat::valueForKey(reply, QStringLiteral("groupList"));
    if (plat::isArray(list)) {
        for (const QVariant& entry : list.toList()) {
            if (std::optional<ContactGroupList> one = ContactGroupList::fromDict(entry))
                group.groupList.append(std::move(*one));
        }
    }
    return group;
}
