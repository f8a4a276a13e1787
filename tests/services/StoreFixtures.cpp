/*
 * Prepares what the store tests start from, a signed-in user, a fixed clock and sample messages,
 * and reaches the store's file without going through the app's own connection. rawRows() and
 * rawExec() open a new connection for each call, so they see only what has been committed.
 */
#include "tests/services/StoreFixtures.h"

#include "app/base/LoginUserUtil.h"
#include "services/SpeSqliteUpdateManager.h"

#include "platform/db/Database.h"
#include "platform/foundation/DateFormatter.h"

#include <memory>

namespace storetest {

void signIn(const QString& id, const QString& type)
{
    // The token is derived from the id, so two users signed in one after the other get different
    // ones.
    LoginUserUtil::writeDictionaryToPlist(QVariantMap{{QStringLiteral("id"), id},
                                                      {QStringLiteral("type"), type},
                                                      {QStringLiteral("access_token"), QStringLiteral("token-") + id}});
}

void pinClock(const QString& localTime)
{
    // The text carries no zone and is taken as local time. One that does not fit the format gives
    // an invalid QDateTime.
    plat::setNowForTesting(QDateTime::fromString(localTime, QStringLiteral("yyyy-MM-dd HH:mm:ss")));
}

ADTChatMessage textMessage(const QString& chatId, qint64 id, const QString& body)
{
    ADTChatMessage message;
    // One id serves as both the database id and the message id, and the chat id doubles as the
    // other person's id.
    message.m_idInDB = QString::number(id);
    message.m_msgid = message.m_idInDB;
    message.m_chatId = chatId;
    message.m_oppositeChaterId = chatId;
    message.m_strMessageBody = body;
    message.m_contentType = ADTChatMessage::kContentText;
    message.m_chatType = ADTChatMessage::kChatSingle;
    message.m_messageStatus = ADTChatMessage::kStatusUnread;
    return message;
}

namespace {

// A connection of its own to the store of the current home.
std::unique_ptr<plat::Database> rawDatabase()
{
    auto db = std::make_unique<plat::Database>(SpeSqliteUpdateManager::sharedInstance().pathLocalDB());
    db->open();
    return db;
}

} // namespace

std::vector<QVariantMap> rawRows(const QString& sql, const QVariantList& params)
{
    // The temporary connection lives until the end of this expression, so the rows are copied out
    // before it closes. A failed query looks like one without rows.
    return rawDatabase()->executeQuery(sql, params).value_or(std::vector<QVariantMap>{});
}

bool rawExec(const QString& sql, const QVariantList& params)
{
    return rawDatabase()->executeUpdate(sql, params);
}

} // namespace storetest
