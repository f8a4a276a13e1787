/*
 * Stores, reads, deletes and marks as read the chat rows of one SQLite table. Every change goes
 * through run(), which logs a failure, while reads go to the connection directly because they need
 * the rows back. The object holds no state of its own: the connection is fetched from SDBManager
 * for each statement. Statements run on the caller's thread, except the two that mark rows read,
 * which are queued in the background.
 */
#include "services/ChatDetailDB.h"

#include "services/SDBManager.h"
#include "services/ServicesLog.h"

#include "platform/db/Database.h"
#include "platform/dispatch/Dispatch.h"
#include "platform/foundation/Values.h"

namespace {

// IF NOT EXISTS lets this run for each new ChatDetailDB. It leaves an existing table as it is, so
// a column added here does not reach a table made earlier.
const QString kCreate = QStringLiteral(
    "CREATE TABLE IF NOT EXISTS IMChatDetail_2 (uid INTEGER PRIMARY KEY AUTOINCREMENT, action VARCHAR(100), "
    "user_name VARCHAR(100), contact_id VARCHAR(100), contact_name VARCHAR(100), session_name VARCHAR(100), "
    "group_id VARCHAR(100), timestamp VARCHAR(100), content VARCHAR(500), msg_type VARCHAR(100), "
    "content_type VARCHAR(100), usertype VARCHAR(100), type VARCHAR(100), unread INTEGER DEFAULT 1)");

// Shared by both reads. Values are picked by column name, so the order is free, but a name used in
// infoOf() or for the first uid must be in the list.
const QString kColumns = QStringLiteral(
    "uid, action, contact_id, contact_name, group_id, session_name, timestamp, content, msg_type, content_type, "
    "usertype, type, unread");

// A NULL column reads as the empty text, as the screens compare texts.
QString text(const QVariantMap& row, const char* column)
{
    const QVariant value = row.value(QLatin1String(column));
    return plat::isNil(value) || plat::isNull(value) ? QString(QLatin1String("")) : plat::stringValue(value);
}

// The uid is not carried into the record; the fetch takes it from the row itself.
ChatDetailInfo infoOf(const QVariantMap& row)
{
    ChatDetailInfo info;
    info.action = text(row, "action");
    info.contact_id = text(row, "contact_id");
    info.contact_name = text(row, "contact_name");
    info.group_id = text(row, "group_id");
    info.session_name = text(row, "session_name");
    info.timestamp = text(row, "timestamp");
    info.content = text(row, "content");
    info.msg_type = text(row, "msg_type");
    info.content_type = text(row, "content_type");
    info.usertype = text(row, "usertype");
    info.type = text(row, "type");
    info.unread = plat::intValue(row.value(QStringLiteral("unread")));
    return info;
}

} // namespace

ChatDetailDB::ChatDetailDB()
{
    // A failure is only logged and the object still comes into being; later calls then report
    // their own failures.
    run(kCreate, {}, "create the table");
}

plat::Database& ChatDetailDB::db()
{
    return SDBManager::defaultDBManager().dataBase();
}

bool ChatDetailDB::run(const QString& sql, const QVariantList& values, const char* what)
{
    if (db().executeUpdate(sql, values))
        return true;
    // The message is read right after the failed statement, before another one on the shared
    // connection can replace it. The what text completes the sentence in the log.
    qCWarning(lcServices).noquote() << "chat detail store: cannot" << what << ":" << db().lastErrorMessage();
    return false;
}

