/*
 * Stores, reads, counts and deletes chat rows in messageTable through one StoreConnection. Public
 * calls work under the connection's lock and turn row maps into ADTChatMessage values. The helpers
 * insert, finalMessage, hasShowtimeLabel and newestFirstPage take no lock themselves, which lets
 * insertStampedMessage and queryCellChatLastMsg run several statements under a single one. Reads
 * of rows give nullopt when the query fails, while the counts fall back to 0 and the header check
 * to false.
 */
#include "services/ChatRowStore.h"

#include "services/ServicesLog.h"
#include "services/StoreConnection.h"
#include "services/StoreStatements.h"

#include "app/base/LocalTimeUtil.h"

#include "platform/foundation/Values.h"

using storestatements::bound;
using storestatements::integer;
using storestatements::text;

namespace {

// The content types that the chat lists show.
const QString kListedTypes = QStringLiteral("m_contentType in(1,2,3,6)");

// A row id (the kit's message id as decimal text) as the integer stored in
// ID; nothing for a text that is not exactly an integer.
std::optional<qint64> rowId(const QString& cid)
{
    // toLongLong gives 0 for a text it cannot read, so without the ok flag a bad id would address
    // rows with ID 0. " 42 " becomes 42; "", "12a" and numbers beyond 64 bits come back as
    // nothing.
    bool ok = false;
    const qint64 id = cid.trimmed().toLongLong(&ok);
    if (!ok) {
        qCWarning(lcServices).noquote() << "a chat row id that is no integer:" << cid;
        return std::nullopt;
    }
    return id;
}

// Several columns differ in name from the field they fill, such as timeTitleState for
// m_timeLabState. A new column needs its line here as well as in insert.
ADTChatMessage messageFromRow(const QVariantMap& row)
{
    ADTChatMessage message;
    message.m_idInDB = QString::number(integer(row, QStringLiteral("ID")));
    // SELECT * does not include rowid, so the value comes from the history queries, which select
    // it under this name; queryMessagesWithChatIdBefore needs it to find where a page starts.
    message.m_storeRowId = integer(row, QStringLiteral("storeRowId"));
    message.m_chatId = text(row, QStringLiteral("m_chatId"));
    message.m_strOppositeSideName = text(row, QStringLiteral("m_strOppositeSideName"));
    message.m_strMessageBody = text(row, QStringLiteral("m_strMessageBody"));
    message.m_isFromSelf = int(integer(row, QStringLiteral("m_isFromSelf")));
    message.m_messageStatus = int(integer(row, QStringLiteral("m_messageStatus")));
    message.m_strTime = text(row, QStringLiteral("m_strTime"));
    message.m_oppositeChaterId = text(row, QStringLiteral("m_oppositeChaterId"));
    message.m_contentType = int(integer(row, QStringLiteral("m_contentType")));
    message.m_chatType = int(integer(row, QStringLiteral("m_chatType")));
    message.m_strMediaPath = text(row, QStringLiteral("mediaPath"));
    message.m_duration = integer(row, QStringLiteral("duration"));
    message.m_timeLabState = int(integer(row, QStringLiteral("timeTitleState")));
    message.m_strBelongToDuration = text(row, QStringLiteral("belongToDuration"));
    message.m_msgid = text(row, QStringLiteral("msgId"));
    message.m_strFileId = text(row, QStringLiteral("fileId"));
    return message;
}

// A row as the chat history shows it: not the newest section, and a picture
// sent as a JSON body shown as a picture.
ADTChatMessage historyMessage(const QVariantMap& row)
{
    ADTChatMessage message = messageFromRow(row);
    message.m_isInsertLastSection = false;
    // Changes the returned copy alone: the stored row keeps its m_contentType, and finalMessage
    // answers with that stored type.
    if (ADTChatMessage::isJsonBody(message.m_strMessageBody))
        message.m_contentType = ADTChatMessage::kContentPicture;
    return message;
}

} // namespace

bool ChatRowStore::exec(const QString& sql, const QVariantList& params)
{
    return connection_.locked([&] { return connection_.exec(sql, params); });
}

