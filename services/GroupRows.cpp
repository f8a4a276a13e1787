#include "GroupRows.h"

#include "ChatIds.h"
#include "IMClientGroupList.h"
#include "SqliteDataManager.h"
#include "sqliteADO.h"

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
    const ADTIMGroup row = groupOf(group);
    const QList<ADTIMContacter> members = membersOf(group);
    SqliteDataManager& store = SqliteDataManager::sharedInstance();
    // Readers never see the group without its members.
    store.performLocked([&] {
        sqliteADO::clearGroupTableWithGroupId(row.m_strGroupId);
        sqliteADO::clearContactTableWithGroupId(group.id);
        sqliteADO::saveGroupToDB(row);
        for (const ADTIMContacter& member : members)
            store.saveContactToDB(member);
    });
}
