/*
 * Keeps chat groups and their members in two tables: a group row is found by its chat id, its
 * member rows by the plain id that the group row holds in `id`. Public methods work inside the
 * connection's lock or a transaction, and the private statements rely on their caller for that.
 * Replacing is a delete followed by an insert, so the two belong in one transaction. A failed
 * query gives the same answer as one that finds no row.
 */
#include "services/GroupStore.h"

#include "services/StoreConnection.h"
#include "services/StoreStatements.h"

using storestatements::bound;
using storestatements::text;

namespace {

ADTIMGroup groupFromRow(const QVariantMap& row)
{
    ADTIMGroup group;
    group.m_strGroupId = text(row, QStringLiteral("groupId"));
    group.m_strId = text(row, QStringLiteral("id"));
    group.m_strGroupName = text(row, QStringLiteral("groupName"));
    // The flag is stored as the text "1" or "0", as insertGroup writes it; any text other than "1"
    // reads as false.
    group.m_isHasShortDn = text(row, QStringLiteral("hasshortdn")) == QLatin1String("1");
    group.m_strSchoolName = text(row, QStringLiteral("schoolname"));
    group.m_strRole = text(row, QStringLiteral("role"));
    group.m_strType = text(row, QStringLiteral("type"));
    return group;
}

ADTIMContacter contacterFromRow(const QVariantMap& row)
{
    ADTIMContacter contacter;
    contacter.m_strGroupId = text(row, QStringLiteral("groupId"));
    contacter.m_strId = text(row, QStringLiteral("userId"));
    contacter.m_strName = text(row, QStringLiteral("name"));
    contacter.m_strMid = text(row, QStringLiteral("mid"));
    contacter.m_strRemoteId = text(row, QStringLiteral("remoteId"));
    contacter.m_strType = text(row, QStringLiteral("type"));
    contacter.m_strRole = text(row, QStringLiteral("role"));
    contacter.m_strDn = text(row, QStringLiteral("dn"));
    contacter.m_strShortDn = text(row, QStringLiteral("shortdn"));
    contacter.m_strLoginType = text(row, QStringLiteral("loginType"));
    return contacter;
}

} // namespace

// Takes the chat id (m_strGroupId), not the plain id that clearMembers expects; mixing them up
// would delete nothing or the wrong rows.
bool GroupStore::clearGroup(const QString& groupChatId)
{
    return connection_.exec(QStringLiteral("DELETE FROM contactGroupTable WHERE loginUserId = ? AND groupId = ?"),
                            {StoreConnection::userId(), bound(groupChatId)});
}

bool GroupStore::insertGroup(const ADTIMGroup& group)
{
    // Writes the group's own columns and not m_arrMember; members are stored through insertMember.
    // The order of the bound values must follow the column list.
    return connection_.exec(
        QStringLiteral("INSERT INTO contactGroupTable (groupId, id, groupName, hasshortdn, schoolname, "
                       "role, type, loginUserId) VALUES (?,?,?,?,?,?,?,?)"),
        {bound(group.m_strGroupId), bound(group.m_strId), bound(group.m_strGroupName),
         group.m_isHasShortDn ? QStringLiteral("1") : QStringLiteral("0"), bound(group.m_strSchoolName),
         bound(group.m_strRole), bound(group.m_strType), StoreConnection::userId()});
}

// Takes the group's plain id (m_strId). Rows stored under another user type of the same user id
// stay.
bool GroupStore::clearMembers(const QString& groupId)
{
    return connection_.exec(QStringLiteral("DELETE FROM contactGroupMemeberTable WHERE loginUserId = ? "
                                           "AND loginUserType = ? AND groupId = ?"),
                            {StoreConnection::userId(), StoreConnection::userType(), bound(groupId)});
}

// Adds a row without removing an earlier one of the same member, so a caller that replaces members
// has to run clearMembers first.
bool GroupStore::insertMember(const ADTIMContacter& contacter)
{
    return connection_.exec(
        QStringLiteral("INSERT INTO contactGroupMemeberTable (groupId, userId, name, mid, remoteId, type, "
                       "role, dn, shortdn, loginUserId, loginType, loginUserType) "
                       "VALUES (?,?,?,?,?,?,?,?,?,?,?,?)"),
        {bound(contacter.m_strGroupId), bound(contacter.m_strId), bound(contacter.m_strName), bound(contacter.m_strMid),
         bound(contacter.m_strRemoteId), bound(contacter.m_strType), bound(contacter.m_strRole),
         bound(contacter.m_strDn), bound(contacter.m_strShortDn), StoreConnection::userId(),
         bound(contacter.m_strLoginType), StoreConnection::userType()});
}