// Expects the caller to hold the lock. The 18 columns, placeholders and values match by position,
// so a change to one list has to be made at the same place in the other two. loginUserId comes
// from StoreConnection and not from the message, which ties the row to the signed-in user.
bool ChatRowStore::insert(const ADTChatMessage& message)
{
    return connection_.exec(
        QStringLiteral("INSERT INTO messageTable (ID, m_chatId, m_strOppositeSideName, m_strMessageBody, "
                       "m_isFromSelf, m_messageStatus, m_strTime, m_oppositeChaterId, m_contentType, m_chatType, "
                       "mediaPath, loginUserId, duration, timeTitleState, belongToDuration, msgId, fileId, isNeedTop) "
                       "VALUES (?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)"),
        {plat::longLongValue(message.m_idInDB), bound(message.m_chatId), bound(message.m_strOppositeSideName),
         bound(message.m_strMessageBody), message.m_isFromSelf, message.m_messageStatus, bound(message.m_strTime),
         bound(message.m_oppositeChaterId), message.m_contentType, message.m_chatType, bound(message.m_strMediaPath),
         StoreConnection::userId(), message.m_duration, message.m_timeLabState, bound(message.m_strBelongToDuration),
         bound(message.m_msgid), bound(message.m_strFileId), bound(message.m_strIsNeedTop)});
}

bool ChatRowStore::insertMessage(const ADTChatMessage& message)
{
    return connection_.locked([&] { return insert(message); });
}

// The message is changed in place, so the caller sees the time, bucket key and header state that
// were stored. They stay set even when the insert fails.
bool ChatRowStore::insertStampedMessage(ADTChatMessage& message)
{
    return connection_.locked([&] {
        const QString now = LocalTimeUtil::getLocalTimeWithNormal(QString());
        // Keeps the part before the first dot; a text without a dot stays whole.
        const QString time = now.section(QLatin1Char('.'), 0, 0);
        message.m_strBelongToDuration = LocalTimeUtil::timeBucketKey(time);
        message.m_strTime = time;
        // The first row of a bucket gets 1 and later ones 0. Once the row carrying the 1 is
        // deleted, the next row stored in that bucket gets 1 again.
        message.m_timeLabState = hasShowtimeLabel(message.m_strBelongToDuration) ? 0 : 1;
        return insert(message);
    });
}

// Needs the lock held by the caller. Equal times are settled by the higher ID and then the later
// rowid, as in queryConversationRows, so both pick the same newest row. Nothing comes back for a
// failed query and also for a chat without listed rows.
std::optional<ADTChatMessage> ChatRowStore::finalMessage(const QString& chatId)
{
    const auto rows =
        connection_.query(QStringLiteral("SELECT * FROM messageTable WHERE loginUserId = ? AND %1 AND m_chatId = ? "
                                         "ORDER BY m_strTime DESC, ID DESC, rowid DESC LIMIT 1")
                              .arg(kListedTypes),
                          {StoreConnection::userId(), bound(chatId)});
    if (!rows || rows->empty())
        return std::nullopt;
    return messageFromRow(rows->front());
}

// Runs one query for the chat ids and one more per chat, all under one lock. With chat A stored at
// rowids 5 and 9 and chat B at 3, the answer is B, then A, whatever their newest times.
std::optional<QList<ADTChatMessage>> ChatRowStore::queryCellChatLastMsg(int)
{
    return connection_.locked([&]() -> std::optional<QList<ADTChatMessage>> {
        QList<ADTChatMessage> messages;
        // Each chat once, where its oldest stored row stands.
        const auto chats = connection_.query(QStringLiteral("SELECT m_chatId FROM messageTable WHERE %1 AND "
                                                            "loginUserId = ? GROUP BY m_chatId ORDER BY MIN(rowid)")
                                                 .arg(kListedTypes),
                                             {StoreConnection::userId()});
        if (!chats)
            return std::nullopt;
        for (const QVariantMap& row : *chats) {
            if (auto newest = finalMessage(plat::stringValue(row.value(QStringLiteral("m_chatId")))))
                messages << *newest;
        }
        return messages;
    });
}

