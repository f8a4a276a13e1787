// The push channel against a broker: payloads reach the application's
// remote-notification callback once each, bad ones are dropped, the
// connection comes back after the broker drops it, and what was kept while
// the app was away is the notice it is launched from.
#include "platform/push/PushChannel.h"
#include "platform/net/Reachability.h"
#include "platform/push/BPush.h"
#include "platform/push/PushService.h"
#include "platform/ui/Application.h"
#include "tests/support/AppTest.h"
#include "tests/support/BlackHoleListener.h"
#include "tests/support/ClockPace.h"
#include "tests/support/MqttTestBroker.h"
#include "tests/support/NamedAddresses.h"

#include <QElapsedTimer>
#include <QJsonDocument>
#include <QJsonObject>

#include <cstdio>

#include <sys/resource.h>

using plat::Application;
using plat::PushService;
using testsupport::MqttTestBroker;

namespace {

class Delegate : public plat::ApplicationDelegate {
public:
    QStringList received;
    bool didFinishLaunchingWithOptions(Application*, const QVariantMap&) override { return true; }
    void didReceiveRemoteNotification(Application*, const QVariantMap& payload) override
    {
        received << payload.value("code").toString() + " " + payload.value("note").toString();
    }
};

QByteArray message(int seq, const QString& code, const QString& note = {})
{
    const QJsonObject payload{{"aps", QJsonObject{{"alert", "您有新任务"}}}, {"code", code}, {"note", note}};
    return QJsonDocument(QJsonObject{{"seq", seq}, {"payload", payload}}).toJson(QJsonDocument::Compact);
}

class PushChannelTest : public testsupport::AppTest {
protected:
    void SetUp() override
    {
        AppTest::SetUp();
        PushService::shared().resetForTesting();
    }
    void TearDown() override
    {
        PushService::shared().resetForTesting();
        AppTest::TearDown();
    }
    QUrl address() const { return QUrl(QStringLiteral("mqtt://127.0.0.1:%1").arg(broker.port())); }
    static void bind()
    {
        BPush::registerChannel({}, "Ab3dEf6hIj9kLm2nOp5qRs8t", 1, {}, {}, {}, true);
        bool bound = false;
        BPush::bindChannelWithCompleteHandler([&](const QVariant&, const QVariant&) { bound = true; });
        ASSERT_TRUE(testsupport::waitUntil([&] { return bound; }));
    }
    // The hellos the channel said, in order: their "after" values.
    QList<qint64> hellos(const QString& channel) const
    {
        QList<qint64> afters;
        for (const auto& packet : broker.packets(0x30)) {
            if (packet.topic() == "push/hello/" + channel.toUtf8())
                afters << QJsonDocument::fromJson(packet.payload()).object().value("after").toInteger(-1);
        }
        return afters;
    }
    void publish(const QString& channel, const QByteArray& body, quint16 mid)
    {
        broker.send(MqttTestBroker::publish("push/" + channel.toUtf8(), body, 1, mid));
    }

    MqttTestBroker broker;
};

} // namespace

