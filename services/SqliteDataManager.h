#pragma once

#include "services/ADTChatMessage.h"
#include "services/ADTIMContacter.h"
#include "services/ADTIMGroup.h"
#include "services/ChatRowStore.h"
#include "services/GroupStore.h"
#include "services/NoticeMarkStore.h"
#include "services/StoreConnection.h"

#include "platform/dispatch/SerialQueue.h"

#include <QList>
#include <QString>
#include <QVariantList>
#include <QVariantMap>

#include <QMutex>

#include <atomic>
#include <optional>
#include <utility>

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
// Three small stores do the work (ChatRowStore, GroupStore,
// NoticeMarkStore) over one StoreConnection; this class is the entry the
// callers know. Every operation runs under the connection's lock, taken once
// for its whole length, so the store may be used from any thread; statements
// that belong together run in one transaction. Every value is bound as a
// statement parameter.
class SqliteDataManager {
public:
    static SqliteDataManager& sharedInstance();

    // The connection; null when the database failed to open.
    plat::Database* db() const { return connection_.db(); }
    // Runs one statement under the lock; whether it succeeded (logged either way).
    bool execSql(const QString& sql, const QVariantList& params = {});

    // Chat rows.
    bool insertMessage(const ADTChatMessage& message);
    // Stamps the row's time, time bucket and header state, then stores it
    // (see ChatRowStore::insertStampedMessage).
    bool insertStampedMessage(ADTChatMessage& message);
    // The newest listed row of every chat, each chat where its oldest row
    // stands; the number plays no part. Nothing (logged) when the store
    // cannot be read.
    std::optional<QList<ADTChatMessage>> queryCellChatLastMsg(int number);
    // The messages tab's rows in one statement (see ChatRowStore); nothing
    // when the store cannot be read.
    std::optional<QList<ConversationRow>> queryConversationRows();
    // The chat's listed row with the highest ID; the content type plays no part.
    std::optional<ADTChatMessage> queryFinalMessageWithChatId(const QString& chatId, int contentType);
    // The chat's listed rows by time, oldest first; a JSON body comes back
    // as content type 3.
    // Nothing (logged) when the store cannot be read.
    std::optional<QList<ADTChatMessage>> queryAllMessagesWithChatId(const QString& chatId);
    std::optional<QStringList> queryOwnMessageIdsWithStatus(int state);
    std::optional<QList<ADTChatMessage>> queryMessagesWithChatId(const QString& chatId, int offset, int limit);
    // The page before `oldest` (a row read from the store), or the newest
    // page without one, at the same cost at any depth.
    std::optional<QList<ADTChatMessage>> queryMessagesWithChatIdBefore(const QString& chatId,
                                                                       const ADTChatMessage* oldest, int limit);
    int numOfUnreadedMessage();
    int numOfUnreadedMessageWithMsg(const ADTChatMessage& message);
    // The row with that id takes the state.
    bool updateMsgStatusTo(int state, const QString& cid);
    // Every unread row of the chat takes the state.
    bool updateMsgStatusToWithChatid(int state, const QString& chatId);
    // Every unread row of the chat (of the signed-in user) is marked read on
    // the store's own thread, started once the main thread is back in its
    // event loop, so a screen opening a long unread chat is drawn without
    // waiting for the mark. Every read of chat rows or counts made after
    // this call waits for the mark first, so it sees what a mark made at
    // once would show.
    void markChatReadInBackground(const QString& chatId);
    bool updateMsgUrlWith(const QString& url, const QString& cid);
    // A message sent again: the row with the old id takes the new kit id,
    // the state, and the media path and body of the new send.
    bool updateResentMsg(const QString& oldCid, const QString& newCid, int state, const QString& mediaPath,
                         const QString& body);
    // The same for a row of the user given: a send's state or files that
    // come after she signed out stay with her rows.
    bool updateMsgStatusToOfUser(int state, const QString& cid, const QString& userId);
    bool updateMsgUrlWithOfUser(const QString& url, const QString& cid, const QString& userId);
    bool updateResentMsgOfUser(const QString& oldCid, const QString& newCid, int state, const QString& mediaPath,
                               const QString& body, const QString& userId);
    bool deleteAllMsgWithOppositeChatId(const QString& chatId);
    bool deleteAnMsgWith(const QString& cid);
    // Whether a row in that time bucket already shows a time header.
    bool isHaveExistedShowtimeLabelMsg(const QString& belongToDuration);

    // Groups and members.
    bool saveGroupToDB(const ADTIMGroup& group);
    // The group's row and all its member rows, replaced together or not at all.
    bool saveGroupWithMembers(const ADTIMGroup& group, const QList<ADTIMContacter>& members);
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
    // Hands the marks asked for to the store's thread.
    void startMarks();
    // Returns once the marks asked for so far are made.
    void waitForMarks();

    StoreConnection connection_;
    ChatRowStore chats_;
    GroupStore groups_;
    NoticeMarkStore notices_;
    // The store's own thread, for the work no screen needs to wait for.
    plat::SerialQueue queue_;
    QMutex marksLock_;
    QList<std::pair<QString, QString>> marksAsked_; // chat and user, not started yet
    std::atomic<int> marksPending_{0};
};
