// Two kits talking through a routing broker on loopback. The kit is one per
// process, so the second kit is a second run of this test executable: it
// signs in as the peer, answers, and reports what it received and stored.
#include "imkit/messages/VYMessageText.h"
#include "imkit/mqtt/Clock.h"
#include "tests/kitsupport/KitTestSupport.h"
#include "tests/support/PeerProcess.h"

#include <QCoreApplication>
#include <QProcessEnvironment>

#include <cstdio>

using testsupport::spinFor;
using testsupport::waitUntil;

namespace {

constexpr quint8 kPublish = 0x30;
constexpr const char* kPeerBroker = "VZ_KIT_PEER_BROKER";
constexpr const char* kPeerTest = "VYImKitPeerTest.PeerAnswersAndReports";

int publishesOn(const testsupport::MqttTestBroker& broker, const QByteArray& topic)
{
    int count = 0;
    for (const auto& packet : broker.packets(kPublish))
        count += packet.topic() == topic ? 1 : 0;
    return count;
}

} // namespace

class VYImKitPeerTest : public KitTest {};

// The peer kit, user 8. Runs only inside the process that the exchange test
// below starts (it needs that test's broker).
PEER_TEST_F(VYImKitPeerTest, PeerAnswersAndReports)
{
    const int brokerPort = qEnvironmentVariableIntValue(kPeerBroker);
    ASSERT_GT(brokerPort, 0) << "run by VYImKitPeerTest.TwoKitsExchangeMessagesAndADroppedConnectionLosesNothing";
    kit->connectHost("127.0.0.1", brokerPort, connection);
    signIn(8, "8");
    testsupport::tellPeerParent(QStringLiteral("PEER READY"));

    ASSERT_TRUE(waitUntil([&] { return listener->events().contains("received hi B"); }, 20000));
    kit->sendeMessage(VYMessageText::initWithChatType(0, "7", "hi A"));
    ASSERT_TRUE(waitUntil([&] { return listener->events().contains("received three"); }, 30000));
    spinFor(500); // a copy delivered twice would arrive meanwhile
    EXPECT_TRUE(listener->allOnMainThread());
    testsupport::tellPeerParent("PEER EVENTS " + listener->events().join(';'));
    testsupport::tellPeerParent("PEER STORED " + storedMessages(8).join(';'));
}

TEST_F(VYImKitPeerTest, TwoKitsExchangeMessagesAndADroppedConnectionLosesNothing)
{
    broker.setRouting(true);
    testsupport::PeerProcess peer;
    QProcessEnvironment environment;
    environment.insert(kPeerBroker, QString::number(broker.port()));
    ASSERT_TRUE(peer.start(kPeerTest, environment));
    ASSERT_TRUE(peer.waitForText("PEER READY", 20000)) << peer.output().constData() << peer.errors().constData();

    // A writes to B; B answers.
    signIn(7, "7");
    auto hello = VYMessageText::initWithChatType(0, "8", "hi B");
    kit->sendeMessage(hello);
    ASSERT_TRUE(waitUntil([&] { return listener->events().size() == 2; }, 10000));
    EXPECT_TRUE(listener->events().contains("sent 1"));
    ASSERT_TRUE(listener->events().contains("received hi A"));
    const VYMessagePtr answer = listener->messages().value(listener->events().indexOf("received hi A"));
    EXPECT_EQ(answer->fromid, "8");
    EXPECT_EQ(answer->dbConversationId(), "u8");

    // The broker drops A's connection while three publishes are in flight
    // (neither acknowledged nor passed on); A's client sends them again.
    broker.setHoldPubacks(true);
    for (const char* body : {"one", "two", "three"})
        kit->sendeMessage(VYMessageText::initWithChatType(0, "8", body));
    ASSERT_TRUE(waitUntil([&] { return publishesOn(broker, "u/m/p8/p7") == 4; }));
    broker.closeConnection("p7");
    broker.setHoldPubacks(false);
    ASSERT_TRUE(waitUntil([&] { return connection->events().count("connect 0") == 2; }));
    mqtt::clock::advanceForTesting(2); // the client's re-send check
    ASSERT_TRUE(waitUntil([&] { return listener->events().count("sent 1") == 4; }));

    ASSERT_TRUE(peer.waitForExit(20000));
    const QByteArray errors = peer.errors();
    EXPECT_EQ(peer.exitCode(), 0) << peer.output().constData() << errors.constData();
    EXPECT_EQ(peer.reported("PEER EVENTS "), "received hi B;sent 1;received one;received two;received three");
    // uid | send_state | out | read_state, by id
    EXPECT_EQ(peer.reported("PEER STORED "), "u7|1|0|1;u7|1|1|0;u7|1|0|1;u7|1|0|1;u7|1|0|1");
    EXPECT_EQ(storedMessages(7), (QStringList{"u8|1|1|0", "u8|1|0|1", "u8|1|1|0", "u8|1|1|0", "u8|1|1|0"}));
    EXPECT_EQ(listener->events().size(), 5);
    EXPECT_TRUE(listener->allOnMainThread());
}
