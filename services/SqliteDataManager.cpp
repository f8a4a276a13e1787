/*
 * Gives callers on any thread one entry to the chat, group and notice stores, which share a single
 * connection. Most methods pass straight through to a store; the logic here is the background
 * marking of chats as read. A request is noted in a list and counted, the main queue later hands
 * it to the store's serial queue, and the count drops once the update has run. Queries whose
 * answer a pending mark could change first call waitForMarks(), which pushes waiting requests to
 * the queue and blocks until they are done. The list is guarded by marksLock_, and the count is
 * atomic so that it can be checked without that lock.
 */
#include "services/SqliteDataManager.h"

#include "services/ServicesLog.h"
#include "services/SpeSqliteUpdateManager.h"

#include "platform/dispatch/Dispatch.h"
#include "platform/foundation/AppFolders.h"

namespace {

// The connection of the schema manager, once the schema is applied, in the
// current home.
plat::Database* openedStore()
{
    // Goes through sharedInstance() each time instead of keeping the pointer, because a moved home
    // replaces the connection and the old pointer dies with it.
    return SpeSqliteUpdateManager::sharedInstance().dbHandle();
}

} // namespace

SqliteDataManager& SqliteDataManager::sharedInstance()
{
    // Not deleted, so the blocks that capture `this` for the main queue, the store's queue and the
    // home-move callback do not outlive it.
    static SqliteDataManager* const store = new SqliteDataManager;
    return *store;
}

// connection_ is declared before the three stores in the class, so it is ready when they are built
// over it; keep that order.
SqliteDataManager::SqliteDataManager()
    : connection_(&openedStore)
    , chats_(connection_)
    , groups_(connection_)
    , notices_(connection_)
    , queue_(QStringLiteral("app store"))
{
    plat::AppFolders::whenHomeMoves([this] {
        // Marks asked for belong to the store they were asked of.
        waitForMarks();
        connection_.followHome();
    });
}

bool SqliteDataManager::execSql(const QString& sql, const QVariantList& params)
{
    return connection_.locked([&] { return connection_.exec(sql, params); });
}

// ---- chat rows ----

bool SqliteDataManager::insertMessage(const ADTChatMessage& message)
{
    return chats_.insertMessage(message);
}

bool SqliteDataManager::insertStampedMessage(ADTChatMessage& message)
{
    return chats_.insertStampedMessage(message);
}

std::optional<QList<ADTChatMessage>> SqliteDataManager::queryCellChatLastMsg(int number)
{
    // The wait comes before the query takes the connection's lock. A mark needs that lock on the
    // queue's thread, so waiting while holding it would block both sides.
    waitForMarks();
    return chats_.queryCellChatLastMsg(number);
}

std::optional<QList<ConversationRow>> SqliteDataManager::queryConversationRows()
{
    waitForMarks();
    return chats_.queryConversationRows();
}

std::optional<ADTChatMessage> SqliteDataManager::queryFinalMessageWithChatId(const QString& chatId, int contentType)
{
    waitForMarks();
    return chats_.queryFinalMessageWithChatId(chatId, contentType);
}

std::optional<QList<ADTChatMessage>> SqliteDataManager::queryMessagesWithChatId(const QString& chatId, int offset,
                                                                                int limit)
{
    waitForMarks();
    return chats_.queryMessagesWithChatId(chatId, offset, limit);
}

std::optional<QList<ADTChatMessage>>
SqliteDataManager::queryMessagesWithChatIdBefore(const QString& chatId, const ADTChatMessage* oldest, int limit)
{
    waitForMarks();
    return chats_.queryMessagesWithChatIdBefore(chatId, oldest, limit);
}

std::optional<QList<ADTChatMessage>> SqliteDataManager::queryAllMessagesWithChatId(const QString& chatId)
{
    waitForMarks();
    return chats_.queryAllMessagesWithChatId(chatId);
}

std::optional<QStringList> SqliteDataManager::queryOwnMessageIdsWithStatus(int state)
{
    return chats_.queryOwnMessageIdsWithStatus(state);
}

int SqliteDataManager::numOfUnreadedMessage()
{
    // Without the wait, a chat just opened would still be counted: with 5 unread rows there and 2
    // elsewhere, the answer should be 2, not 7.
    waitForMarks();
    return chats_.numOfUnreadedMessage();
}

int SqliteDataManager::numOfUnreadedMessageWithMsg(const ADTChatMessage& message)
{
    waitForMarks();
    return chats_.numOfUnreadedMessageWithMsg(message);
}

bool SqliteDataManager::updateMsgStatusTo(int state, const QString& cid)
{
    return chats_.updateMsgStatusTo(state, cid);
}

bool SqliteDataManager::updateMsgStatusToWithChatid(int state, const QString& chatId)
{
    return chats_.updateMsgStatusToWithChatid(state, chatId);
}

void SqliteDataManager::markChatReadInBackground(const QString& chatId)
{
    // The user is fixed at the time of asking, so a change of account before the mark runs does
    // not turn it on another user's rows.
    const std::pair<QString, QString> mark(chatId, StoreConnection::userId());
    {
        QMutexLocker locker(&marksLock_);
        // A request still in the list covers this one. Asking for chats A, A and B leaves two
        // entries and posts startMarks() twice; the first run takes both and the second finds the
        // list empty.
        if (marksAsked_.contains(mark))
            return;
        marksAsked_.append(mark);
        // Raised under the same lock as the append, so no other thread can take the entry before
        // it is counted.
        ++marksPending_;
    }
    // Started once the main thread is back in its event loop: the screen
    // that asked has done its own reads by then, and the mark, which holds
    // the store's lock for its length, does not hold them up.
    plat::mainQueue().async([this] { startMarks(); });
}