// The SQL text is built once, and the user is bound at each call. A chat holding nothing but
// unlisted types gets a NULL rid, and the join drops it. The unread count has no type filter. The
// member name is looked up by m_oppositeChaterId for chat type 1 and by m_chatId otherwise.
std::optional<QList<ConversationRow>> ChatRowStore::queryConversationRows()
{
    // Each chat of the user (read off the index), its newest listed row by
    // time (ties: the higher ID, then the later stored: a message the service
    // held comes late with its old time and is not the newest) found walking
    // that chat's time index backwards, and its unread count and names looked
    // up beside it: every step is index-backed, so the cost grows with the
    // chats, not the rows.
    static const QString sql =
        QStringLiteral("WITH chats AS (SELECT DISTINCT m_chatId AS chat FROM messageTable WHERE loginUserId = ?1), "
                       "newest AS (SELECT (SELECT rowid FROM messageTable n WHERE n.loginUserId = ?1 "
                       "AND n.m_chatId = chats.chat AND %1 ORDER BY n.m_strTime DESC, n.ID DESC, n.rowid DESC "
                       "LIMIT 1) AS rid "
                       "FROM chats) "
                       "SELECT m.*, "
                       "(SELECT COUNT(*) FROM messageTable u WHERE u.loginUserId = ?1 AND u.m_chatId = m.m_chatId "
                       "AND u.m_messageStatus = ?3) AS unreadCount, "
                       "(SELECT c.name FROM contactGroupMemeberTable c WHERE c.userId = CASE m.m_chatType "
                       "WHEN 1 THEN m.m_oppositeChaterId ELSE m.m_chatId END AND c.loginUserId = ?1 "
                       "AND c.loginUserType = ?2 ORDER BY c.rowid LIMIT 1) AS memberName, "
                       "(SELECT g.groupName FROM contactGroupTable g WHERE g.groupId = m.m_chatId "
                       "AND g.loginUserId = ?1 ORDER BY g.rowid DESC LIMIT 1) AS groupName "
                       "FROM newest JOIN messageTable m ON m.rowid = newest.rid "
                       "ORDER BY m.m_strTime DESC, m.ID DESC, m.rowid DESC")
            .arg(kListedTypes);
    return connection_.locked([&]() -> std::optional<QList<ConversationRow>> {
        // The values fill ?1, ?2 and ?3 by number, so their order matters; ?1 stands several times
        // in the text but is bound once.
        const auto rows = connection_.query(
            sql, {StoreConnection::userId(), StoreConnection::userType(), ADTChatMessage::kStatusUnread});
        if (!rows)
            return std::nullopt;
        QList<ConversationRow> conversations;
        conversations.reserve(qsizetype(rows->size()));
        for (const QVariantMap& row : *rows) {
            ConversationRow conversation;
            conversation.message = messageFromRow(row);
            conversation.unread = integer(row, QStringLiteral("unreadCount"));
            conversation.message.m_unReadCount = conversation.unread;
            conversation.memberName = text(row, QStringLiteral("memberName"));
            conversation.groupName = text(row, QStringLiteral("groupName"));
            conversations << conversation;
        }
        return conversations;
    });
}

std::optional<ADTChatMessage> ChatRowStore::queryFinalMessageWithChatId(const QString& chatId, int)
{
    return connection_.locked([&] { return finalMessage(chatId); });
}

std::optional<QList<ADTChatMessage>> ChatRowStore::queryAllMessagesWithChatId(const QString& chatId)
{
    return connection_.locked([&]() -> std::optional<QList<ADTChatMessage>> {
        // Rows of equal time keep the order in which they were stored.
        const auto rows = connection_.query(QStringLiteral("SELECT rowid AS storeRowId, * FROM messageTable WHERE "
                                                           "m_chatId = ? AND loginUserId = ? AND %1 ORDER BY "
                                                           "m_strTime, rowid")
                                                .arg(kListedTypes),
                                            {bound(chatId), StoreConnection::userId()});
        if (!rows)
            return std::nullopt;
        QList<ADTChatMessage> messages;
        messages.reserve(qsizetype(rows->size()));
        for (const QVariantMap& row : *rows)
            messages << historyMessage(row);
        return messages;
    });
}

// Returns the ids as decimal text, the form that the update and delete methods take.
std::optional<QStringList> ChatRowStore::queryOwnMessageIdsWithStatus(int state)
{
    return connection_.locked([&]() -> std::optional<QStringList> {
        const auto rows = connection_.query(QStringLiteral("SELECT ID FROM messageTable WHERE m_isFromSelf = 1 AND "
                                                           "m_messageStatus = ? AND loginUserId = ? ORDER BY ID"),
                                            {state, StoreConnection::userId()});
        if (!rows)
            return std::nullopt;
        QStringList ids;
        for (const QVariantMap& row : *rows)
            ids << QString::number(integer(row, QStringLiteral("ID")));
        return ids;
    });
}

