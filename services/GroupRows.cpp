/*
 * Turns one parsed group entry into a group row and its member rows and hands both to the store in
 * a single call. The group row is keyed by the chat id built from the entry's id, while the member
 * rows carry the plain id, which the group row also keeps in m_strId.
 */
#include "services/GroupRows.h"

#include "services/ChatIds.h"
#include "services/IMClientGroupList.h"
#include "services/SqliteDataManager.h"

ADTIMGroup GroupRows::groupOf(const IMClientGroupList& group)
{
    ADTIMGroup row;
    row.m_strGroupId = ChatIds::groupChatId(group.id);
    row.m_strId = group.id;
    row.m_strGroupName = group.name;
    row.m_strRole = QString::number(group.role);
    row.m_strType = QString::number(group.type);
    return row;
}

QList<ADTIMContacter> GroupRows::membersOf(const IMClientGroupList& group)
{
    QList<ADTIMContacter> rows;
    rows.reserve(group.memberlist.size());
    for (const IMClientMemberList& member : group.memberlist) {
        ADTIMContacter contacter;
        // Taken from the entry, not from the member's own groupid, so that it equals the m_strId
        // by which the store deletes and reads member rows.
        contacter.m_strGroupId = group.id;
        contacter.m_strId = ChatIds::personId(member.userid);
        contacter.m_strName = member.name;
        contacter.m_strRemoteId = ChatIds::personId(member.remoteid);
        contacter.m_strType = QString::number(member.usertype);
        contacter.m_strRole = QString::number(member.role);
        rows.append(contacter);
    }
    return rows;
}

void GroupRows::storeGroup(const IMClientGroupList& group)
{
    // The group and its members are replaced together: a failed statement
    // leaves the group as it was stored before.
    SqliteDataManager::sharedInstance().saveGroupWithMembers(groupOf(group), membersOf(group));
}