TEST_F(PushChannelTest, PayloadsReachTheAppOnceBadOnesAreDroppedAndTheConnectionComesBack)
{
    Delegate delegate;
    testsupport::freshApplication()->launch(&delegate);
    PushService::shared().setServerAddress(address());
    bind();
    const QString channel = PushService::shared().getChannelId();
    ASSERT_TRUE(testsupport::waitUntil([&] { return hellos(channel) == QList<qint64>{0}; }));

    publish(channel, message(1, "1002", "明天交作文"), 7);
    ASSERT_TRUE(testsupport::waitUntil([&] { return !delegate.received.isEmpty(); }));
    EXPECT_EQ(delegate.received, QStringList{"1002 明天交作文"});
    EXPECT_TRUE(testsupport::waitUntil([&] {
        for (const auto& ack : broker.packets(0x40))
            if (ack.messageId() == 7)
                return true;
        return false;
    }));

    // Dropped: no JSON, no payload object, a payload without "aps", a
    // repeat, and a payload on another user's channel. The good one after
    // them shows they were handled.
    publish(channel, "not json {", 8);
    publish(channel, R"({"seq": 2, "payload": "x"})", 9);
    publish(channel, R"({"seq": 3, "payload": {"code": "1002"}})", 10);
    publish(channel, message(1, "1002", "again"), 11);
    broker.send(MqttTestBroker::publish("push/1111111111111111111", message(20, "2002", "not yours"), 1, 12));
    publish(channel, message(4, "1011", "news"), 13);
    ASSERT_TRUE(testsupport::waitUntil([&] { return delegate.received.size() >= 2; }));
    EXPECT_EQ(delegate.received, (QStringList{"1002 明天交作文", "1011 news"}));

    // The broker drops the connection: it comes back, says what it has, and
    // what was sent meanwhile arrives once.
    broker.closeConnection();
    ASSERT_TRUE(testsupport::waitUntil([&] { return hellos(channel).size() == 2; }, 10000));
    EXPECT_EQ(hellos(channel).last(), 4);
    publish(channel, message(5, "2002", "dissolved"), 14);
    publish(channel, message(4, "1011", "news"), 15);
    broker.send(MqttTestBroker::frame(0x30, QByteArray("\x00\x0epush/x", 7)));
    publish(channel, message(6, "2001", "created"), 16);
    ASSERT_TRUE(testsupport::waitUntil([&] { return delegate.received.size() >= 4; }));
    EXPECT_EQ(delegate.received, (QStringList{"1002 明天交作文", "1011 news", "2002 dissolved", "2001 created"}));
}

TEST_F(PushChannelTest, WhatWasKeptWhileTheAppWasNotRunningIsItsLaunchNotice)
{
    bind(); // an earlier start bound the channel, without a push server
    const QString channel = PushService::shared().getChannelId();
    PushService::shared().resetForTesting();
    PushService::shared().setServerAddress(address());

    // Nothing is waited for: the broker hears from the channel after the call.
    QList<QVariantMap> launchedFrom;
    PushService::shared().takeLaunchNotification(10000, [&](const QVariantMap& p) { launchedFrom << p; });
    EXPECT_TRUE(broker.packets().isEmpty());

    // The server answers the hello with what it kept, then the backlog's end.
    ASSERT_TRUE(testsupport::waitUntil([&] { return !hellos(channel).isEmpty(); }));
    publish(channel, message(1, "1002", "older"), 1);
    publish(channel, message(2, "1011", "newest"), 2);
    publish(channel, R"({"backlog": "end", "last": 2})", 3);
    ASSERT_TRUE(testsupport::waitUntil([&] { return !launchedFrom.isEmpty(); }));
    ASSERT_EQ(launchedFrom.size(), 1);
    EXPECT_EQ(launchedFrom.first().value("code").toString(), "1011");
    EXPECT_EQ(launchedFrom.first().value("note").toString(), "newest");
    EXPECT_EQ(PushService::shared().channel()->lastSeen(), 2);

    // What comes after it is an ordinary notice, delivered to the app.
    Delegate delegate;
    testsupport::freshApplication()->launch(&delegate);
    publish(channel, message(3, "1002", "later"), 4);
    ASSERT_TRUE(testsupport::waitUntil([&] { return !delegate.received.isEmpty(); }));
    EXPECT_EQ(delegate.received, QStringList{"1002 later"});
    EXPECT_EQ(launchedFrom.size(), 1);

    // Without a server, or before any binding, nothing is fetched.
    PushService::shared().resetForTesting();
    PushService::shared().takeLaunchNotification(100, [&](const QVariantMap& p) { launchedFrom << p; });
    EXPECT_EQ(PushService::shared().channel(), nullptr);
}

namespace {

// One channel made directly on the test broker, with what it handed on.
struct BareChannel {
    BareChannel(const QUrl& server, const QString& seenFile, int keepAliveSeconds = 30)
        : channel(server, "4711", seenFile)
    {
        QObject::connect(&channel, &plat::PushChannel::payloadReceived,
                         [this](const QVariantMap& payload) { notes << payload.value("note").toString(); });
        channel.setKeepAlive(keepAliveSeconds);
        channel.start();
    }
    plat::PushChannel channel;
    QStringList notes;
};

} // namespace

