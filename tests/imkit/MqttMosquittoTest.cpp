// The same client against a standard broker (the Debian mosquitto): given the
// standard protocol name it connects, publishes and receives, which shows its
// packets are real MQTT 3.1.
#include "imkit/MosquittoClient.h"
#include "tests/imkit/MqttTestDelegate.h"
#include "tests/support/AppTest.h"
#include "tests/support/MqttTestBroker.h"

using testsupport::MosquittoProcess;
using testsupport::waitUntil;

class MqttMosquittoTest : public testsupport::AppTest {};

TEST_F(MqttMosquittoTest, ConnectsPublishesAndReceivesThroughMosquitto)
{
    if (MosquittoProcess::executable().isEmpty())
        GTEST_SKIP() << "mosquitto is not installed (Debian package mosquitto)";
    MosquittoProcess mosquitto;
    QString error;
    ASSERT_TRUE(mosquitto.start(&error)) << error.toStdString();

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
