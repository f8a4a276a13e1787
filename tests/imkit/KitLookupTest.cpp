// The broker's name looked up on a poor network (a dead DNS server holds a
// lookup for seconds): no connect, sign-out or sign-in waits for it. The
// connect comes back at once and is given up with the kit's own connect
// time-out, then tried again; a sign-out or a sign-in meanwhile is done at
// once, and the lookup left behind ends alone.
#include "imkit/mqtt/Client.h"
#include "imkit/mqtt/Clock.h"
#include "imkit/mqtt/Protocol.h"
#include "tests/kitsupport/KitTestSupport.h"
#include "tests/support/MqttTestBroker.h"
#include "tests/support/PeerProcess.h"
#include "tests/support/SlowLookup.h"

#include <chrono>
#include <cstdlib>
#include <future>
#include <memory>

using testsupport::MqttTestBroker;
using testsupport::StandInReply;
using testsupport::waitUntil;

namespace {

// Every lookup a test left hanging ends with it, not seconds later in the next.
void endLookups()
{
    slowlookup::release();
    waitUntil([] { return slowlookup::inProgress() == 0; });
}

class MqttLookupTest : public testsupport::AppTest {
protected:
    void SetUp() override
    {
        AppTest::SetUp();
        slowlookup::hold();
        callbacks->connect = [this](int code) { connects.append(code); };
        callbacks->disconnect = [this](int code) { disconnects.append(code); };
        callbacks->log = [this](mqtt::LogLevel, const char* line) { lines.append(QString::fromUtf8(line)); };
        raw.setCallbacks(callbacks);
    }
    void TearDown() override
    {
        raw.setCallbacks(nullptr);
        endLookups();
        AppTest::TearDown();
    }

    // Connects from another thread: whether connect() came back while the
    // lookup still hung (the lookups here hang until the test releases
    // them, however long that takes), with its result.
    bool connectReturns(const std::string& host, int* result)
    {
        auto connecting =
            std::async(std::launch::async, [this, host] { return raw.connect(host, broker.port(), 600); });
        const bool returned = returnsWhileHeld(connecting);
        *result = connecting.get();
        return returned;
    }
    // Whether the call came back with the lookups still held; if not, they
    // are let go, so the call ends, and so does the test.
    static bool returnsWhileHeld(std::future<int>& call)
    {
        const bool returned =
            waitUntil([&] { return call.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }, 30000);
        if (!returned)
            slowlookup::release();
        return returned;
    }

    MqttTestBroker broker;
    std::shared_ptr<mqtt::Callbacks> callbacks = std::make_shared<mqtt::Callbacks>();
    mqtt::Client raw{"1023_42", true};
    QList<int> connects;
    QList<int> disconnects;
    QStringList lines;
};

class KitLookupTest : public KitTest {
protected:
    void SetUp() override
    {
        KitTest::SetUp();
        slowlookup::hold();
    }
    void TearDown() override
    {
        endLookups();
        KitTest::TearDown();
    }
};

} // namespace

// Driven step by step, its clock moved on, not waited for.
TEST_F(MqttLookupTest, AConnectWhoseLookupHangsEndsWithTheKitsTimeOutAndIsTriedAgain)
{
    const int before = slowlookup::started();
    int result = -1;
    ASSERT_TRUE(connectReturns("broker.loopback.slow-lookup.test", &result)) << "connect() waits for the lookup";
    EXPECT_EQ(result, mqtt::Success);
    // The lookup begins on its own thread, and is still under way.
    ASSERT_TRUE(waitUntil([&] { return slowlookup::started() == before + 1; }));
    EXPECT_EQ(slowlookup::inProgress(), 1);

    EXPECT_EQ(raw.loop(0), mqtt::Success);
    mqtt::clock::advanceForTesting(mqtt::kConnectTimeoutSeconds - 1);
    EXPECT_EQ(raw.loop(0), mqtt::Success);
    EXPECT_TRUE(disconnects.isEmpty()) << "given up before the time-out";
    mqtt::clock::advanceForTesting(1);
    EXPECT_EQ(raw.loop(0), mqtt::ConnectionLost);
    EXPECT_EQ(disconnects, QList<int>{mqtt::ConnectionLost});
    EXPECT_TRUE(lines.join('\n').contains("no address for broker.loopback.slow-lookup.test within 10 s"))
        << lines.join('\n').toStdString();

    // Tried again, at once too: the resolver answers late, and the step
    // connects to what it found.
    EXPECT_EQ(raw.reconnect(), mqtt::Success);
    slowlookup::release();
    EXPECT_TRUE(waitUntil([&] {
        raw.loop(10);
        return connects == QList<int>{0};
    }));
    EXPECT_EQ(broker.connectionCount(), 1);
    raw.disconnect();
    raw.loop(0);
}

// A name the resolver finds nothing for ends the attempt as such; a
// disconnect while the lookup hangs comes back at once, and no connection
// follows its late answer.
TEST_F(MqttLookupTest, ALookupThatFindsNothingOrIsLeftBehindMakesNoConnection)
{
    int result = -1;
    ASSERT_TRUE(connectReturns("nothing.slow-lookup.test", &result)) << "connect() waits for the lookup";
    EXPECT_EQ(result, mqtt::Success);
    slowlookup::release();
    EXPECT_TRUE(waitUntil([&] {
        raw.loop(10);
        return !disconnects.isEmpty();
    }));
    EXPECT_EQ(disconnects, QList<int>{mqtt::LookupFailed});
    slowlookup::hold();

    ASSERT_TRUE(connectReturns("left.loopback.slow-lookup.test", &result)) << "connect() waits for the lookup";
    EXPECT_EQ(result, mqtt::Success);
    ASSERT_TRUE(waitUntil([] { return slowlookup::inProgress() == 1; }));
    auto disconnecting = std::async(std::launch::async, [this] { return raw.disconnect(); });
    EXPECT_TRUE(returnsWhileHeld(disconnecting)) << "disconnect() waits for the lookup";
    EXPECT_EQ(slowlookup::inProgress(), 1);
    endLookups();
    EXPECT_EQ(raw.loop(0), mqtt::NoConnection);
    EXPECT_FALSE(raw.hasSocket());
    EXPECT_EQ(broker.connectionCount(), 0);
    EXPECT_TRUE(connects.isEmpty());
}