// A number that is no whole number in range, or lies absurdly far ahead,
// is not taken: the honest messages after it still arrive.
TEST_F(PushChannelTest, OnlyBelievableMessageNumbersAreTaken)
{
    BareChannel bare(address(), homePath() + "/seen");
    ASSERT_TRUE(testsupport::waitUntil([&] { return hellos("4711").size() == 1; }));
    publish("4711", message(6, "1002", "six"), 1);
    ASSERT_TRUE(testsupport::waitUntil([&] { return bare.notes.size() == 1; }));

    const char* forged[] = {
        R"({"seq": 1e15, "payload": {"aps": {"alert": "x"}, "note": "far ahead"}})",
        R"({"seq": 1e300, "payload": {"aps": {"alert": "x"}, "note": "absurd"}})",
        R"({"seq": 6.5, "payload": {"aps": {"alert": "x"}, "note": "a fraction"}})",
        R"({"seq": -3, "payload": {"aps": {"alert": "x"}, "note": "negative"}})",
        R"({"seq": "9", "payload": {"aps": {"alert": "x"}, "note": "a text"}})",
        R"({"seq": 1e300, "payload": "no payload"})",
        R"({"backlog": "end", "last": 1e300})",
        R"({"backlog": "end", "last": -1})",
    };
    quint16 mid = 2;
    for (const char* body : forged)
        publish("4711", body, mid++);
    publish("4711", message(7, "1002", "seven"), mid++);
    publish("4711", message(8, "1002", "eight"), mid++);
    ASSERT_TRUE(testsupport::waitUntil([&] { return bare.notes.size() >= 3; }));
    EXPECT_EQ(bare.notes.join(", ").toStdString(), "six, seven, eight");
    EXPECT_EQ(bare.channel.lastSeen(), 8);
}

// A server that takes the connection and drops it at once is tried again
// after longer and longer waits, not at once for ever.
TEST_F(PushChannelTest, AConnectionDroppedAtOnceIsTriedAgainLessAndLessOften)
{
    BareChannel bare(address(), homePath() + "/seen");
    QList<qint64> waits;
    for (int connection = 1; connection <= 4; ++connection) {
        ASSERT_TRUE(testsupport::waitUntil([&] { return broker.packets(0x80, connection - 1).size() == 1; }, 30000));
        broker.closeConnection();
        QElapsedTimer waited;
        waited.start();
        ASSERT_TRUE(testsupport::waitUntil([&] { return broker.connectionCount() > connection; }, 30000));
        waits << waited.elapsed();
    }
    // Half a second, then doubling. A coarse timer fires at most 5 % early
    // and never late by design, so these lower bounds hold however busy the
    // machine is.
    EXPECT_GE(waits[1], 900);
    EXPECT_GE(waits[2], 1800);
    EXPECT_GE(waits[3], 3600);
}

// A broker that stops answering, and packets whose length prefix lies, end
// the connection (the keep-alive is shortened to a second, so the silence
// that counts is one): the channel connects again, and a notice sent after
// that arrives.
TEST_F(PushChannelTest, ABrokerThatStopsAnsweringOrALyingLengthDropsTheConnectionAndItComesBack)
{
    // A notice on the channel, framed with whatever length it is said to have.
    const QByteArray body = MqttTestBroker::publish("push/4711", message(1, "1002", "lied about"), 1, 1).mid(2);
    const auto claiming = [&](qsizetype length) {
        QByteArray packet(1, char(0x32));
        do {
            packet.append(char((length % 128) | (length >= 128 ? 0x80 : 0)));
            length /= 128;
        } while (length > 0);
        return packet + body;
    };
    struct Case {
        const char* name;
        QByteArray bytes; // none: the broker goes silent instead
    };
    const QList<Case> cases{
        {"the broker stops answering", {}},
        {"a length in five bytes", QByteArray("\x32\xff\xff\xff\xff\x01") + body},
        {"a longer notice than was sent", claiming(body.size() + 50)},
        {"a notice of a hundred megabytes that never comes", claiming(100 * 1024 * 1024)},
        {"a ping's answer that says it has a body", QByteArray("\xd0\x64", 2) + QByteArray(100, 'x')},
        {"a packet no server sends", QByteArray("\x10\x00", 2)},
    };
    ASSERT_LT(body.size(), 128); // a one-byte length, as the lies above assume
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BareChannel bare(address(), homePath() + "/seen", 1);
        ASSERT_TRUE(testsupport::waitUntil([&] { return bare.channel.isSubscribed(); }));
        const int connection = broker.connectionCount() - 1;
        if (c.bytes.isEmpty())
            broker.setSilent(true);
        else
            broker.send(c.bytes);
        ASSERT_TRUE(testsupport::waitUntil([&] { return !bare.channel.isSubscribed(); }));
        broker.setSilent(false);

        // Connected again: a hello on a later connection, then a notice.
        ASSERT_TRUE(testsupport::waitUntil(
            [&] {
                for (const auto& packet : broker.packets(0x30))
                    if (packet.connection > connection && packet.topic() == "push/hello/4711")
                        return bare.channel.isSubscribed();
                return false;
            },
            10000));
        publish("4711", message(int(bare.channel.lastSeen()) + 1, "1002", "after"), 2);
        ASSERT_TRUE(testsupport::waitUntil([&] { return bare.notes.contains("after"); }));
    }
}