// Ordering by rowid returns members in the order they were inserted, which for
// saveGroupWithMembers is the order of the list it was given.
QList<ADTIMContacter> GroupStore::members(const QString& groupId)
{
    QList<ADTIMContacter> contacters;
    const auto rows = connection_.query(QStringLiteral("SELECT * FROM contactGroupMemeberTable WHERE groupId = ? "
                                                       "AND loginUserId = ? ORDER BY rowid"),
                                        {bound(groupId), StoreConnection::userId()});
    if (!rows)
        return contacters;
    for (const QVariantMap& row : *rows)
        contacters << contacterFromRow(row);
    return contacters;
}

bool GroupStore::saveGroupToDB(const ADTIMGroup& group)
{
    // The delete comes first, or it would remove the new row as well. When it fails, && skips the
    // insert and the false result fails the transaction.
    return connection_.inTransaction([&] { return clearGroup(group.m_strGroupId) && insertGroup(group); });
}

bool GroupStore::saveGroupWithMembers(const ADTIMGroup& group, const QList<ADTIMContacter>& members)
{
    return connection_.inTransaction([&] {
        // Both deletes run before anything is inserted, each with its own key: the chat id for the
        // group row, the plain id for the member rows.
        if (!clearGroup(group.m_strGroupId) || !clearMembers(group.m_strId) || !insertGroup(group))
            return false;
        // Each member's m_strGroupId should equal group.m_strId. A row with another id would not
        // be found by members() and would survive the next replacement of this group.
        for (const ADTIMContacter& member : members) {
            if (!insertMember(member))
                return false;
        }
        return true;
    });
}

bool GroupStore::clearGroupTableWithGroupId(const QString& groupChatId)
{
    return connection_.locked([&] { return clearGroup(groupChatId); });
}

bool GroupStore::saveContactToDB(const ADTIMContacter& contacter)
{
    return connection_.locked([&] { return insertMember(contacter); });
}

bool GroupStore::clearContactTableWithGroupId(const QString& groupId)
{
    return connection_.locked([&] { return clearMembers(groupId); });
}

QList<ADTIMContacter> GroupStore::queryAllContactFromDBWith(const QString& groupId)
{
    // An empty list means either no members or a failed query; the caller cannot tell which.
    return connection_.locked([&] { return members(groupId); });
}

std::optional<ADTIMGroup> GroupStore::queryGroupWith(const QString& groupChatId)
{
    // The group row and its members are read under one hold of the lock, so that a replacement by
    // another operation cannot fall between the two queries and pair an old row with new members.
    return connection_.locked([&]() -> std::optional<ADTIMGroup> {
        const auto rows = connection_.query(QStringLiteral("SELECT * FROM contactGroupTable WHERE groupId = ? AND "
                                                           "loginUserId = ? ORDER BY rowid LIMIT 1"),
                                            {bound(groupChatId), StoreConnection::userId()});
        if (!rows || rows->empty())
            return std::nullopt;
        ADTIMGroup group = groupFromRow(rows->front());
        // Looked up by the plain id from the row just read, since member rows do not carry the
        // chat id passed in.
        group.m_arrMember = members(group.m_strId);
        return group;
    });
}

QString GroupStore::nameOfGroup(const QString& groupChatId)
{
    return connection_.locked([&] {
        // Should several rows share the chat id, the last one inserted gives the name. An empty
        // text stands for no row, a failed query or a group stored without a name.
        const auto rows = connection_.query(QStringLiteral("SELECT groupName FROM contactGroupTable WHERE groupId = ? "
                                                           "AND loginUserId = ? ORDER BY rowid DESC LIMIT 1"),
                                            {bound(groupChatId), StoreConnection::userId()});
        if (!rows || rows->empty())
            return QString();
        return text(rows->front(), QStringLiteral("groupName"));
    });
}

std::optional<ADTIMContacter> GroupStore::queryChaterWithUserId(const QString& userIdOfMember)
{
    // A user can be a member of several groups and then has several rows. The earliest one is
    // returned, so its m_strGroupId and m_strRole belong to that group alone.
    return connection_.locked([&]() -> std::optional<ADTIMContacter> {
        const auto rows =
            connection_.query(QStringLiteral("SELECT * FROM contactGroupMemeberTable WHERE userId = ? "
                                             "AND loginUserId = ? AND loginUserType = ? ORDER BY rowid LIMIT 1"),
                              {bound(userIdOfMember), StoreConnection::userId(), StoreConnection::userType()});
        if (!rows || rows->empty())
            return std::nullopt;
        return contacterFromRow(rows->front());
    });
}

bool GroupStore::isExistedGroupWith(const QString& groupChatId)
{
    return connection_.locked([&] {
        const auto rows = connection_.query(QStringLiteral("SELECT groupId FROM contactGroupTable WHERE "
                                                           "loginUserId = ? AND groupId = ? LIMIT 1"),
                                            {StoreConnection::userId(), bound(groupChatId)});
        // A failed query counts as "not existing", so false is no proof that the group is absent.
        return rows && !rows->empty();
    });
}
