#pragma once

#include "tests/support/AppTest.h"

#include "services/ADTChatMessage.h"

#include <QDateTime>
#include <QString>
#include <QVariantList>
#include <QVariantMap>

#include <vector>

namespace storetest {

// The text that every store must keep as it is: quotes, a percent sign, an
// emoji outside the basic plane and Chinese.
inline const QString kAwkwardText = QStringLiteral("O'Neil's 50% 😀 作业");
// A text that would end the statement if it were pasted into the SQL.
inline const QString kStatementText = QStringLiteral("x'); DROP TABLE messageTable; --");

// Makes `id` (of user type `type`) the signed-in user, as a login does.
void signIn(const QString& id, const QString& type = QStringLiteral("1"));

// Pins the clock to a local time "yyyy-MM-dd HH:mm:ss".
void pinClock(const QString& localTime);

// A text message of a one-to-one chat with the given kit message id.
ADTChatMessage textMessage(const QString& chatId, qint64 id, const QString& body = QStringLiteral("hi"));

// Rows of the app store's file, read on a connection of its own (column
// name -> value), so a test sees what is on disk.
std::vector<QVariantMap> rawRows(const QString& sql, const QVariantList& params = {});
bool rawExec(const QString& sql, const QVariantList& params = {});

} // namespace storetest
