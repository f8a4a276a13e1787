#pragma once

#include "services/ADTChatMessage.h"
#include "services/ADTIMContacter.h"
#include "services/ADTIMGroup.h"

#include <QList>
#include <QRecursiveMutex>
#include <QString>
#include <QVariantList>
#include <QVariantMap>

#include <functional>
#include <optional>

namespace plat {
class Database;
}

// The app's own store: chat rows (messageTable), chat groups
// (contactGroupTable), their members (contactGroupMemeberTable) and notice
// marks (newNotiMsgTable). One object over the one connection that the
// schema manager opens. Every row carries the signed-in user's id
// (LoginUserUtil::userId), and every statement reads and changes only that
// user's rows, so several accounts on one phone keep theirs apart.
//
// Every operation runs under one re-entrant lock for its whole length, so
// the store may be used from any thread, and an operation may call another.
// Every value is bound as a statement parameter.
class SqliteDataManager {
public:
    static SqliteDataManager& sharedInstance();

    // The connection; null when the database failed to open.
    plat::Database* db() const { return db_; }
    // Runs one statement under the lock; whether it succeeded (logged either way).
    bool execSql(const QString& sql, const QVariantList& params = {});
    // Runs `block` under the store's lock, so that several operations run
    // with nothing in between.
    void performLocked(const std::function<void()>& block);

    // Chat rows.
    bool insertMessage(const ADTChatMessage& message);
    // The newest listed row of every chat, each chat where its oldest row
    // stands; the number plays no part.
    QList<ADTChatMessage> queryCellChatLastMsg(int number);
    // The chat's listed row with the highest ID; the content type plays no part.
    std::optional<ADTChatMessage> queryFinalMessageWithChatId(const QString& chatId, int contentType);
    // The chat's listed rows by time, oldest first; a JSON body comes back
    // as content type 3.
    QList<ADTChatMessage> queryAllMessagesWithChatId(const QString& chatId);
    int numOfUnreadedMessage();
    int numOfUnreadedMessageWithMsg(const ADTChatMessage& message);
    // The row with that id takes the state.
    bool updateMsgStatusTo(int state, const QString& cid);
    // Every unread row of the chat takes the state.
    bool updateMsgStatusToWithChatid(int state, const QString& chatId);
    bool updateMsgUrlWith(const QString& url, const QString& cid);
    bool deleteAllMsgWithOppositeChatId(const QString& chatId);
    bool deleteAnMsgWith(const QString& cid);
    // Whether a row in that time bucket already shows a time header.
    bool isHaveExistedShowtimeLabelMsg(const QString& belongToDuration);

    // Groups and members.
    bool saveGroupToDB(const ADTIMGroup& group);
    bool clearGroupTableWithGroupId(const QString& groupChatId);
    bool saveContactToDB(const ADTIMContacter& contacter);
    bool clearContactTableWithGroupId(const QString& groupId);
    QList<ADTIMContacter> queryAllContactFromDBWith(const QString& groupId);
    // The group with its members loaded.
    std::optional<ADTIMGroup> queryGroupWith(const QString& groupChatId);
    // The name of the last matching group row; a null text when none.
    QString nameOfGroup(const QString& groupChatId);
    std::optional<ADTIMContacter> queryChaterWithUserId(const QString& userId);
    bool isExistedGroupWith(const QString& groupChatId);

    // Notice marks: one record per notice code and user, unread while its id
    // is below the newest id of the code in user defaults.
    bool saveNewNoti(const QVariantMap& notice);
    // The record (keys code, note, id, extension1, extension2, userId).
    std::optional<QVariantMap> notiMsgWithType(int code);
    bool isHasNewNoti(int code);
    bool setNotiToMaxIdWith(int code);

    SqliteDataManager(const SqliteDataManager&) = delete;
    SqliteDataManager& operator=(const SqliteDataManager&) = delete;

private:
    SqliteDataManager();

    std::optional<std::vector<QVariantMap>> query(const QString& sql, const QVariantList& params);

    mutable QRecursiveMutex lock_;
    plat::Database* db_ = nullptr;
};
