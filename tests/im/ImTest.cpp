/*
 * Connects the chat sign-in manager to loopback servers and a test broker, and gives tests
 * blocking versions of its asynchronous steps. Signing in, sending and signing out each start the
 * action and then run the event loop until its effect shows. RecordingScreen keeps what reaches
 * the delegate, and the row helpers turn stored messages into short comparable strings. Addresses
 * must be in the environment before the constants are reloaded, and the manager is reset only
 * after that.
 */
#include "ImTest.h"

#include "app/base/LoginUserUtil.h"
#include "app/base/ServerConstants.h"
#include "imkit/VYImKit.h"
#include "imkit/store/MTDatabase.h"
#include "platform/db/Database.h"
#include "platform/dispatch/Dispatch.h"
#include "platform/foundation/Values.h"
#include "services/SqliteDataManager.h"
#include "tests/support/Waits.h"

#include <memory>

#include <gtest/gtest.h>

using testsupport::StandInReply;
using testsupport::waitUntil;

void RecordingScreen::note()
{
    // Once a call has come on another thread the flag stays false, so a test can check it a single
    // time at the end.
    onMain = onMain && plat::isMainThread();
}

void RecordingScreen::onReceivedNewMessageCallback(const ADTChatMessage& message)
{
    note();
    received.append(message);
}

void RecordingScreen::OnGetHistoryMessages(const QList<ADTChatMessage>& messages)
{
    note();
    // Each call adds one entry, even for an empty page, so the number of entries is the number of
    // deliveries.
    pages.append(messages);
}

void RecordingScreen::Msg(const VYMessagePtr& message, int sendStatus, float progress)
{
    note();
    // A message with kit id 12 and state 1 is kept as "12 1".
    sends.append(QStringLiteral("%1 %2").arg(static_cast<qint64>(message->msgID)).arg(sendStatus));
    EXPECT_EQ(progress, 1.0f);
}

void RecordingScreen::levelMeterChanged(int)
{
    // The level itself is not kept; only the thread of the call matters here.
    note();
}

void ImTest::SetUp()
{
    AppTest::SetUp();
    // The replies are in place before the addresses are published, so the kit finds an answer from
    // its first request on.
    chatServer.onPath("/ClientAPI/gettime", StandInReply::json("{}"));
    chatServer.onPath("/ClientAPI/cancellationuserinfo", StandInReply::json(R"({"result":0})"));
    chatServer.onPath("/ClientAPI/checkuserpwd", StandInReply::json(loginReply(4711, "1023_4711")));
    qputenv("VARI_ZIDU_TERMINAL_URL", server.serverAddress().toUtf8());
    qputenv("VARI_ZIDU_IM_HTTP_URL", chatServer.serverAddress().toUtf8());
    qputenv("VARI_ZIDU_BROKER_URL", QStringLiteral("mqtt://127.0.0.1:%1").arg(broker.port()).toUtf8());
    ServerConstants::reload();
    LoginUserUtil::setSignedOut(false);
    LoginUserUtil::writeDictionaryToPlist(
        QVariantMap{{"id", 4711}, {"type", 1}, {"access_token", "tok-4711"}, {"login_name", "wanglaoshi"}});
    // The reset comes last, so the manager starts over with the new addresses and the new sign-in
    // record.
    chat().resetForTesting();
}

void ImTest::TearDown()
{
    // Signing out needs the servers and their addresses, so it comes before anything is taken
    // down. If its wait fails, only signOut returns early and the steps below still run.
    signOut();
    chat().resetForTesting();
    // Waits for the kit's remaining database work before the base class tears down.
    MTDatabase::dispatchOnDatabaseThread([] {}, true);
    qunsetenv("VARI_ZIDU_TERMINAL_URL");
    qunsetenv("VARI_ZIDU_IM_HTTP_URL");
    qunsetenv("VARI_ZIDU_BROKER_URL");
    ServerConstants::reload();
    AppTest::TearDown();
}

QByteArray ImTest::loginReply(int userid, const QString& identity, const QString& session)
{
    // The number fills the first place, then both texts are put in together, so a percent sign in
    // the identity is not taken for a place marker. With 4711 and "1023_4711" the reply has userid
    // 4711, that identification and sessionid "s1".
    return QStringLiteral(R"({"result":0,"userid":%1,"identification":"%2","prefix":"","sessionid":"%3"})")
        .arg(userid)
        .arg(identity, session)
        .toUtf8();
}