// With limit 20 and offset 40 the query takes the 41st to 60th newest rows, and newestFirstPage
// turns them round. A newer row stored between two calls shifts the offsets, so the next page
// repeats a row; queryMessagesWithChatIdBefore does not count from the end and keeps its place.
std::optional<QList<ADTChatMessage>> ChatRowStore::queryMessagesWithChatId(const QString& chatId, int offset, int limit)
{
    // SQLite reads a negative LIMIT as no limit at all, so such values end here with an empty
    // page.
    if (offset < 0 || limit <= 0)
        return QList<ADTChatMessage>();
    return connection_.locked([&] {
        return newestFirstPage(QStringLiteral("SELECT rowid AS storeRowId, * FROM messageTable WHERE loginUserId = ? "
                                              "AND m_chatId = ? AND %1 ORDER BY m_strTime DESC, rowid DESC "
                                              "LIMIT ? OFFSET ?")
                                   .arg(kListedTypes),
                               {StoreConnection::userId(), bound(chatId), limit, offset});
    });
}

std::optional<QList<ADTChatMessage>>
ChatRowStore::queryMessagesWithChatIdBefore(const QString& chatId, const ADTChatMessage* oldest, int limit)
{
    if (limit <= 0)
        return QList<ADTChatMessage>();
    if (!oldest || oldest->m_storeRowId <= 0)
        return queryMessagesWithChatId(chatId, 0, limit);
    // (time, rowid) is the order of the chat's time index (rowid is its
    // last, implicit column), so the page starts where the shown rows end
    // without stepping over them.
    return connection_.locked([&] {
        // The pair compares the time first and the rowid on a tie. With the oldest shown row at
        // time T and rowid 57, a row at T with rowid 56 qualifies, one at T with 58 does not, and
        // one with an earlier time does. ORDER BY has to use the same pair, or pages would overlap
        // or leave gaps.
        return newestFirstPage(
            QStringLiteral("SELECT rowid AS storeRowId, * FROM messageTable WHERE loginUserId = ? "
                           "AND m_chatId = ? AND (m_strTime, rowid) < (?, ?) AND %1 "
                           "ORDER BY m_strTime DESC, rowid DESC LIMIT ?")
                .arg(kListedTypes),
            {StoreConnection::userId(), bound(chatId), bound(oldest->m_strTime), oldest->m_storeRowId, limit});
    });
}

// The SQL has to ask for the newest first, so that LIMIT cuts off the old end; walking the result
// backwards then gives the chat's order. The caller holds the lock.
std::optional<QList<ADTChatMessage>> ChatRowStore::newestFirstPage(const QString& sql, const QVariantList& params)
{
    const auto rows = connection_.query(sql, params);
    if (!rows)
        return std::nullopt;
    QList<ADTChatMessage> messages;
    messages.reserve(qsizetype(rows->size()));
    for (auto it = rows->rbegin(); it != rows->rend(); ++it)
        messages << historyMessage(*it);
    return messages;
}

// Takes the lock itself. The where text is pasted into the SQL, so it has to be fixed text with
// placeholders, the values going in params. 0 stands for no unread rows and also for a failed
// query.
int ChatRowStore::unreadCount(const QString& where, const QVariantList& params)
{
    return connection_.locked([&] {
        const auto rows =
            connection_.query(QStringLiteral("SELECT COUNT(*) AS unread FROM messageTable WHERE ") + where, params);
        return rows && !rows->empty() ? int(integer(rows->front(), QStringLiteral("unread"))) : 0;
    });
}

int ChatRowStore::numOfUnreadedMessage()
{
    return unreadCount(QStringLiteral("loginUserId = ? AND m_messageStatus = ?"),
                       {StoreConnection::userId(), ADTChatMessage::kStatusUnread});
}

int ChatRowStore::numOfUnreadedMessageWithMsg(const ADTChatMessage& message)
{
    return unreadCount(QStringLiteral("loginUserId = ? AND m_messageStatus = ? AND m_chatId = ?"),
                       {StoreConnection::userId(), ADTChatMessage::kStatusUnread, bound(message.m_chatId)});
}

bool ChatRowStore::updateMsgStatusTo(int state, const QString& cid)
{
    return updateMsgStatusToOfUser(state, cid, StoreConnection::userId());
}

