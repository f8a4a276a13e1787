// Signing the kit in and out against the loopback IM HTTP stand-in and the
// test broker.
#include "imkit/connection/TGSession.h"
#include "imkit/messages/VYMessageText.h"
#include "imkit/util/VYKitLog.h"
#include "platform/foundation/AppFolders.h"
#include "tests/kitsupport/KitTestSupport.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>

using testsupport::MqttTestBroker;
using testsupport::spinFor;
using testsupport::StandInReply;
using testsupport::waitUntil;

namespace {
constexpr quint8 kConnect = 0x10;
constexpr quint8 kPublish = 0x30;
} // namespace

class VYImKitSignInTest : public KitTest {};

TEST_F(VYImKitSignInTest, SignInPostsThePasswordDigestAndConnectsWithTheIdentity)
{
    signIn(123, "42");
    ASSERT_EQ(requestsTo("/ClientAPI/checkuserpwd").size(), 1);
    const auto request = requestsTo("/ClientAPI/checkuserpwd").first();
    EXPECT_EQ(request.fieldNames(),
              (QStringList{"account", "userpwd", "deviceno", "devicetype", "devicetoken", "nobadge"}));
    EXPECT_EQ(request.field("account"), "1023_42");
    // md5(md5("secret") + md5("1023_42")), by the openssl command
    EXPECT_EQ(request.field("userpwd"), "e48537fe95e9aedc8f5a424464c9593c");
    EXPECT_TRUE(QRegularExpression("^[0-9A-F-]{36}$").match(request.field("deviceno")).hasMatch());
    EXPECT_EQ(request.field("devicetype"), "0");
    EXPECT_EQ(request.field("devicetoken"), "token");
    EXPECT_EQ(request.field("nobadge"), "1");

    EXPECT_EQ(kit->userid(), 123);
    EXPECT_EQ(kit->prefix(), "p");
    EXPECT_EQ(kit->userIdf(), "42");
    EXPECT_TRUE(QFileInfo::exists(storePath("MQTTIM123")));
    // Client id and user name: the identification; password: the session id.
    const QByteArray connect = broker.packets(kConnect).value(0).body;
    EXPECT_TRUE(connect.endsWith(QByteArray("\x00\x03p42\x00\x03p42\x00\x02s1", 14)));
    EXPECT_EQ(connection->events(), QStringList{"connect 0"});
    EXPECT_TRUE(connection->allOnMainThread());
}

// The kit's log file stays on the machine, where others may read it: the
// session id, the user's password at the broker, never goes into it.
TEST_F(VYImKitSignInTest, TheSessionIdStaysOutOfTheKitLog)
{
    const QString session = QStringLiteral("Sess-7f3a9c2e51");
    server.onPath("/ClientAPI/checkuserpwd", StandInReply::json(loginReply(123, "p", "42", session)));
    std::optional<qint32> code;
    kit->login("1023_42", "secret", "token", false, [&](qint32 got) { code = got; });
    ASSERT_TRUE(waitUntil([&] { return code.has_value(); }));
    ASSERT_EQ(*code, 0);
    ASSERT_TRUE(waitUntil([&] { return connection->events().contains("connect 0"); }));
    EXPECT_TRUE(broker.packets(kConnect).value(0).body.contains(session.toUtf8())) << "the broker's password";

    VYKitLogFlush();
    QFile file(plat::AppFolders::documents() + "/application-0.log");
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray log = file.readAll();
    EXPECT_TRUE(log.contains("login reply 0")) << log.constData();
    EXPECT_FALSE(log.contains(session.toUtf8())) << log.constData();
}