void ImTest::signIn()
{
    chat().loginIM();
    // On a timeout the message shows how far the connection got: the number of packets, and the
    // first 32 raw bytes of the newest connection, or of connection 0 when no packet came.
    ASSERT_TRUE(waitUntil([] { return chat().isImLogined(); }, 10000))
        << "the broker got " << broker.packets().size() << " packets; first bytes of the newest connection: "
        << broker.rawBytes(int(broker.packets().isEmpty() ? 0 : broker.packets().last().connection))
               .left(32)
               .toHex(' ')
               .constData();
}

void ImTest::settle()
{
    // The order matters: finishing the database work can post results to the main queue, which is
    // drained afterwards.
    MTDatabase::dispatchOnDatabaseThread([] {}, true);
    testsupport::drainMainQueue();
}

std::optional<ADTChatMessage> ImTest::sendThroughManager(const ADTChatMessage& row)
{
    // Both callbacks share this holder, so one that runs after the function has returned still has
    // valid memory.
    auto taken = std::make_shared<std::optional<ADTChatMessage>>();
    // A picture's row comes at once, its files once made.
    auto changed = [taken](const ADTChatMessage& made) {
        // A change reported before the row was taken is dropped, as there is nothing yet to
        // update.
        if (!taken->has_value())
            return;
        (*taken)->m_strMediaPath = made.m_strMediaPath;
        (*taken)->m_strMessageBody = made.m_strMessageBody;
    };
    // A refused send returns at once, without waiting for a callback.
    if (!chat().sendMessage(
            row, [taken](const ADTChatMessage& sent) { *taken = sent; }, changed))
        return std::nullopt;
    const bool picture = row.m_contentType == ADTChatMessage::kContentPicture;
    // For a picture the row alone is not enough: its body is filled in later by the change
    // callback, so the wait goes on until it is no longer empty.
    if (!waitUntil([&] { return taken->has_value() && (!picture || !(*taken)->m_strMessageBody.isEmpty()); }, 10000))
        ADD_FAILURE() << "the send was never taken, or its picture never made";
    // After a timeout the failure is recorded but the function still returns, possibly with
    // nothing, so callers must check the result.
    return *taken;
}

void ImTest::signOut()
{
    chat().logoutFromIMServer();
    // The kit's user id going back to 0 is taken as the sign that the sign-out is complete.
    ASSERT_TRUE(waitUntil([] { return VYImKitInstance()->userid() == 0; }, 10000));
}

QList<testsupport::StandInRequest> ImTest::chatRequests(const QString& path) const
{
    QList<testsupport::StandInRequest> found;
    for (const auto& request : chatServer.requests()) {
        // The path must match exactly; the requests found keep the order of the server's log.
        if (request.path == path)
            found.append(request);
    }
    return found;
}

namespace {

QString rowText(const QVariantMap& row)
{
    QStringList parts;
    // The column order is fixed, because tests compare the whole string. A "|" inside the message
    // body is not escaped.
    for (const char* column : {"m_chatId", "m_contentType", "m_messageStatus", "m_isFromSelf", "m_oppositeChaterId",
                               "m_strMessageBody", "mediaPath", "duration"})
        parts << plat::stringValue(row.value(QString::fromLatin1(column)));
    return parts.join(QLatin1Char('|'));
}

} // namespace

QStringList ImTest::storedRows()
{
    QStringList rows;
    for (const QVariantMap& row :
         SqliteDataManager::sharedInstance()
             .db()
             ->executeQuery(QStringLiteral("SELECT * FROM messageTable WHERE loginUserId = ? ORDER BY rowid"),
                            {LoginUserUtil::userId()})
             .value_or(std::vector<QVariantMap>{}))
        rows << rowText(row);
    return rows;
}

QString ImTest::storedRow(const QString& id)
{
    const auto rows = SqliteDataManager::sharedInstance().db()->executeQuery(
        QStringLiteral("SELECT * FROM messageTable WHERE ID = ? AND loginUserId = ?"),
        {id.toLongLong(), LoginUserUtil::userId()});
    return !rows || rows->empty() ? QStringLiteral("<none>") : rowText(rows->front());
}
