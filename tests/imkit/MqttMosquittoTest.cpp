// The same client against a standard broker (the Debian mosquitto): given the
// standard protocol name it connects, publishes and receives, which shows its
// packets are real MQTT 3.1; and the ends of a connection as the kit's
// sign-out and reconnection make them.
#include "imkit/MosquittoClient.h"
#include "tests/imkit/MosquittoFixture.h"
#include "tests/imkit/MqttTestDelegate.h"
#include "tests/support/AppTest.h"
#include "tests/support/MqttTestBroker.h"
#include "tests/support/ThrottledRelay.h"

using testsupport::MosquittoProcess;
using testsupport::ThrottledRelay;
using testsupport::waitUntil;

class MqttMosquittoTest : public MosquittoFixture {
protected:
    // A client of the test on mosquitto (through `port`), connected, and
    // subscribed to `topic` when one is given.
    void connect(MosquittoClient& client, MqttTestDelegate& delegate, quint16 port, const QString& topic = {})
    {
        client.setProtocolName("MQIsdp");
        client.setPort(port);
        client.setCleanSession(false);
        client.setDelegate(&delegate);
        ASSERT_EQ(client.connectToHost("127.0.0.1"), 0);
        ASSERT_TRUE(waitUntil([&] { return delegate.connects() == QList<int>{0}; }));
        if (topic.isEmpty())
            return;
        client.subscribeWithQos(topic, 1);
        ASSERT_TRUE(waitUntil([&] { return delegate.subscribed().size() == 1; }));
    }
};

TEST_F(MqttMosquittoTest, ConnectsPublishesAndReceivesThroughMosquitto)
{
    MqttTestDelegate delegate;
    MosquittoClient client("1023_42");
    client.setProtocolName("MQIsdp");
    client.setPort(mosquitto.port());
    client.setUsername("1023_42");
    client.setPassword("s3ss10n");
    client.setDelegate(&delegate);
    ASSERT_EQ(client.connectToHost("127.0.0.1"), 0);
    ASSERT_TRUE(waitUntil([&] { return delegate.connects() == QList<int>{0}; }));

    // The kit's broker routes by client id; a standard one needs a subscription.
    const QString topic = "u/m/1023_42/1023_7";
    client.subscribeWithQos(topic, 2);
    ASSERT_TRUE(waitUntil([&] { return delegate.subscribed().size() == 1; }));
    EXPECT_EQ(delegate.grantedQos(), QList<int>{2});

    const int32_t qos1 = client.publishData("hello over QoS 1", topic, 1, false);
    ASSERT_NE(qos1, 0);
    ASSERT_TRUE(waitUntil([&] { return delegate.published().contains(uint64_t(qos1)); }));
    ASSERT_TRUE(waitUntil([&] { return delegate.received().size() == 1; }));

    // QoS 2 both ways: PUBREC, PUBREL, PUBCOMP for ours and for the delivery.
    const int32_t qos2 = client.publishData("hello over QoS 2", topic, 2, false);
    ASSERT_NE(qos2, 0);
    ASSERT_TRUE(waitUntil([&] { return delegate.published().contains(uint64_t(qos2)); }));
    ASSERT_TRUE(waitUntil([&] { return delegate.received().size() == 2; }));

    const auto received = delegate.received();
    EXPECT_EQ(received[0].payload, "hello over QoS 1");
    EXPECT_EQ(received[1].payload, "hello over QoS 2");
    EXPECT_EQ(received[0].topic, topic);

    client.disconnect();
    EXPECT_EQ(delegate.disconnects(), QList<int>{0});
}

// The kit signs out right after a burst, as a user who sends and signs out:
// mosquitto answers every publish written before the DISCONNECT, then
// closes. Those answers are taken, so each delivered text is done (the
// kit's sign-out shows it sent), none left "being sent" until the next
// sign-in.
TEST_F(MqttMosquittoTest, SignOutRightAfterABurstTakesTheAnswersToWhatWasWritten)
{
    const QString topic = "u/m/p8/p7";
    MqttTestDelegate receiverEvents;
    MosquittoClient receiver("1023_8");
    connect(receiver, receiverEvents, mosquitto.port(), topic);
    MqttTestDelegate senderEvents;
    MosquittoClient sender("1023_7");
    connect(sender, senderEvents, mosquitto.port());

    constexpr int kTexts = 20; // as many as may be in flight
    QList<int32_t> mids;
    for (int i = 0; i < kTexts; ++i)
        mids.append(sender.publishData("text " + QByteArray::number(i), topic, 1, false));
    ASSERT_FALSE(mids.contains(0));
    sender.disconnect();

    int done = 0;
    for (const int32_t mid : mids)
        done += sender.fateOf(uint64_t(mid)) == MosquittoClient::Fate::Acknowledged;
    EXPECT_EQ(done, kTexts) << "texts left being sent";
    EXPECT_TRUE(waitUntil([&] { return receiverEvents.received().size() == kTexts; }));
}

// A reconnection with a voice message left unacknowledged: the voice goes
// again, but only once mosquitto has accepted the connection; before its
// CONNACK nothing but the CONNECT is on the wire. The relay in front of
// mosquitto counts what it passed on before its first answer.
TEST_F(MqttMosquittoTest, ReconnectionSendsNothingBeforeTheBrokerAcceptsIt)
{
    const QString topic = "u/m/p8/p7";
    MqttTestDelegate receiverEvents;
    MosquittoClient receiver("1023_8");
    connect(receiver, receiverEvents, mosquitto.port(), topic);
    ThrottledRelay relay(mosquitto.port(), 200000);
    ASSERT_NE(relay.port(), 0);
    MqttTestDelegate senderEvents;
    MosquittoClient sender("1023_7");
    connect(sender, senderEvents, relay.port());

    const QByteArray voice(80 * 1024, 'v');
    const int32_t mid = sender.publishData(voice, topic, 1, false);
    ASSERT_NE(mid, 0);
    ASSERT_EQ(sender.reconnect(), 0); // long before the voice is through
    ASSERT_TRUE(waitUntil([&] { return senderEvents.published().contains(uint64_t(mid)); }, 20000));
    ASSERT_EQ(relay.connections(), 2);

    const qint64 connect = relay.bytesBeforeFirstAnswer(0); // the first CONNECT, nothing was queued then
    EXPECT_EQ(relay.bytesBeforeFirstAnswer(1), connect);
    EXPECT_TRUE(waitUntil([&] { return receiverEvents.received().size() == 1; }));
    EXPECT_EQ(receiverEvents.received().value(0).payload, voice);
}