// An id that is no integer answers false without touching the store.
bool ChatRowStore::updateMsgStatusToOfUser(int state, const QString& cid, const QString& userId)
{
    const auto id = rowId(cid);
    if (!id)
        return false;
    return exec(QStringLiteral("UPDATE messageTable SET m_messageStatus = ? WHERE ID = ? AND loginUserId = ?"),
                {state, *id, bound(userId)});
}

bool ChatRowStore::updateMsgStatusToWithChatid(int state, const QString& chatId)
{
    return updateMsgStatusToWithChatidOfUser(state, chatId, StoreConnection::userId());
}

// Only rows still unread change; rows in another state keep it, so marking a chat does not
// overwrite the states of its other messages.
bool ChatRowStore::updateMsgStatusToWithChatidOfUser(int state, const QString& chatId, const QString& userId)
{
    return exec(QStringLiteral("UPDATE messageTable SET m_messageStatus = ? WHERE m_chatId = ? "
                               "AND m_messageStatus = ? AND loginUserId = ?"),
                {state, bound(chatId), ADTChatMessage::kStatusUnread, userId});
}

bool ChatRowStore::updateMsgUrlWith(const QString& url, const QString& cid)
{
    return updateMsgUrlWithOfUser(url, cid, StoreConnection::userId());
}

bool ChatRowStore::updateMsgUrlWithOfUser(const QString& url, const QString& cid, const QString& userId)
{
    const auto id = rowId(cid);
    if (!id)
        return false;
    return exec(QStringLiteral("UPDATE messageTable SET mediaPath = ? WHERE ID = ? AND loginUserId = ?"),
                {bound(url), *id, bound(userId)});
}

bool ChatRowStore::updateResentMsg(const QString& oldCid, const QString& newCid, int state, const QString& mediaPath,
                                   const QString& body)
{
    return updateResentMsgOfUser(oldCid, newCid, state, mediaPath, body, StoreConnection::userId());
}

// Both ids are parsed before anything is written, so a bad new id leaves the old row whole. A
// single UPDATE changes id, state, path and body together, so no reader sees a mix. m_strTime is
// not touched, which keeps the message at its place in the chat. Afterwards the row is found by
// newCid.
bool ChatRowStore::updateResentMsgOfUser(const QString& oldCid, const QString& newCid, int state,
                                         const QString& mediaPath, const QString& body, const QString& userId)
{
    const auto oldId = rowId(oldCid);
    const auto newId = rowId(newCid);
    if (!oldId || !newId)
        return false;
    return exec(QStringLiteral("UPDATE messageTable SET ID = ?, msgId = ?, m_messageStatus = ?, mediaPath = ?, "
                               "m_strMessageBody = ? WHERE ID = ? AND loginUserId = ?"),
                {*newId, bound(newCid), state, bound(mediaPath), bound(body), *oldId, bound(userId)});
}

// Removes rows of all content types, including those that kListedTypes keeps out of the history.
bool ChatRowStore::deleteAllMsgWithOppositeChatId(const QString& chatId)
{
    return exec(QStringLiteral("DELETE FROM messageTable WHERE m_chatId = ? AND loginUserId = ?"),
                {bound(chatId), StoreConnection::userId()});
}

bool ChatRowStore::deleteAnMsgWith(const QString& cid)
{
    const auto id = rowId(cid);
    if (!id)
        return false;
    return exec(QStringLiteral("DELETE FROM messageTable WHERE ID = ? AND loginUserId = ?"),
                {*id, StoreConnection::userId()});
}

// Called with the lock held. A failed query counts as no header, and insertStampedMessage then
// lets the new row show one. LIMIT 1 is enough, since only existence matters.
bool ChatRowStore::hasShowtimeLabel(const QString& belongToDuration)
{
    const auto rows = connection_.query(QStringLiteral("SELECT timeTitleState FROM messageTable WHERE loginUserId = ? "
                                                       "AND belongToDuration = ? AND timeTitleState = ? LIMIT 1"),
                                        {StoreConnection::userId(), bound(belongToDuration), 1});
    return rows && !rows->empty();
}

bool ChatRowStore::isHaveExistedShowtimeLabelMsg(const QString& belongToDuration)
{
    return connection_.locked([&] { return hasShowtimeLabel(belongToDuration); });
}