TEST_F(VYImKitSignInTest, RepliesThatDoNotSignIn)
{
    struct Case {
        const char* name;
        QString password;
        QList<StandInReply> replies;
        qint32 code;
        int requests;
    };
    const Case cases[] = {
        {"empty password", "", {StandInReply::json(loginReply(1, "p", "1"))}, -1, 0},
        {"refused", "secret", {StandInReply::json(R"({"result":3})")}, 3, 1},
        {"no result", "secret", {StandInReply::json(R"({"userid":5,"identification":"5"})")}, -1, 1},
        {"not an object", "secret", {StandInReply::json("[0]")}, -1, 1},
        {"no answer", "secret", {StandInReply::text("busy", "text/plain")}, -1, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto before = requestsTo("/ClientAPI/checkuserpwd").size();
        server.onPath("/ClientAPI/checkuserpwd", c.replies);
        std::optional<qint32> code;
        bool onMain = false;
        kit->login("1023_42", c.password, QString(), true, [&](qint32 got) {
            code = got;
            onMain = plat::isMainThread();
        });
        ASSERT_TRUE(waitUntil([&] { return code.has_value(); }));
        EXPECT_EQ(*code, c.code);
        EXPECT_TRUE(onMain);
        const auto requests = requestsTo("/ClientAPI/checkuserpwd");
        EXPECT_EQ(requests.size() - before, c.requests);
        if (c.requests > 0) {
            EXPECT_EQ(requests.last().field("devicetoken"), "");
            EXPECT_EQ(requests.last().field("nobadge"), "0");
        }
    }
    spinFor(300);
    EXPECT_EQ(broker.connectionCount(), 0);
    EXPECT_EQ(kit->userid(), 0);
}

TEST_F(VYImKitSignInTest, UserIdentityWithAndWithoutItsPrefix)
{
    struct Case {
        QByteArray reply;
        QString prefix;
        QString userIdf;
    };
    const Case cases[] = {
        {R"({"result":0,"userid":1,"identification":"p123","prefix":"p","sessionid":"s"})", "p", "123"},
        {R"({"result":0,"userid":1,"identification":"p123","sessionid":"s"})", "", "p123"},
        {R"({"result":0,"userid":1,"identification":"p123","prefix":7,"sessionid":"s"})", "", "p123"},
        {R"({"result":0,"userid":1,"identification":"q123","prefix":"p","sessionid":"s"})", "p", "q123"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reply.toStdString());
        server.onPath("/ClientAPI/checkuserpwd", StandInReply::json(c.reply));
        std::optional<qint32> code;
        kit->login("1023_1", "secret", "t", false, [&](qint32 got) { code = got; });
        ASSERT_TRUE(waitUntil([&] { return code.has_value(); }));
        EXPECT_EQ(kit->prefix(), c.prefix);
        EXPECT_EQ(kit->userIdf(), c.userIdf);
    }
}

TEST_F(VYImKitSignInTest, RefusedSessionSignsInAgainWithTheKeptDigestAndTheNewSession)
{
    broker.setConnackCode(5);
    server.onPath("/ClientAPI/checkuserpwd", {StandInReply::json(loginReply(123, "p", "42", "old")),
                                              StandInReply::json(loginReply(123, "p", "42", "new"))});
    kit->login("1023_42", "secret", "token", false, nullptr);
    ASSERT_TRUE(waitUntil([&] { return connection->events().contains("disconnect 5"); }));
    broker.setConnackCode(0);
    ASSERT_TRUE(waitUntil([&] { return connection->events().contains("connect 0"); }));
    EXPECT_EQ(connection->events(), (QStringList{"disconnect 5", "connect 0"})); // never "connect 5"

    QStringList digests;
    for (const auto& request : requestsTo("/ClientAPI/checkuserpwd"))
        digests.append(request.field("userpwd"));
    EXPECT_EQ(digests, QStringList(2, "e48537fe95e9aedc8f5a424464c9593c")); // not hashed a second time
    EXPECT_TRUE(broker.packets(kConnect).last().body.endsWith(QByteArray("\x00\x03new", 5)));
}

// The app hears where the broker ended the connection: between packets the
// connection was lost (7); inside a packet's body the packet broke (14).
// Either way the kit connects again.
TEST_F(VYImKitSignInTest, TheAppHearsWhetherTheConnectionEndedInsideAPacket)
{
    signIn(123, "42");
    const QByteArray publish = MqttTestBroker::publish("u/m/p42/p8", "a message cut short", 0);
    const struct {
        const char* where;
        QByteArray sentFirst;
        QString heard;
    } cases[] = {
        {"between packets", {}, "disconnect 7"},
        {"inside the body", publish.left(publish.size() - 4), "disconnect 14"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.where);
        const int connected = int(connection->events().count("connect 0"));
        if (!c.sentFirst.isEmpty())
            broker.send(c.sentFirst);
        broker.closeConnection();
        ASSERT_TRUE(waitUntil([&] { return connection->events().contains(c.heard); }))
            << connection->events().join(", ").toStdString();
        ASSERT_TRUE(waitUntil([&] { return connection->events().count("connect 0") > connected; }, 20000));
    }
    EXPECT_EQ(connection->events(),
              (QStringList{"connect 0", "disconnect 7", "connect 0", "disconnect 14", "connect 0"}));
    EXPECT_TRUE(connection->allOnMainThread());
    EXPECT_TRUE(listener->messages().isEmpty()) << "nothing of the broken packet is delivered";
}

// A send the broker has on the wire but has not acknowledged when she signs
// out is not shown failed (the peer may well have it): it stays being sent,
// as when the app ends, and goes again at her next sign-in.
TEST_F(VYImKitSignInTest, SignOutTellsTheServerAndLeavesASendOnTheWireBeingSent)
{
    signIn(123, "42");
    broker.setHoldPubacks(true);
    auto message = VYMessageText::initWithChatType(0, "8", "hi");
    kit->sendeMessage(message);
    ASSERT_TRUE(waitUntil([&] { return broker.packets(kPublish).size() == 1; }));

    signOut();
    ASSERT_EQ(requestsTo("/ClientAPI/cancellationuserinfo").size(), 1);
    EXPECT_EQ(requestsTo("/ClientAPI/cancellationuserinfo").first().body, "userid=123");
    EXPECT_TRUE(waitUntil([&] { return connection->events().contains("disconnect 0"); }));
    EXPECT_EQ(kit->userid(), 0);
    EXPECT_TRUE(listener->events().isEmpty()) << listener->events().join(',').toStdString();
    EXPECT_EQ(storedMessages(123), QStringList{"u8|0|1|0"});

    // Signed out already: done at once, nothing sent.
    signOut();
    EXPECT_EQ(requestsTo("/ClientAPI/cancellationuserinfo").size(), 1);

    broker.setHoldPubacks(false);
    signIn(123, "42");
    ASSERT_TRUE(waitUntil([&] { return listener->events() == QStringList{"sent 1"}; }));
    EXPECT_EQ(listener->messages().first()->msgID, message->msgID);
    EXPECT_EQ(storedMessages(123), QStringList{"u8|1|1|0"});
    EXPECT_EQ(broker.packets(kPublish).size(), 2);
}

TEST_F(VYImKitSignInTest, BrokerThatKeepsRefusingIsAskedLessAndLessOftenAndNotAfterSignOut)
{
    broker.setConnackCode(5);
    server.onPath("/ClientAPI/checkuserpwd", StandInReply::json(loginReply(123, "p", "42")));
    kit->login("1023_42", "secret", "token", false, nullptr);
    // Sign-ins again wait 0, 1, 2, 4 kit seconds (0, 100, 200, 400 ms here),
    // measured where the server read them: a busy machine can only lengthen
    // the gaps.
    ASSERT_TRUE(waitUntil([&] { return requestsTo("/ClientAPI/checkuserpwd").size() >= 5; }, 10000));
    const auto attempts = requestsTo("/ClientAPI/checkuserpwd");
    EXPECT_GE(attempts[4].receivedMs - attempts[3].receivedMs, 300);
    EXPECT_GE(attempts[4].receivedMs - attempts[1].receivedMs, 600);
    EXPECT_TRUE(connection->events().isEmpty() || !connection->events().contains("connect 5"));

    signOut();
    const auto afterSignOut = requestsTo("/ClientAPI/checkuserpwd").size();
    spinFor(1000); // longer than the next wait (800 ms)
    EXPECT_EQ(requestsTo("/ClientAPI/checkuserpwd").size(), afterSignOut);
}

// A sign-in attempt that got no usable answer (here one the kit cannot
// read) may be taken by the server after the one whose session the kit
// took, and the server keeps the session it issued last: the broker
// refuses the kit's as used elsewhere. The kit signs in again, once; a
// refusal after that is the account's use elsewhere, and the app hears it.
TEST_F(VYImKitSignInTest, ARefusalAfterAnUnansweredAttemptSignsInAgainOnce)
{
    broker.setConnackCode(4);
    server.onPath("/ClientAPI/checkuserpwd",
                  {StandInReply::text("busy", "text/plain"), StandInReply::json(loginReply(123, "p", "42", "s2")),
                   StandInReply::json(loginReply(123, "p", "42", "s3"))});
    std::optional<qint32> code;
    kit->login("1023_42", "secret", "token", false, [&](qint32 got) { code = got; });
    ASSERT_TRUE(waitUntil([&] { return connection->events().contains("connect 4"); }, 20000));
    EXPECT_EQ(code, 0);
    EXPECT_EQ(requestsTo("/ClientAPI/checkuserpwd").size(), 3) << "the app heard the refusal of the first session";
    EXPECT_TRUE(broker.packets(kConnect).last().body.endsWith(QByteArray("\x00\x02s3", 4)));
    spinFor(300);
    EXPECT_EQ(requestsTo("/ClientAPI/checkuserpwd").size(), 3) << "signed in again after the second refusal";
}

TEST_F(VYImKitSignInTest, SignInAnsweredAfterSignOutDoesNotSignIn)
{
    server.onPath("/ClientAPI/checkuserpwd", StandInReply::json(loginReply(123, "p", "42")).delayed(300));
    std::optional<qint32> code;
    kit->login("1023_42", "secret", "token", false, [&](qint32 got) { code = got; });
    ASSERT_TRUE(waitUntil([&] { return !requestsTo("/ClientAPI/checkuserpwd").isEmpty(); }));
    signOut();
    ASSERT_TRUE(waitUntil([&] { return code.has_value(); }));
    EXPECT_EQ(*code, -1);
    spinFor(300);
    EXPECT_EQ(broker.connectionCount(), 0);
    EXPECT_EQ(kit->userid(), 0);
}

// The sign-in is the home's user's: a moved home finds the kit signed out
// (what was in flight failed), and the next sign-in opens the user's store
// in the new home.
TEST_F(VYImKitSignInTest, AMovedHomeFindsTheKitSignedOut)
{
    signIn(123, "42");
    broker.setHoldPubacks(true);
    kit->sendeMessage(VYMessageText::initWithChatType(0, "8", "hi"));
    ASSERT_TRUE(waitUntil([&] { return broker.packets(kPublish).size() == 1; }));
    const QString oldStore = storePath("MQTTIM123");

    QTemporaryDir other;
    ASSERT_TRUE(other.isValid());
    plat::AppFolders::setHome(other.path());
    EXPECT_EQ(kit->userid(), 0);
    EXPECT_TRUE(kit->prefix().isEmpty());
    EXPECT_TRUE(kit->userIdf().isEmpty());
    EXPECT_FALSE(kit->session->state().hasClient);
    ASSERT_TRUE(waitUntil([&] { return listener->events() == QStringList{"sent 2"}; }))
        << listener->events().join(", ").toStdString();
    EXPECT_TRUE(waitUntil([&] { return connection->events().contains("disconnect 0"); }));
    EXPECT_FALSE(QFileInfo::exists(storePath("MQTTIM123")));

    broker.setHoldPubacks(false);
    signIn(123, "42");
    EXPECT_EQ(kit->userIdf(), "42");
    EXPECT_TRUE(QFileInfo::exists(storePath("MQTTIM123")));
    EXPECT_NE(storePath("MQTTIM123"), oldStore);
}