// The push service gone for ten minutes of the channel's clock (run 100
// times faster here), the server named by a host name as the app's address
// names it: the attempts come less and less often, up to one each 30 s, as
// the chat connection's do, each one connect of one socket (Qt's made two
// sockets and four connect calls of each). A change of network starts the
// waits over and tries at once.
TEST_F(PushChannelTest, WithTheServiceGoneAttemptsBackOffAndAChangeOfNetworkTriesAtOnce)
{
    quint16 gone = 0;
    {
        MqttTestBroker stopped;
        gone = stopped.port();
    }
    namedaddresses::Scope name("push.service-gone.test", {"127.0.0.1"});
    testsupport::ClockPace clock(100);
    PushService::shared().setServerAddress(QUrl(QStringLiteral("mqtt://push.service-gone.test:%1").arg(gone)));
    rusage before{};
    getrusage(RUSAGE_SELF, &before);
    bind();
    ASSERT_NE(PushService::shared().channel(), nullptr);
    const plat::PushChannel& channel = *PushService::shared().channel();
    testsupport::spinFor(600 * 1000 / 100); // the outage: a length of the channel's time, not a wait for an event
    const int attempts = channel.attempts();
    rusage after{};
    getrusage(RUSAGE_SELF, &after);
    // Attempts 0.5, 1, 2, 4, 8 and 16 s apart, then 30 s: 25 in ten minutes.
    EXPECT_GE(attempts, 1);
    EXPECT_LE(attempts, 27);
    // The name is asked again only after a kept answer's address refused.
    EXPECT_LE(namedaddresses::lookups("push.service-gone.test"), attempts / 2 + 1);
    std::printf("push service gone 600 s: %d attempts, %d lookups, %ld context switches\n", attempts,
                namedaddresses::lookups("push.service-gone.test"),
                (after.ru_nvcsw + after.ru_nivcsw) - (before.ru_nvcsw + before.ru_nivcsw));

    // At the real clock: the next wait is the longest, 30 s. The wait under
    // way may be the fast clock's or, when an attempt was still under way
    // at the switch, a real one.
    clock.realTime();
    ASSERT_TRUE(testsupport::waitUntil([&] { return channel.attempts() > attempts; }, 60000));
    const int waiting = channel.attempts();
    // The phone moves to another network: the server is tried now, well
    // within the 30 s the channel waits otherwise.
    plat::Reachability::setStatusForTesting(plat::Reachability::ReachableViaWWAN);
    EXPECT_TRUE(testsupport::waitUntil([&] { return channel.attempts() > waiting; }, 10000))
        << "the change of network was not tried at once";
    plat::Reachability::setStatusForTesting(plat::Reachability::ReachableViaWiFi);
}

// The server's name lists a silent address first (its SYNs dropped, as on a
// dead path): it has its share of the wait, and the address after it is
// reached within the same attempt, not given up on with it.
TEST_F(PushChannelTest, AServerBehindASilentAddressIsReachedWithinOneAttempt)
{
    testsupport::BlackHoleListener hole("127.0.0.2", broker.port());
    ASSERT_NE(hole.port(), 0) << "the system answered every connect";
    namedaddresses::Scope name("push.silent-first.test", {"127.0.0.2", "127.0.0.1"});
    BareChannel bare(QUrl(QStringLiteral("mqtt://push.silent-first.test:%1").arg(broker.port())), homePath() + "/seen",
                     4);
    ASSERT_TRUE(testsupport::waitUntil([&] { return bare.channel.isSubscribed(); }, 30000));
    EXPECT_EQ(bare.channel.attempts(), 1);
}