// Through the kit as the app signs in and out: the session's network queue
// is never held by the lookup, so a sign-out and the next sign-in are done
// while it still hangs (with the platform's word of no network, the
// session's own check of a route looks the name up too).
TEST_F(KitLookupTest, SignOutAndSignInAreDoneWhileTheBrokersLookupHangs)
{
    kit->connectHost(QStringLiteral("broker.slow-lookup.test"), broker.port(), connection);
    server.onPath("/ClientAPI/checkuserpwd", StandInReply::json(loginReply(123, "p", "42")));
    const int before = slowlookup::started();
    std::optional<qint32> code;
    kit->login("1023_42", "secret", "token", false, [&](qint32 got) { code = got; });
    ASSERT_TRUE(waitUntil([&] { return code.has_value() && slowlookup::started() > before; }))
        << "the kit did not look the broker up";
    EXPECT_EQ(*code, 0);

    bool signedOut = false;
    kit->logout([&](qint32) { signedOut = true; });
    ASSERT_TRUE(waitUntil([&] { return signedOut; })) << "the sign-out waits for the lookup";
    EXPECT_GE(slowlookup::inProgress(), 1) << "the sign-out waited for the lookup";

    code.reset();
    kit->login("1023_42", "secret", "token", false, [&](qint32 got) { code = got; });
    ASSERT_TRUE(waitUntil([&] { return code.has_value(); }));
    EXPECT_EQ(*code, 0);
    EXPECT_GE(slowlookup::inProgress(), 1) << "the sign-in waited for the lookup";
    EXPECT_EQ(broker.connectionCount(), 0);
}

// The session gives a connect whose lookup hangs up with the kit's connect
// time-out (its clock run 20 times faster here) and tries again on its own;
// once the resolver answers, the connection is made.
TEST_F(KitLookupTest, AConnectWhoseLookupHangsIsGivenUpAndTriedAgainUntilTheResolverAnswers)
{
    struct FastClock {
        FastClock() { mqtt::clock::setScaleForTesting(20); }
        ~FastClock() { mqtt::clock::setScaleForTesting(1); }
    } fast;
    kit->connectHost(QStringLiteral("broker.loopback.slow-lookup.test"), broker.port(), connection);
    server.onPath("/ClientAPI/checkuserpwd", StandInReply::json(loginReply(123, "p", "42")));
    kit->login("1023_42", "secret", "token", false, nullptr);
    const QString givenUp = QStringLiteral("disconnect %1").arg(mqtt::ConnectionLost);
    EXPECT_TRUE(waitUntil([&] { return connection->events().count(givenUp) >= 2; }, 10000))
        << "not given up and tried again: " << connection->events().join(',').toStdString();
    EXPECT_EQ(broker.connectionCount(), 0);
    slowlookup::release();
    EXPECT_TRUE(waitUntil([&] { return connection->events().contains("connect 0"); }, 10000))
        << connection->events().join(',').toStdString();
}

// Signs in with the broker's lookup hanging, signs out, and ends as an app
// does (exit, which tears down the process's objects) while the lookup
// still hangs.
PEER_TEST_F(KitLookupTest, SignsOutAndEndsWhileTheLookupHangs)
{
    kit->connectHost(QStringLiteral("broker.slow-lookup.test"), broker.port(), connection);
    server.onPath("/ClientAPI/checkuserpwd", StandInReply::json(loginReply(123, "p", "42")));
    std::optional<qint32> code;
    kit->login("1023_42", "secret", "token", false, [&](qint32 got) { code = got; });
    ASSERT_TRUE(waitUntil([&] { return code.has_value() && slowlookup::inProgress() > 0; }));
    bool signedOut = false;
    kit->logout([&](qint32) { signedOut = true; });
    ASSERT_TRUE(waitUntil([&] { return signedOut; }));
    testsupport::tellPeerParent(QStringLiteral("HANGING %1").arg(slowlookup::inProgress()));
    std::exit(0);
}

// A lookup thread cannot be stopped inside the resolver: it is left to end
// alone, and touches nothing the process tears down. So an app that ends
// while the broker's lookup hangs ends at once (the lookup would hang 10 s),
// cleanly.
TEST_F(KitLookupTest, AnAppEndingWhileTheBrokersLookupHangsEndsAtOnce)
{
    testsupport::PeerProcess peer;
    ASSERT_TRUE(peer.start("KitLookupTest.SignsOutAndEndsWhileTheLookupHangs"));
    // The broker's lookup, and the session's check of a route to it when it asked one.
    const QString hanging = peer.waitForReport("HANGING");
    EXPECT_GE(hanging.toInt(), 1) << hanging.toStdString() << peer.errors().toStdString();
    ASSERT_TRUE(peer.waitForExit(8000)) << "the process waited for the lookup";
    EXPECT_EQ(peer.exitCode(), 0) << peer.errors().toStdString();
}
