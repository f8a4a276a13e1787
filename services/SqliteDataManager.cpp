#include "services/SqliteDataManager.h"

#include "services/ServicesLog.h"
#include "services/NewNotiUtil.h"
#include "services/SpeSqliteUpdateManager.h"
#include "services/StoreStatements.h"
#include "services/sqliteADO.h"

#include "app/base/LoginUserUtil.h"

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
    bool ok = false;
    const qint64 id = cid.trimmed().toLongLong(&ok);
    if (!ok) {
        qCWarning(lcServices).noquote() << "a chat row id that is no integer:" << cid;
        return std::nullopt;
    }
    return id;
}

ADTChatMessage messageFromRow(const QVariantMap& row)
{
    ADTChatMessage message;
    message.m_idInDB = QString::number(integer(row, QStringLiteral("ID")));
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

ADTIMGroup groupFromRow(const QVariantMap& row)
{
    ADTIMGroup group;
    group.m_strGroupId = text(row, QStringLiteral("groupId"));
    group.m_strId = text(row, QStringLiteral("id"));
    group.m_strGroupName = text(row, QStringLiteral("groupName"));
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

// A value of a notice record as it is stored: a number as its integer in
// decimal, a text as it is, JSON null and a missing key as the empty text.
QString noticeValue(const QVariantMap& notice, const QString& key)
{
    const QVariant value = plat::valueForKey(notice, key);
    if (plat::isNil(value) || plat::isNull(value))
        return QStringLiteral("");
    if (plat::isNumber(value))
        return QString::number(plat::longLongValue(value));
    return plat::stringValue(value);
}

QString userId()
{
    return bound(LoginUserUtil::userId());
}

QString userType()
{
    return bound(LoginUserUtil::userType());
}

} // namespace

SqliteDataManager& SqliteDataManager::sharedInstance()
{
    static SqliteDataManager* const store = new SqliteDataManager;
    return *store;
}

SqliteDataManager::SqliteDataManager()
{
    SpeSqliteUpdateManager::createOrUpdateDB();
    db_ = SpeSqliteUpdateManager::db();
}

bool SqliteDataManager::execSql(const QString& sql, const QVariantList& params)
{
    QMutexLocker locker(&lock_);
    return storestatements::exec(db_, sql, params);
}

std::optional<std::vector<QVariantMap>> SqliteDataManager::query(const QString& sql, const QVariantList& params)
{
    QMutexLocker locker(&lock_);
    return storestatements::query(db_, sql, params);
}

void SqliteDataManager::performLocked(const std::function<void()>& block)
{
    QMutexLocker locker(&lock_);
    block();
}

// ---- chat rows ----

bool SqliteDataManager::insertMessage(const ADTChatMessage& message)
{
    QMutexLocker locker(&lock_);
    return execSql(
        QStringLiteral("INSERT INTO messageTable (ID, m_chatId, m_strOppositeSideName, m_strMessageBody, "
                       "m_isFromSelf, m_messageStatus, m_strTime, m_oppositeChaterId, m_contentType, m_chatType, "
                       "mediaPath, loginUserId, duration, timeTitleState, belongToDuration, msgId, fileId, isNeedTop) "
                       "VALUES (?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)"),
        {plat::longLongValue(message.m_idInDB), bound(message.m_chatId), bound(message.m_strOppositeSideName),
         bound(message.m_strMessageBody), message.m_isFromSelf, message.m_messageStatus, bound(message.m_strTime),
         bound(message.m_oppositeChaterId), message.m_contentType, message.m_chatType,
         bound(message.m_strMediaPath), userId(), message.m_duration, message.m_timeLabState,
         bound(message.m_strBelongToDuration), bound(message.m_msgid), bound(message.m_strFileId),
         bound(message.m_strIsNeedTop)});
}

QList<ADTChatMessage> SqliteDataManager::queryCellChatLastMsg(int number)
{
    QMutexLocker locker(&lock_);
    QList<ADTChatMessage> messages;
    // Each chat once, where its oldest stored row stands.
    const auto chats = query(QStringLiteral("SELECT m_chatId FROM messageTable WHERE %1 AND loginUserId = ? "
                                            "GROUP BY m_chatId ORDER BY MIN(rowid)")
                                 .arg(kListedTypes),
                             {userId()});
    if (!chats)
        return messages;
    for (const QVariantMap& row : *chats) {
        const QVariant chatId = row.value(QStringLiteral("m_chatId"));
        if (auto newest = queryFinalMessageWithChatId(plat::stringValue(chatId), number))
            messages << *newest;
    }
    return messages;
}

std::optional<ADTChatMessage> SqliteDataManager::queryFinalMessageWithChatId(const QString& chatId, int)
{
    QMutexLocker locker(&lock_);
    const auto rows = query(QStringLiteral("SELECT * FROM messageTable WHERE loginUserId = ? AND %1 AND m_chatId = ? "
                                           "ORDER BY ID DESC, rowid DESC LIMIT 1")
                                .arg(kListedTypes),
                            {userId(), bound(chatId)});
    if (!rows || rows->empty())
        return std::nullopt;
    return messageFromRow(rows->front());
}

QList<ADTChatMessage> SqliteDataManager::queryAllMessagesWithChatId(const QString& chatId)
{
    QMutexLocker locker(&lock_);
    QList<ADTChatMessage> messages;
    // Rows of equal time keep the order in which they were stored.
    const auto rows = query(QStringLiteral("SELECT * FROM messageTable WHERE m_chatId = ? AND loginUserId = ? AND %1 "
                                           "ORDER BY m_strTime, rowid")
                                .arg(kListedTypes),
                            {bound(chatId), userId()});
    if (!rows)
        return messages;
    messages.reserve(qsizetype(rows->size()));
    for (const QVariantMap& row : *rows) {
        ADTChatMessage message = messageFromRow(row);
        message.m_isInsertLastSection = false;
        if (ADTChatMessage::isJsonBody(message.m_strMessageBody))
            message.m_contentType = ADTChatMessage::kContentPicture;
        messages << message;
    }
    return messages;
}

int SqliteDataManager::numOfUnreadedMessage()
{
    QMutexLocker locker(&lock_);
    const auto rows = query(QStringLiteral("SELECT COUNT(*) AS unread FROM messageTable WHERE loginUserId = ? "
                                           "AND m_messageStatus = ?"),
                            {userId(), ADTChatMessage::kStatusUnread});
    return rows && !rows->empty() ? int(integer(rows->front(), QStringLiteral("unread"))) : 0;
}

int SqliteDataManager::numOfUnreadedMessageWithMsg(const ADTChatMessage& message)
{
    QMutexLocker locker(&lock_);
    const auto rows = query(QStringLiteral("SELECT COUNT(*) AS unread FROM messageTable WHERE loginUserId = ? "
                                           "AND m_messageStatus = ? AND m_chatId = ?"),
                            {userId(), ADTChatMessage::kStatusUnread, bound(message.m_chatId)});
    return rows && !rows->empty() ? int(integer(rows->front(), QStringLiteral("unread"))) : 0;
}

bool SqliteDataManager::updateMsgStatusTo(int state, const QString& cid)
{
    const auto id = rowId(cid);
    if (!id)
        return false;
    return execSql(QStringLiteral("UPDATE messageTable SET m_messageStatus = ? WHERE ID = ? AND loginUserId = ?"),
                   {state, *id, userId()});
}

bool SqliteDataManager::updateMsgStatusToWithChatid(int state, const QString& chatId)
{
    return execSql(QStringLiteral("UPDATE messageTable SET m_messageStatus = ? WHERE m_chatId = ? "
                                  "AND m_messageStatus = ? AND loginUserId = ?"),
                   {state, bound(chatId), ADTChatMessage::kStatusUnread, userId()});
}

bool SqliteDataManager::updateMsgUrlWith(const QString& url, const QString& cid)
{
    const auto id = rowId(cid);
    if (!id)
        return false;
    return execSql(QStringLiteral("UPDATE messageTable SET mediaPath = ? WHERE ID = ? AND loginUserId = ?"),
                   {bound(url), *id, userId()});
}

bool SqliteDataManager::deleteAllMsgWithOppositeChatId(const QString& chatId)
{
    return execSql(QStringLiteral("DELETE FROM messageTable WHERE m_chatId = ? AND loginUserId = ?"),
                   {bound(chatId), userId()});
}

bool SqliteDataManager::deleteAnMsgWith(const QString& cid)
{
    const auto id = rowId(cid);
    if (!id)
        return false;
    return execSql(QStringLiteral("DELETE FROM messageTable WHERE ID = ? AND loginUserId = ?"), {*id, userId()});
}

bool SqliteDataManager::isHaveExistedShowtimeLabelMsg(const QString& belongToDuration)
{
    QMutexLocker locker(&lock_);
    const auto rows = query(QStringLiteral("SELECT timeTitleState FROM messageTable WHERE loginUserId = ? "
                                           "AND belongToDuration = ? AND timeTitleState = ? LIMIT 1"),
                            {userId(), bound(belongToDuration), 1});
    return rows && !rows->empty();
}

// ---- groups and members ----

bool SqliteDataManager::saveGroupToDB(const ADTIMGroup& group)
{
    QMutexLocker locker(&lock_);
    clearGroupTableWithGroupId(group.m_strGroupId);
    return execSql(QStringLiteral("INSERT INTO contactGroupTable (groupId, id, groupName, hasshortdn, schoolname, "
                                  "role, type, loginUserId) VALUES (?,?,?,?,?,?,?,?)"),
                   {bound(group.m_strGroupId), bound(group.m_strId), bound(group.m_strGroupName),
                    group.m_isHasShortDn ? QStringLiteral("1") : QStringLiteral("0"), bound(group.m_strSchoolName),
                    bound(group.m_strRole), bound(group.m_strType), userId()});
}

bool SqliteDataManager::clearGroupTableWithGroupId(const QString& groupChatId)
{
    return execSql(QStringLiteral("DELETE FROM contactGroupTable WHERE loginUserId = ? AND groupId = ?"),
                   {userId(), bound(groupChatId)});
}

bool SqliteDataManager::saveContactToDB(const ADTIMContacter& contacter)
{
    return execSql(QStringLiteral("INSERT INTO contactGroupMemeberTable (groupId, userId, name, mid, remoteId, type, "
                                  "role, dn, shortdn, loginUserId, loginType, loginUserType) "
                                  "VALUES (?,?,?,?,?,?,?,?,?,?,?,?)"),
                   {bound(contacter.m_strGroupId), bound(contacter.m_strId), bound(contacter.m_strName),
                    bound(contacter.m_strMid), bound(contacter.m_strRemoteId), bound(contacter.m_strType),
                    bound(contacter.m_strRole), bound(contacter.m_strDn), bound(contacter.m_strShortDn), userId(),
                    bound(contacter.m_strLoginType), userType()});
}

bool SqliteDataManager::clearContactTableWithGroupId(const QString& groupId)
{
    return execSql(QStringLiteral("DELETE FROM contactGroupMemeberTable WHERE loginUserId = ? "
                                  "AND loginUserType = ? AND groupId = ?"),
                   {userId(), userType(), bound(groupId)});
}

QList<ADTIMContacter> SqliteDataManager::queryAllContactFromDBWith(const QString& groupId)
{
    QMutexLocker locker(&lock_);
    QList<ADTIMContacter> contacters;
    const auto rows = query(QStringLiteral("SELECT * FROM contactGroupMemeberTable WHERE groupId = ? "
                                           "AND loginUserId = ? ORDER BY rowid"),
                            {bound(groupId), userId()});
    if (!rows)
        return contacters;
    for (const QVariantMap& row : *rows)
        contacters << contacterFromRow(row);
    return contacters;
}

std::optional<ADTIMGroup> SqliteDataManager::queryGroupWith(const QString& groupChatId)
{
    QMutexLocker locker(&lock_);
    const auto rows = query(QStringLiteral("SELECT * FROM contactGroupTable WHERE groupId = ? AND loginUserId = ? "
                                           "ORDER BY rowid LIMIT 1"),
                            {bound(groupChatId), userId()});
    if (!rows || rows->empty())
        return std::nullopt;
    ADTIMGroup group = groupFromRow(rows->front());
    group.getMemberArray();
    return group;
}

QString SqliteDataManager::nameOfGroup(const QString& groupChatId)
{
    QMutexLocker locker(&lock_);
    const auto rows = query(QStringLiteral("SELECT groupName FROM contactGroupTable WHERE groupId = ? "
                                           "AND loginUserId = ? ORDER BY rowid DESC LIMIT 1"),
                            {bound(groupChatId), userId()});
    if (!rows || rows->empty())
        return QString();
    return text(rows->front(), QStringLiteral("groupName"));
}

std::optional<ADTIMContacter> SqliteDataManager::queryChaterWithUserId(const QString& userIdOfMember)
{
    QMutexLocker locker(&lock_);
    const auto rows = query(QStringLiteral("SELECT * FROM contactGroupMemeberTable WHERE userId = ? "
                                           "AND loginUserId = ? AND loginUserType = ? ORDER BY rowid LIMIT 1"),
                            {bound(userIdOfMember), userId(), userType()});
    if (!rows || rows->empty())
        return std::nullopt;
    return contacterFromRow(rows->front());
}

bool SqliteDataManager::isExistedGroupWith(const QString& groupChatId)
{
    QMutexLocker locker(&lock_);
    const auto rows = query(QStringLiteral("SELECT groupId FROM contactGroupTable WHERE loginUserId = ? "
                                           "AND groupId = ? LIMIT 1"),
                            {userId(), bound(groupChatId)});
    return rows && !rows->empty();
}

// ---- notice marks ----

bool SqliteDataManager::saveNewNoti(const QVariantMap& notice)
{
    QMutexLocker locker(&lock_);
    const QString code = noticeValue(notice, QStringLiteral("code"));
    const QString user = userId();
    if (!execSql(QStringLiteral("DELETE FROM newNotiMsgTable WHERE code = ? AND userid = ?"), {code, user}))
        return false;
    return execSql(QStringLiteral("INSERT INTO newNotiMsgTable (code, note, id, extension1, extension2, userid) "
                                  "VALUES (?,?,?,?,?,?)"),
                   {code, noticeValue(notice, QStringLiteral("note")), noticeValue(notice, QStringLiteral("id")),
                    noticeValue(notice, QStringLiteral("extension1")),
                    noticeValue(notice, QStringLiteral("extension2")), user});
}

std::optional<QVariantMap> SqliteDataManager::notiMsgWithType(int code)
{
    QMutexLocker locker(&lock_);
    const auto rows = query(QStringLiteral("SELECT * FROM newNotiMsgTable WHERE code = ? AND userid = ? "
                                           "ORDER BY rowid LIMIT 1"),
                            {QString::number(code), userId()});
    if (!rows || rows->empty())
        return std::nullopt;
    const QVariantMap& row = rows->front();
    return QVariantMap{{QStringLiteral("code"), text(row, QStringLiteral("code"))},
                       {QStringLiteral("note"), text(row, QStringLiteral("note"))},
                       {QStringLiteral("id"), text(row, QStringLiteral("id"))},
                       {QStringLiteral("extension1"), text(row, QStringLiteral("extension1"))},
                       {QStringLiteral("extension2"), text(row, QStringLiteral("extension2"))},
                       {QStringLiteral("userId"), text(row, QStringLiteral("userid"))}};
}

bool SqliteDataManager::isHasNewNoti(int code)
{
    QMutexLocker locker(&lock_);
    const auto record = notiMsgWithType(code);
    const qint64 newest = NewNotiUtil::maxIdWith(code);
    if (!record)
        return false;
    return plat::longLongValue(record->value(QStringLiteral("id"))) < newest;
}

bool SqliteDataManager::setNotiToMaxIdWith(int code)
{
    return execSql(QStringLiteral("UPDATE newNotiMsgTable SET id = ? WHERE code = ? AND userid = ?"),
                   {QString::number(NewNotiUtil::maxIdWith(code)), QString::number(code), userId()});
}
