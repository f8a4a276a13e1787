#pragma once

#include "services/ADTIMContacter.h"
#include "services/ADTIMGroup.h"

#include <QList>
#include <QString>

#include <optional>

class StoreConnection;

// The chat groups (contactGroupTable) and their members
// (contactGroupMemeberTable) of the app's store, each row carrying the
// signed-in user's id. Each operation holds the connection's lock once for
// its length.
class GroupStore {
public:
    explicit GroupStore(StoreConnection& connection) : connection_(connection) {}

    // Replaces the group's row.
    bool saveGroupToDB(const ADTIMGroup& group);
    // Replaces the group's row and all its member rows in one transaction:
    // on any failure the stored group stays as it was.
    bool saveGroupWithMembers(const ADTIMGroup& group, const QList<ADTIMContacter>& members);
    bool clearGroupTableWithGroupId(const QString& groupChatId);
    bool saveContactToDB(const ADTIMContacter& contacter);
    bool clearContactTableWithGroupId(const QString& groupId);
    QList<ADTIMContacter> queryAllContactFromDBWith(const QString& groupId);
    std::optional<ADTIMGroup> queryGroupWith(const QString& groupChatId);
    QString nameOfGroup(const QString& groupChatId);
    std::optional<ADTIMContacter> queryChaterWithUserId(const QString& userId);
    bool isExistedGroupWith(const QString& groupChatId);

private:
    // Statements for code that holds the lock.
    bool clearGroup(const QString& groupChatId);
    bool insertGroup(const ADTIMGroup& group);
    bool clearMembers(const QString& groupId);
    bool insertMember(const ADTIMContacter& contacter);
    QList<ADTIMContacter> members(const QString& groupId);

    StoreConnection& connection_;
};