bool ChatDetailDB::saveChatDetail(const ChatDetailInfo& info, const QString& userName)
{
    // Values are bound by position, so their order must match the column list. unread is left out
    // and takes the table's default of 1, whatever info.unread holds: a stored row starts unread.
    return run(QStringLiteral("INSERT INTO IMChatDetail_2 (action, user_name, contact_id, contact_name, "
                              "session_name, group_id, timestamp, content, msg_type, content_type, usertype, type) "
                              "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
               {info.action, userName, info.contact_id, info.contact_name, info.session_name, info.group_id,
                info.timestamp, info.content, info.msg_type, info.content_type, info.usertype, info.type},
               "store a row");
}

bool ChatDetailDB::fetchChatContentWithLogoname(const QString& userName, const QString& contactId, qint64 index,
                                                const QString& groupId, const FetchCompletion& completion)
{
    Q_UNUSED(index)
    std::optional<std::vector<QVariantMap>> read;
    // A group id takes precedence, and contactId is then ignored, so the rows of all senders in
    // the group come back.
    if (!groupId.isEmpty()) {
        read = db().executeQuery(QStringLiteral("SELECT %1 FROM IMChatDetail_2 WHERE user_name = ? AND group_id = ? "
                                                "ORDER BY timestamp")
                                     .arg(kColumns),
                                 {userName, groupId});
    } else {
        // The condition on group_id keeps out rows that carry the same contact but belong to a
        // group chat. The timestamp column holds text, so the order is that of text: "10" comes
        // before "9".
        read = db().executeQuery(QStringLiteral("SELECT %1 FROM IMChatDetail_2 WHERE contact_id = ? AND user_name = ? "
                                                "AND group_id = '' ORDER BY timestamp")
                                     .arg(kColumns),
                                 {contactId, userName});
    }
    if (!read) {
        qCWarning(lcServices).noquote() << "chat detail store: cannot read a conversation:" << db().lastErrorMessage();
        return false;
    }
    const std::vector<QVariantMap>& rows = *read;
    QList<ChatDetailInfo> infos;
    infos.reserve(qsizetype(rows.size()));
    for (const QVariantMap& row : rows)
        infos << infoOf(row);
    // Belongs to the row with the earliest timestamp, which need not be the lowest uid if rows
    // were stored out of order.
    const qint64 firstUid = rows.empty() ? -1 : plat::longLongValue(rows.front().value(QStringLiteral("uid")));
    // The list is a local passed by reference: the completion may change it or move it away, but
    // must not keep a reference to it.
    if (completion)
        completion(infos, firstUid);
    // True for an empty conversation too; only a failed read gives false.
    return true;
}

void ChatDetailDB::deleteWithName(const QString& contactId, const QString& userName)
{
    // Has no condition on group_id, unlike the one-to-one read, so the contact's rows in group
    // chats go as well.
    run(QStringLiteral("DELETE FROM IMChatDetail_2 WHERE user_name = ? AND contact_id = ?"), {userName, contactId},
        "delete a conversation");
}

void ChatDetailDB::deleteWithGroupid(const QString& groupId, const QString& userName)
{
    run(QStringLiteral("DELETE FROM IMChatDetail_2 WHERE user_name = ? AND group_id = ?"), {userName, groupId},
        "delete a group conversation");
}

void ChatDetailDB::deleteWithid(const QString& contactId)
{
    run(QStringLiteral("DELETE FROM IMChatDetail_2 WHERE contact_id = ?"), {contactId}, "delete a contact's rows");
}

void ChatDetailDB::deleteWithGrupid(const QString& groupId)
{
    run(QStringLiteral("DELETE FROM IMChatDetail_2 WHERE group_id = ?"), {groupId}, "delete a group's rows");
}

void ChatDetailDB::updateUnread(const QString& userName, const QString& contactId)
{
    // The ids are captured by value because the caller's strings may be gone when the block runs.
    // run() is static, so the ChatDetailDB need not outlive the call either. A fetch made right
    // afterwards can still see the rows as unread.
    plat::globalQueue().async([userName, contactId] {
        run(QStringLiteral("UPDATE IMChatDetail_2 SET unread = 0 WHERE contact_id = ? AND user_name = ? "
                           "AND group_id = ''"),
            {contactId, userName}, "mark a conversation read");
    });
}

void ChatDetailDB::updateUnreadbygoup(const QString& userName, const QString& groupId)
{
    // Queued in the same way. There is no condition on the contact, so the rows of every sender in
    // the group are marked.
    plat::globalQueue().async([userName, groupId] {
        run(QStringLiteral("UPDATE IMChatDetail_2 SET unread = 0 WHERE group_id = ? AND user_name = ?"),
            {groupId, userName}, "mark a group conversation read");
    });
}