// Runs from the main queue, or from waitForMarks() on a reader's thread, whichever comes first.
// The swap gives each entry to one caller and keeps marksLock_ free while the updates run.
void SqliteDataManager::startMarks()
{
    QList<std::pair<QString, QString>> marks;
    {
        QMutexLocker locker(&marksLock_);
        marks.swap(marksAsked_);
    }
    for (const auto& [chatId, userId] : std::as_const(marks)) {
        // Copies both texts, since the local list is gone by the time the queue runs the block.
        auto mark = [this, chatId = chatId, userId = userId] {
            chats_.updateMsgStatusToWithChatidOfUser(ADTChatMessage::kStatusDone, chatId, userId);
            // Lowered after the update, whether or not it succeeded, so that a failed mark does
            // not leave later reads waiting on the count.
            --marksPending_;
        };
        if (queue_.isStopped())
            mark(); // the application is ending: no thread to hand it to
        else
            queue_.async(std::move(mark));
    }
}

void SqliteDataManager::waitForMarks()
{
    // With no mark outstanding, a read pays for one atomic load and never touches the queue.
    if (marksPending_.load() == 0)
        return;
    // Marks not started yet start now; the queue runs in order, so an empty
    // task behind the marks ends after them.
    startMarks();
    queue_.sync([] {});
}

bool SqliteDataManager::updateMsgUrlWith(const QString& url, const QString& cid)
{
    return chats_.updateMsgUrlWith(url, cid);
}

bool SqliteDataManager::updateResentMsg(const QString& oldCid, const QString& newCid, int state,
                                        const QString& mediaPath, const QString& body)
{
    return chats_.updateResentMsg(oldCid, newCid, state, mediaPath, body);
}

bool SqliteDataManager::updateMsgStatusToOfUser(int state, const QString& cid, const QString& userId)
{
    return chats_.updateMsgStatusToOfUser(state, cid, userId);
}

bool SqliteDataManager::updateMsgUrlWithOfUser(const QString& url, const QString& cid, const QString& userId)
{
    return chats_.updateMsgUrlWithOfUser(url, cid, userId);
}

bool SqliteDataManager::updateResentMsgOfUser(const QString& oldCid, const QString& newCid, int state,
                                              const QString& mediaPath, const QString& body, const QString& userId)
{
    return chats_.updateResentMsgOfUser(oldCid, newCid, state, mediaPath, body, userId);
}

bool SqliteDataManager::deleteAllMsgWithOppositeChatId(const QString& chatId)
{
    return chats_.deleteAllMsgWithOppositeChatId(chatId);
}

bool SqliteDataManager::deleteAnMsgWith(const QString& cid)
{
    return chats_.deleteAnMsgWith(cid);
}

bool SqliteDataManager::isHaveExistedShowtimeLabelMsg(const QString& belongToDuration)
{
    return chats_.isHaveExistedShowtimeLabelMsg(belongToDuration);
}

// ---- groups and members ----

bool SqliteDataManager::saveGroupToDB(const ADTIMGroup& group)
{
    // Group and member calls do not wait for marks, which change chat rows only.
    return groups_.saveGroupToDB(group);
}

bool SqliteDataManager::saveGroupWithMembers(const ADTIMGroup& group, const QList<ADTIMContacter>& members)
{
    return groups_.saveGroupWithMembers(group, members);
}

bool SqliteDataManager::clearGroupTableWithGroupId(const QString& groupChatId)
{
    return groups_.clearGroupTableWithGroupId(groupChatId);
}

bool SqliteDataManager::saveContactToDB(const ADTIMContacter& contacter)
{
    return groups_.saveContactToDB(contacter);
}

bool SqliteDataManager::clearContactTableWithGroupId(const QString& groupId)
{
    return groups_.clearContactTableWithGroupId(groupId);
}

QList<ADTIMContacter> SqliteDataManager::queryAllContactFromDBWith(const QString& groupId)
{
    return groups_.queryAllContactFromDBWith(groupId);
}

std::optional<ADTIMGroup> SqliteDataManager::queryGroupWith(const QString& groupChatId)
{
    return groups_.queryGroupWith(groupChatId);
}

QString SqliteDataManager::nameOfGroup(const QString& groupChatId)
{
    return groups_.nameOfGroup(groupChatId);
}

std::optional<ADTIMContacter> SqliteDataManager::queryChaterWithUserId(const QString& userId)
{
    return groups_.queryChaterWithUserId(userId);
}

bool SqliteDataManager::isExistedGroupWith(const QString& groupChatId)
{
    return groups_.isExistedGroupWith(groupChatId);
}

// ---- notice marks ----

bool SqliteDataManager::saveNewNoti(const QVariantMap& notice)
{
    // Notice records are likewise apart from the marks, so these calls go straight to their store.
    // A new method that reads chat rows or unread counts has to call waitForMarks() first.
    return notices_.saveNewNoti(notice);
}

std::optional<QVariantMap> SqliteDataManager::notiMsgWithType(int code)
{
    return notices_.notiMsgWithType(code);
}

bool SqliteDataManager::isHasNewNoti(int code)
{
    return notices_.isHasNewNoti(code);
}

bool SqliteDataManager::setNotiToMaxIdWith(int code)
{
    return notices_.setNotiToMaxIdWith(code);
}
