#pragma once

#include "services/ADTChatMessage.h"
#include "services/ConversationRow.h"

#include <QList>
#include <QString>

#include <optional>

class StoreConnection;

// The chat rows of the app's store (messageTable), each carrying the
// signed-in user's id; every statement reads and changes only that user's
// rows. Each operation holds the connection's lock once for its length.
class ChatRowStore {
public:
    explicit ChatRowStore(StoreConnection& connection) : connection_(connection) {}

    bool insertMessage(const ADTChatMessage& message);
    // Stamps the message (m_strTime = now, m_strBelongToDuration = its time
    // bucket key, m_timeLabState = 1 when no row of the user in that bucket
    // shows a header yet) and stores it, with no other statement in between,
    // so two rows stored at once in one bucket never both show the header.
    bool insertStampedMessage(ADTChatMessage& message);
    // Reads answer nothing (logged) when the store cannot be read, never an
    // empty list in its place.
    std::optional<QList<ADTChatMessage>> queryCellChatLastMsg(int number);
    // Every chat of the user once, newest activity first (by the time, then
    // the id, of its newest listed row), with its unread count and stored
    // names: one statement for the whole list, whatever its length.
    std::optional<QList<ConversationRow>> queryConversationRows();
    std::optional<ADTChatMessage> queryFinalMessageWithChatId(const QString& chatId, int contentType);
    std::optional<QList<ADTChatMessage>> queryAllMessagesWithChatId(const QString& chatId);
    // The ids of the user's own rows in that state, oldest first.
    std::optional<QStringList> queryOwnMessageIdsWithStatus(int state);
    // One page of a chat counted from its newest row: the `limit` listed
    // rows that come before the `offset` newest ones, oldest first (as the
    // chat shows them), read as queryAllMessagesWithChatId reads rows.
    std::optional<QList<ADTChatMessage>> queryMessagesWithChatId(const QString& chatId, int offset, int limit);
    // The page before a row that was read from the store (`oldest`, the
    // first row shown): the same rows, in the same order, as the offset of
    // all the rows after it would give, but found on the chat's time index
    // at the same cost at any depth. No `oldest` (or one not read from the
    // store) gives the newest page.
    std::optional<QList<ADTChatMessage>> queryMessagesWithChatIdBefore(const QString& chatId,
                                                                       const ADTChatMessage* oldest, int limit);
    int numOfUnreadedMessage();
    int numOfUnreadedMessageWithMsg(const ADTChatMessage& message);
    bool updateMsgStatusTo(int state, const QString& cid);
    bool updateMsgStatusToWithChatid(int state, const QString& chatId);
    // The same for the rows of the user given (a mark made later on another
    // thread keeps the user who asked for it).
    bool updateMsgStatusToWithChatidOfUser(int state, const QString& chatId, const QString& userId);
    bool updateMsgUrlWith(const QString& url, const QString& cid);
    // A resent message: the row takes the new kit id, state, media path and body.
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
    bool isHaveExistedShowtimeLabelMsg(const QString& belongToDuration);

private:
    // Statements for code that holds the lock.
    bool insert(const ADTChatMessage& message);
    std::optional<ADTChatMessage> finalMessage(const QString& chatId);
    bool hasShowtimeLabel(const QString& belongToDuration);
    int unreadCount(const QString& where, const QVariantList& params);
    bool exec(const QString& sql, const QVariantList& params);
    // The rows of a newest-first query, oldest first.
    std::optional<QList<ADTChatMessage>> newestFirstPage(const QString& sql, const QVariantList& params);

    StoreConnection& connection_;
};
