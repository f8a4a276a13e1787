/*
 * Passes each call on to the shared `SqliteDataManager` and returns its answer, keeping no rows or
 * state of its own. While the program starts, it also gives `LocalTimeUtil` a function for asking
 * whether a time bucket already shows a header. That question comes back through
 * `isHaveExistedShowtimeLabelMsg` and so reaches the same store as the screens' calls.
 */
#include "services/sqliteADO.h"

#include "services/SqliteDataManager.h"

#include "app/base/LocalTimeUtil.h"

namespace {

SqliteDataManager& store()
{
    // Asked for on each call and not kept in a static here, so loading the program does not create
    // the store.
    return SqliteDataManager::sharedInstance();
}

// The time utility asks the store whether a bucket already shows its header;
// installed when the program starts, the store itself is made on the first
// question.
[[maybe_unused]] const bool showtimeLookupInstalled = [] {
    // This runs during static initialisation, when the order between source files is not fixed.
    // The lambda therefore captures nothing and reaches the store only when it is called. The
    // constant exists just to have its initialiser run.
    LocalTimeUtil::setShowtimeLabelLookup(
        [](const QString& bucketKey) { return sqliteADO::isHaveExistedShowtimeLabelMsg(bucketKey); });
    return true;
}();

} // namespace

bool sqliteADO::insertMessage(ADTChatMessage& message)
{
    // The message goes on by reference, which is how the stamped values get back to the caller.
    return store().insertStampedMessage(message);
}

std::optional<QList<ADTChatMessage>> sqliteADO::queryCellChatLastMsg(int number)
{
    return store().queryCellChatLastMsg(number);
}

std::optional<QList<ADTChatMessage>> sqliteADO::queryAllMessagesWithChatId(const QString& chatId)
{
    return store().queryAllMessagesWithChatId(chatId);
}

std::optional<QList<ADTChatMessage>> sqliteADO::queryMessagesWithChatId(const QString& chatId, int offset, int limit)
{
    return store().queryMessagesWithChatId(chatId, offset, limit);
}

std::optional<QList<ADTChatMessage>> sqliteADO::queryMessagesWithChatIdBefore(const QString& chatId,
                                                                              const ADTChatMessage* oldest, int limit)
{
    // A null `oldest` is passed on unchanged and stands for the newest page, so the first page
    // needs no separate call.
    return store().queryMessagesWithChatIdBefore(chatId, oldest, limit);
}

std::optional<QStringList> sqliteADO::queryOwnMessageIdsWithStatus(int state)
{
    return store().queryOwnMessageIdsWithStatus(state);
}

int sqliteADO::numOfUnreadedMessage()
{
    return store().numOfUnreadedMessage();
}

int sqliteADO::numOfUnreadedMessageWithMsg(const ADTChatMessage& message)
{
    return store().numOfUnreadedMessageWithMsg(message);
}

bool sqliteADO::updateMsgStatusTo(int state, const QString& cid)
{
    // Selects by message id, while `updateMsgStatusToWithChatid` selects by chat. Both take a
    // number and a text, so the compiler accepts one id in place of the other.
    return store().updateMsgStatusTo(state, cid);
}

void sqliteADO::markChatReadInBackground(const QString& chatId)
{
    // Returns nothing, so a caller cannot learn from this call whether the rows were changed.
    store().markChatReadInBackground(chatId);
}

bool sqliteADO::updateMsgStatusToWithChatid(int state, const QString& chatId)
{
    return store().updateMsgStatusToWithChatid(state, chatId);
}

bool sqliteADO::updateMsgUrlWith(const QString& url, const QString& cid)
{
    return store().updateMsgUrlWith(url, cid);
}

bool sqliteADO::updateResentMsg(const QString& oldCid, const QString& newCid, int state, const QString& mediaPath,
                                const QString& body)
{
    // Four of the five arguments are texts: the old id comes before the new one, and a swapped
    // pair would still compile.
    return store().updateResentMsg(oldCid, newCid, state, mediaPath, body);
}

bool sqliteADO::updateMsgStatusToOfUser(int state, const QString& cid, const QString& userId)
{
    // In the three `OfUser` calls the user's id comes last, after the arguments of the plain form.
    return store().updateMsgStatusToOfUser(state, cid, userId);
}

bool sqliteADO::updateMsgUrlWithOfUser(const QString& url, const QString& cid, const QString& userId)
{
    return store().updateMsgUrlWithOfUser(url, cid, userId);
}

bool sqliteADO::updateResentMsgOfUser(const QString& oldCid, const QString& newCid, int state, const QString& mediaPath,
                                      const QString& body, const QString& userId)
{
    return store().updateResentMsgOfUser(oldCid, newCid, state, mediaPath, body, userId);
}

bool sqliteADO::deleteAllMessagesWith(const QString& chatId)
{
    return store().deleteAllMsgWithOppositeChatId(chatId);
}

bool sqliteADO::deleteAnMsgWith(const QString& cid)
{
    return store().deleteAnMsgWith(cid);
}

bool sqliteADO::isHaveExistedShowtimeLabelMsg(const QString& belongToDuration)
{
    // Also answers the lookup installed at start, so a change here reaches the time utility as
    // well as direct callers.
    return store().isHaveExistedShowtimeLabelMsg(belongToDuration);
}

std::optional<ADTIMContacter> sqliteADO::queryChaterWithUserId(const QString& userId)
{
    return store().queryChaterWithUserId(userId);
}

QString sqliteADO::nameOfGroup(const QString& groupChatId)
{
    return store().nameOfGroup(groupChatId);
}

std::optional<ADTIMGroup> sqliteADO::queryGroupWith(const QString& groupChatId)
{
    return store().queryGroupWith(groupChatId);
}

QList<ADTIMContacter> sqliteADO::queryAllContactFromDBWith(const QString& groupId)
{
    // Unlike the message reads, the return type has no separate state for a failed read; callers
    // get a list in every case.
    return store().queryAllContactFromDBWith(groupId);
}

bool sqliteADO::saveGroupToDB(const ADTIMGroup& group)
{
    // Each call here is one separate call to the store. A sequence such as clearing a group and
    // then saving it is not joined into one transaction at this level.
    return store().saveGroupToDB(group);
}

bool sqliteADO::clearGroupTableWithGroupId(const QString& groupChatId)
{
    return store().clearGroupTableWithGroupId(groupChatId);
}

bool sqliteADO::clearContactTableWithGroupId(const QString& groupId)
{
    return store().clearContactTableWithGroupId(groupId);
}
