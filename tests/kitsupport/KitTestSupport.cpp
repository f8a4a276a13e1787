#include "tests/kitsupport/KitTestSupport.h"

#include "imkit/connection/TGSession.h"
#include "platform/net/Reachability.h"

#include "imkit/messages/VYMessageText.h"
#include "imkit/store/MTDatabase.h"
#include "platform/dispatch/Dispatch.h"

using testsupport::StandInReply;
using testsupport::waitUntil;

// A null message adds an event but no entry in messages_, so the two lists can differ in length.
// onMain_ is sticky: one call off the main thread leaves it false for good.
void RecordingListener::record(const char* kind, const VYMessagePtr& message)
{
    const bool main = plat::isMainThread();
    std::lock_guard lock(mutex_);
    onMain_ = onMain_ && main;
    if (!message) {
        events_.append(QString::fromLatin1(kind));
        return;
    }
    const auto* text = dynamic_cast<const VYMessageText*>(message.get());
    // A sent message with mStatus 1 becomes "sent 1" and a received text "hi" becomes "received
    // hi"; a received message that is not text shows its mType number instead.
    events_.append(QString::fromLatin1(kind) + QLatin1Char(' ')
                   + (QLatin1String(kind) == QLatin1String("sent")
                          ? QString::number(message->mStatus)
                          : (text ? text->messageText : QString::number(message->mType))));
    messages_.append(message);
}

QStringList RecordingListener::events() const
{
    std::lock_guard lock(mutex_);
    return testsupport::ownCopy(events_);
}

QList<VYMessagePtr> RecordingListener::messages() const
{
    std::lock_guard lock(mutex_);
    return testsupport::ownCopy(messages_);
}

bool RecordingListener::allOnMainThread() const
{
    std::lock_guard lock(mutex_);
    return onMain_;
}

void RecordingConnectDelegate::record(const QString& event)
{
    const bool main = plat::isMainThread();
    std::lock_guard lock(mutex_);
    events_.append(event);
    onMain_ = onMain_ && main;
}

QStringList RecordingConnectDelegate::events() const
{
    std::lock_guard lock(mutex_);
    return testsupport::ownCopy(events_);
}

bool RecordingConnectDelegate::allOnMainThread() const
{
    std::lock_guard lock(mutex_);
    return onMain_;
}

void KitTest::SetUp()
{
    StoreTest::SetUp();
    server.onPath("/ClientAPI/gettime", StandInReply::json("{}"));
    server.onPath("/ClientAPI/cancellationuserinfo", StandInReply::json(R"({"result":0})"));
    kit = VYImKitInstance();
    kit->setHttpServerAddress(QStringLiteral("127.0.0.1:%1").arg(server.port()));
    kit->connectHost("127.0.0.1", broker.port(), connection);
    kit->addMessageListener(listener);
}

void KitTest::TearDown()
{
    // A failed wait in signOut() returns from that helper only, so the steps below still run.
    signOut();
    // A test that took the network away leaves it back for the next one.
    plat::Reachability::setStatusForTesting(plat::Reachability::ReachableViaWiFi);
    kit->session->resumeNetwork();
    StoreTest::TearDown();
}

QByteArray KitTest::loginReply(int userid, const QString& prefix, const QString& id, const QString& session)
{
    // The second call fills %2 to %4 in one pass, so a percent sign inside a value is not
    // substituted again. User 7 with prefix "p" and id "42" gets the identification "p42".
    return QStringLiteral(R"({"result":0,"userid":%1,"identification":"%2%3","prefix":"%2","sessionid":"%4"})")
        .arg(userid)
        .arg(prefix, id, session)
        .toUtf8();
}

void KitTest::signIn(int userid, const QString& id, const QString& prefix)
{
    server.onPath("/ClientAPI/checkuserpwd", StandInReply::json(loginReply(userid, prefix, id)));
    // Both lists keep entries from earlier sign-ins, so the waits compare with counts taken before
    // the login: a second sign-in waits for the second code.
    const int connects = int(connection->events().count("connect 0"));
    const int logins = int(loginCodes.size());
    kit->login("1023_" + id, "secret", "token", false, [this](qint32 code) { loginCodes.append(code); });
    ASSERT_TRUE(waitUntil([&] { return loginCodes.size() == logins + 1; }));
    ASSERT_EQ(loginCodes.last(), 0);
    ASSERT_TRUE(waitUntil([&] { return connection->events().count("connect 0") == connects + 1; }));
    // The user's store opens on the database thread, apart from the
    // connection: once the work queued there before now has run, it is open.
    MTDatabase::dispatchOnDatabaseThread([] {}, true);
}

void KitTest::signOut()
{
    bool done = false;
    kit->logout([&](qint32) { done = true; });
    ASSERT_TRUE(waitUntil([&] { return done; }));
}

QStringList KitTest::storedMessages(int userid)
{
    // User 7 is read from MQTTIM7.db, one row per message in mid order.
    return sqlite(storePath(QStringLiteral("MQTTIM%1").arg(userid)),
                  "SELECT uid, send_state, out, read_state FROM message_v30 ORDER BY mid");
}

QList<testsupport::StandInRequest> KitTest::requestsTo(const QString& path) const
{
    QList<testsupport::StandInRequest> found;
    for (const auto& request : server.requests()) {
        if (request.path == path)
            found.append(request);
    }
    return found;
}
