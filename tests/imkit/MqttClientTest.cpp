// The kit's MQTT client against the loopback test broker: the CONNECT on the
// wire, CONNACK handling, the QoS flows, re-sending after a reconnection,
// keep-alive, and malformed packets from the broker.
#include "imkit/MosquittoClient.h"
#include "imkit/mqtt/Client.h"
#include "imkit/mqtt/Clock.h"
#include "tests/imkit/MqttTestDelegate.h"
#include "tests/support/AppTest.h"
#include "tests/support/BlackHoleListener.h"
#include "tests/support/MqttTestBroker.h"

#include <QDir>
#include <QElapsedTimer>

#include <future>

#include <memory>

using testsupport::MqttTestBroker;
using testsupport::waitUntil;

namespace {

constexpr quint8 kConnect = 0x10;
constexpr quint8 kPublish = 0x30;
constexpr quint8 kPuback = 0x40;
constexpr quint8 kPubrec = 0x50;
constexpr quint8 kPubcomp = 0x70;
constexpr quint8 kPingreq = 0xC0;
constexpr quint8 kDisconnect = 0xE0;

int threadCount()
{
    return int(QDir("/proc/self/task").entryList(QDir::Dirs | QDir::NoDotAndDotDot).size());
}

QList<quint16> messageIds(const QList<MqttTestBroker::Packet>& packets)
{
    QList<quint16> ids;
    for (const auto& packet : packets)
        ids.append(packet.messageId());
    return ids;
}

QList<quint16> range(quint16 first, quint16 last)
{
    QList<quint16> ids;
    for (quint16 id = first; id <= last; ++id)
        ids.append(id);
    return ids;
}

} // namespace

class MqttClientTest : public testsupport::AppTest {
protected:
    std::unique_ptr<MosquittoClient> makeClient(MqttTestDelegate* observer, const QString& user = "1023_42",
                                                const QString& password = "s3ss10n")
    {
        auto made = std::make_unique<MosquittoClient>("1023_42");
        made->setPort(broker.port());
        made->setUsername(user);
        made->setPassword(password);
        made->setDelegate(observer);
        return made;
    }

    void connectClient(uint16_t keepAlive = 600)
    {
        client = makeClient(&delegate);
        client->setKeepAlive(keepAlive);
        ASSERT_EQ(client->connectToHost("127.0.0.1"), 0);
        ASSERT_TRUE(waitUntil([&] { return delegate.connects() == QList<int>{0}; }));
    }

    // Two QoS 1 round trips from the broker. The step that acknowledges the
    // second began after the step that acknowledged the first had finished,
    // housekeeping included, so whatever that housekeeping sent has reached
    // the broker by then.
    void syncWithNetworkThread()
    {
        for (int i = 0; i < 2; ++i) {
            const quint16 mid = nextSyncMid_++;
            broker.send(MqttTestBroker::publish("sync", {}, 1, mid));
            ASSERT_TRUE(waitUntil([&] { return messageIds(broker.packets(kPuback)).contains(mid); }));
        }
    }

    QList<MqttTestDelegate::Received> receivedOn(const QString& topic) const
    {
        QList<MqttTestDelegate::Received> matching;
        for (const auto& message : delegate.received()) {
            if (message.topic == topic)
                matching.append(message);
        }
        return matching;
    }

    MqttTestBroker broker;
    MqttTestDelegate delegate;
    std::unique_ptr<MosquittoClient> client;

private:
    quint16 nextSyncMid_ = 60000;
};

TEST_F(MqttClientTest, ConnectCarriesTheKitProtocolNameFlagsKeepAliveAndCredentials)
{
    // 10 <length> | 00 03 "ZUZ" | level 3 | flags | keep-alive 600 | strings
    struct Case {
        const char* name;
        QString user;
        QString password;
        QByteArray wire;
    };
    const Case cases[] = {
        {"user name and password", "1023_42", "s3ss10n",
         QByteArray::fromHex("1024"
                             "00035a555a"
                             "03"
                             "c2"
                             "0258"
                             "0007313032335f3432"
                             "0007313032335f3432"
                             "00077333737331306e")},
        {"no user name: no password either", QString(), "s3ss10n",
         QByteArray::fromHex("1012"
                             "00035a555a"
                             "03"
                             "02"
                             "0258"
                             "0007313032335f3432")},
        {"user name only", "1023_42", QString(),
         QByteArray::fromHex("101b"
                             "00035a555a"
                             "03"
                             "82"
                             "0258"
                             "0007313032335f3432"
                             "0007313032335f3432")},
    };
    int connection = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MqttTestDelegate observer;
        auto made = makeClient(&observer, c.user, c.password);
        ASSERT_EQ(made->connectToHost("127.0.0.1"), 0);
        ASSERT_TRUE(waitUntil([&] { return observer.connects() == QList<int>{0}; }));
        EXPECT_EQ(broker.rawBytes(connection).toHex().toStdString(), c.wire.toHex().toStdString());
        EXPECT_TRUE(observer.logLines().contains("Client 1023_42 sending CONNECT"));
        EXPECT_TRUE(observer.logLines().contains("Client 1023_42 received CONNACK"));
        made.reset();
        ++connection;
    }
}

TEST_F(MqttClientTest, ConnackZeroConnectsAndRefusalsReportTheirCodeThenDisconnect)
{
    struct Case {
        int code;
        QStringList events;
    };
    const Case cases[] = {
        {0, {"connect 0"}},
        {1, {"connect 1", "disconnect 5"}},
        {2, {"connect 2", "disconnect 5"}},
        {3, {"connect 3", "disconnect 5"}},
        {4, {"connect 4", "disconnect 5"}}, // the account is used elsewhere
        {5, {"connect 5", "disconnect 5"}},
        {7, {"connect 7", "disconnect 2"}}, // no such code in MQTT 3.1
    };
    int connection = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        broker.setConnackCode(c.code);
        MqttTestDelegate observer;
        auto made = makeClient(&observer);
        ASSERT_EQ(made->connectToHost("127.0.0.1"), 0);
        ASSERT_TRUE(waitUntil([&] { return observer.events().size() == c.events.size(); }));
        EXPECT_EQ(observer.events(), c.events);
        if (c.code != 0) {
            // The client closed its side.
            EXPECT_TRUE(waitUntil([&] { return broker.isClosed(connection); }));
        }
        made.reset();
        ++connection;
    }
}

TEST_F(MqttClientTest, Qos1PublishGoesOutAs32AndCompletesOnItsPuback)
{
    broker.setHoldPubacks(true);
    connectClient();

    const int32_t mid = client->publishData("hello", "u/m/10231023_7/g1", 1, false);
    ASSERT_EQ(mid, 1);
    ASSERT_TRUE(waitUntil([&] { return broker.packets(kPublish).size() == 1; }));
    const auto publish = broker.packets(kPublish).first();
    EXPECT_EQ(publish.header, 0x32);
    EXPECT_EQ(publish.topic(), "u/m/10231023_7/g1");
    EXPECT_EQ(publish.messageId(), 1);
    EXPECT_EQ(publish.payload(), "hello");

    // A PUBACK for an id nobody waits for changes nothing.
    broker.send(MqttTestBroker::withMessageId(kPuback, 99));
    broker.send(MqttTestBroker::withMessageId(kPuback, 1));
    ASSERT_TRUE(waitUntil([&] { return !delegate.published().isEmpty(); }));
    EXPECT_EQ(delegate.published(), QList<uint64_t>{1});
    EXPECT_TRUE(delegate.disconnects().isEmpty());
}

TEST_F(MqttClientTest, TwentyFirstUnacknowledgedPublishWaitsForAnAcknowledgement)
{
    broker.setHoldPubacks(true);
    connectClient();

    QList<int32_t> mids;
    for (int i = 1; i <= 21; ++i)
        mids.append(client->publishData(QByteArray::number(i), "u/m/peer", 1, false));
    QList<int32_t> expected;
    for (int i = 1; i <= 21; ++i)
        expected.append(i);
    EXPECT_EQ(mids, expected); // the waiting one has its id too

    ASSERT_TRUE(waitUntil([&] { return broker.packets(kPublish).size() == 20; }));
    syncWithNetworkThread();
    EXPECT_EQ(messageIds(broker.packets(kPublish)), range(1, 20));

    broker.send(MqttTestBroker::withMessageId(kPuback, 1));
    ASSERT_TRUE(waitUntil([&] { return broker.packets(kPublish).size() == 21; }));
    EXPECT_EQ(broker.packets(kPublish).last().messageId(), 21);
    EXPECT_EQ(broker.packets(kPublish).last().header, 0x32);
    EXPECT_TRUE(waitUntil([&] { return delegate.published() == QList<uint64_t>{1}; }));
}

TEST_F(MqttClientTest, InboundQos0And1And2AreDeliveredOnceWithTheirAcknowledgements)
{
    connectClient();
    const QString topic = "u/m/1023_42/1023_7";
    broker.send(MqttTestBroker::publish(topic.toUtf8(), "zero", 0));
    broker.send(MqttTestBroker::publish(topic.toUtf8(), "one", 1, 7));
    broker.send(MqttTestBroker::publish(topic.toUtf8(), "two", 2, 9));
    // The broker sends it again before it saw the PUBREC.
    broker.send(MqttTestBroker::publish(topic.toUtf8(), "two", 2, 9, true));

    ASSERT_TRUE(waitUntil([&] { return broker.packets(kPubrec).size() == 2 && !broker.packets(kPuback).isEmpty(); }));
    EXPECT_EQ(broker.packets(kPuback).first().header, 0x40);
    EXPECT_EQ(broker.packets(kPuback).first().messageId(), 7);
    EXPECT_EQ(messageIds(broker.packets(kPubrec)), (QList<quint16>{9, 9}));
    ASSERT_TRUE(waitUntil([&] { return receivedOn(topic).size() == 2; }));

    // QoS 2 reaches the application only with its PUBREL, and only once.
    broker.send(MqttTestBroker::withMessageId(0x62, 9));
    ASSERT_TRUE(waitUntil([&] { return broker.packets(kPubcomp).size() == 1; }));
    broker.send(MqttTestBroker::withMessageId(0x62, 9));
    ASSERT_TRUE(waitUntil([&] { return broker.packets(kPubcomp).size() == 2; }));
    syncWithNetworkThread();

    QList<QByteArray> payloads;
    for (const auto& message : receivedOn(topic))
        payloads.append(message.payload);
    EXPECT_EQ(payloads, (QList<QByteArray>{"zero", "one", "two"}));
    EXPECT_EQ(messageIds(broker.packets(kPubcomp)), (QList<quint16>{9, 9}));
    EXPECT_EQ(broker.packets(kPubcomp).first().header, 0x70);
}

TEST_F(MqttClientTest, RemainingLengthsOfOneToFourBytesRoundTrip)
{
    connectClient();
    // Topic "t" and QoS 0: the remaining length is the payload plus 3.
    const quint32 lengths[] = {127, 128, 16383, 16384, 2097151, 2097152};
    int sent = 0;
    for (quint32 length : lengths) {
        SCOPED_TRACE(length);
        QByteArray payload(qsizetype(length - 3), Qt::Uninitialized);
        for (qsizetype i = 0; i < payload.size(); ++i)
            payload[i] = char((i * 31 + length) & 0xFF);

        ASSERT_NE(client->publishData(payload, "t", 0, false), 0);
        ++sent;
        ASSERT_TRUE(waitUntil([&] { return broker.packets(kPublish).size() == sent; }));
        const auto received = broker.packets(kPublish).last();
        EXPECT_EQ(quint32(received.body.size()), length);
        EXPECT_TRUE(received.payload() == payload);

        broker.send(MqttTestBroker::publish("t", payload, 0));
        ASSERT_TRUE(waitUntil([&] { return receivedOn("t").size() == sent; }));
        EXPECT_TRUE(receivedOn("t").last().payload == payload);
    }
    EXPECT_TRUE(delegate.disconnects().isEmpty());
}

TEST_F(MqttClientTest, MalformedPacketsCloseTheConnectionCleanly)
{
    struct Case {
        const char* name;
        QByteArray bytes;
        bool endStream; // the broker ends the connection after the bytes
        int code;
    };
    const Case cases[] = {
        {"fifth remaining-length byte", QByteArray::fromHex("30ffffffff01"), false, 2},
        {"type 0", QByteArray::fromHex("0000"), false, 2},
        {"CONNECT from the broker", QByteArray::fromHex("1000"), false, 2},
        {"type 15", QByteArray::fromHex("f000"), false, 2},
        {"PUBACK too short", QByteArray::fromHex("400100"), false, 2},
        {"PUBACK too long", QByteArray::fromHex("4003000100"), false, 2},
        {"CONNACK too short", QByteArray::fromHex("200100"), false, 2},
        {"PUBLISH topic beyond its end", QByteArray::fromHex("3003000561"), false, 2},
        {"PUBLISH with an empty topic", QByteArray::fromHex("30020000"), false, 2},
        {"PUBLISH with QoS 3", QByteArray::fromHex("360400016100"), false, 2},
        {"PUBREC for an unknown id", QByteArray::fromHex("50020063"), false, 6},
        {"over-long remaining length (80 00)", QByteArray::fromHex("308000"), false, 2},
        {"over-long remaining length (ff 80 00)", QByteArray::fromHex("30ff8000"), false, 2},
        {"body longer than any real packet", QByteArray::fromHex("30ffffff7f"), false, 9},
        {"truncated body, then end of stream", QByteArray::fromHex("300a000161"), true, 14},
        {"end of stream inside the length", QByteArray::fromHex("3080"), true, 7},
        // Id 0 cannot be acknowledged: such a message is neither answered nor delivered.
        {"QoS 1 PUBLISH with message id 0", QByteArray::fromHex("32050001610000"), false, 2},
        {"QoS 2 PUBLISH with message id 0", QByteArray::fromHex("34050001610000"), false, 2},
        {"a second CONNACK on one connection", QByteArray::fromHex("20020000"), false, 2},
    };
    const int baseline = threadCount();
    int connection = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MqttTestDelegate observer;
        auto made = makeClient(&observer);
        ASSERT_EQ(made->connectToHost("127.0.0.1"), 0);
        ASSERT_TRUE(waitUntil([&] { return observer.connects() == QList<int>{0}; }));

        broker.send(c.bytes);
        if (c.endStream)
            broker.closeConnection();
        ASSERT_TRUE(waitUntil([&] { return !observer.disconnects().isEmpty(); }));
        EXPECT_EQ(observer.disconnects(), QList<int>{c.code});
        EXPECT_EQ(observer.connects(), QList<int>{0});
        EXPECT_TRUE(observer.received().isEmpty());
        EXPECT_TRUE(waitUntil([&] { return broker.isClosed(connection); }));
        EXPECT_TRUE(broker.packets(kPuback, connection).isEmpty());

        made.reset();
        // A client that stopped itself from its own callback lets its thread
        // finish on its own, so the thread may take a moment to go.
        EXPECT_TRUE(waitUntil([&] { return threadCount() == baseline; })) << threadCount() << " threads";
        ++connection;
    }
}

TEST_F(MqttClientTest, UnknownPacketTypeIsLogged)
{
    connectClient();
    broker.send(QByteArray::fromHex("0000"));
    ASSERT_TRUE(waitUntil([&] { return !delegate.disconnects().isEmpty(); }));
    EXPECT_TRUE(delegate.logLines().contains("Error: Unrecognised command 0\n"));
}

TEST_F(MqttClientTest, KeepAliveSendsPingreqAndDropsASilentBroker)
{
    connectClient(10);

    mqtt::clock::advanceForTesting(10);
    ASSERT_TRUE(waitUntil([&] { return broker.packets(kPingreq).size() == 1; }));
    ASSERT_TRUE(waitUntil([&] { return delegate.logLines().contains("Client 1023_42 received PINGRESP"); }));

    broker.setSilent(true);
    mqtt::clock::advanceForTesting(10);
    ASSERT_TRUE(waitUntil([&] { return broker.packets(kPingreq).size() == 2; }));
    EXPECT_TRUE(delegate.disconnects().isEmpty());
    mqtt::clock::advanceForTesting(10);
    ASSERT_TRUE(waitUntil([&] { return !delegate.disconnects().isEmpty(); }));
    EXPECT_EQ(delegate.disconnects(), QList<int>{1});
    EXPECT_TRUE(waitUntil([&] { return broker.isClosed(0); }));
}

TEST_F(MqttClientTest, ConnectionWithoutConnackIsDroppedAfterTheKeepAlive)
{
    broker.setAnswerConnect(false);
    client = makeClient(&delegate);
    client->setKeepAlive(10);
    ASSERT_EQ(client->connectToHost("127.0.0.1"), 0);
    ASSERT_TRUE(waitUntil([&] { return !broker.packets(kConnect).isEmpty(); }));
    mqtt::clock::advanceForTesting(10);
    ASSERT_TRUE(waitUntil([&] { return !delegate.disconnects().isEmpty(); }));
    EXPECT_EQ(delegate.disconnects(), QList<int>{1});
    EXPECT_TRUE(delegate.connects().isEmpty());
}

TEST_F(MqttClientTest, ReconnectClosesTheOldSocketAndSendsTheUnacknowledgedPublishOnceWithDup)
{
    broker.setHoldPubacks(true);
    connectClient();
    ASSERT_EQ(client->publishData("kept", "u/m/peer", 1, false), 1);
    ASSERT_TRUE(waitUntil([&] { return broker.packets(kPublish, 0).size() == 1; }));

    // No re-sending on a timer while the connection lasts: the long wait
    // has the link checked, and a link that answers stays.
    mqtt::clock::advanceForTesting(100);
    ASSERT_TRUE(waitUntil([&] { return broker.packets(kPingreq, 0).size() == 1; }));
    ASSERT_TRUE(waitUntil([&] { return delegate.logLines().contains("Client 1023_42 received PINGRESP"); }));
    mqtt::clock::advanceForTesting(10);
    syncWithNetworkThread();
    EXPECT_EQ(broker.packets(kPublish, 0).size(), 1);
    EXPECT_TRUE(delegate.disconnects().isEmpty());

    ASSERT_EQ(client->reconnect(), 0);
    ASSERT_TRUE(waitUntil([&] { return delegate.connects().size() == 2; }));
    EXPECT_TRUE(waitUntil([&] { return broker.isClosed(0); })); // not left open beside the new one
    EXPECT_TRUE(delegate.disconnects().isEmpty());

    mqtt::clock::advanceForTesting(2); // the next re-send check
    ASSERT_TRUE(waitUntil([&] { return broker.packets(kPublish, 1).size() == 1; }));
    const auto again = broker.packets(kPublish, 1).first();
    EXPECT_EQ(again.header, 0x3A);
    EXPECT_EQ(again.messageId(), 1);
    EXPECT_EQ(again.payload(), "kept");
    mqtt::clock::advanceForTesting(100);
    syncWithNetworkThread();
    EXPECT_EQ(broker.packets(kPublish, 1).size(), 1);

    broker.send(MqttTestBroker::withMessageId(kPuback, 1));
    EXPECT_TRUE(waitUntil([&] { return delegate.published() == QList<uint64_t>{1}; }));
}

// New messages published right after a reconnection must not overtake the
// ones the last connection left unacknowledged: a receiver would store and
// show them out of order.
TEST_F(MqttClientTest, ReconnectSendsTheUnacknowledgedBeforeAnythingPublishedAfterIt)
{
    broker.setHoldPubacks(true);
    connectClient();
    for (const char* body : {"a", "b", "c"})
        client->publishData(body, "u/m/peer", 1, false);
    ASSERT_TRUE(waitUntil([&] { return broker.packets(kPublish, 0).size() == 3; }));

    ASSERT_EQ(client->reconnect(), 0);
    for (const char* body : {"d", "e"})
        client->publishData(body, "u/m/peer", 1, false);
    ASSERT_TRUE(waitUntil([&] { return broker.packets(kPublish, 1).size() == 5; }));
    QStringList order;
    for (const auto& packet : broker.packets(kPublish, 1))
        order.append(QString("%1%2").arg(QString::fromLatin1(packet.payload()), packet.dup() ? "+dup" : ""));
    EXPECT_EQ(order, (QStringList{"a+dup", "b+dup", "c+dup", "d", "e"}));
}

// Deferred acknowledgement: a QoS 1 message is acknowledged only when its
// receiver says so, and only on the connection it came on (after a
// reconnection its id may name another message).
TEST_F(MqttClientTest, DeferredAcknowledgementWaitsForTheReceiverOnTheSameConnection)
{
    struct Recording : MqttTestDelegate {
        void didReceiveMessages(const QList<MosquittoClientDelegate::Received>& messages) override
        {
            {
                std::lock_guard lock(batchMutex);
                for (const auto& message : messages)
                    batch.append(message);
            }
            MqttTestDelegate::didReceiveMessages(messages);
        }
        QList<MosquittoClientDelegate::Received> all() const
        {
            std::lock_guard lock(batchMutex);
            return testsupport::ownCopy(batch);
        }
        mutable std::mutex batchMutex;
        QList<MosquittoClientDelegate::Received> batch;
    } observer;
    client = makeClient(&observer);
    client->setDeferredAcknowledgement(true);
    ASSERT_EQ(client->connectToHost("127.0.0.1"), 0);
    ASSERT_TRUE(waitUntil([&] { return observer.connects() == QList<int>{0}; }));

    broker.send(MqttTestBroker::publish("t", "five", 1, 5));
    broker.send(MqttTestBroker::publish("t", "six", 1, 6));
    ASSERT_TRUE(waitUntil([&] { return observer.all().size() == 2; }));
    const auto first = observer.all();
    EXPECT_EQ(first[0].mid, 5);
    EXPECT_EQ(first[1].payload, "six");
    client->acknowledge(6, first[1].connection);
    // An automatic PUBACK of 5 would have been written before the 6 asked for.
    ASSERT_TRUE(waitUntil([&] { return !broker.packets(kPuback, 0).isEmpty(); }));
    EXPECT_EQ(messageIds(broker.packets(kPuback, 0)), QList<quint16>{6});

    ASSERT_EQ(client->reconnect(), 0);
    ASSERT_TRUE(waitUntil([&] { return observer.connects().size() == 2; }));
    broker.send(MqttTestBroker::publish("t", "seven", 1, 7));
    ASSERT_TRUE(waitUntil([&] { return observer.all().size() == 3; }));
    client->acknowledge(5, first[0].connection); // the old connection's: not sent
    client->acknowledge(7, observer.all()[2].connection);
    ASSERT_TRUE(waitUntil([&] { return !broker.packets(kPuback, 1).isEmpty(); }));
    EXPECT_EQ(messageIds(broker.packets(kPuback, 1)), QList<quint16>{7});
}

// Without a socket a network step waits on the wake-up pair instead of
// returning at once (an owner looping on it would keep a core busy), and a
// reconnection ends that wait.
TEST_F(MqttClientTest, StepWithoutSocketWaitsUntilTheReconnection)
{
    mqtt::Client raw("1023_42", true);
    ASSERT_EQ(raw.connect("127.0.0.1", broker.port(), 600), 0);
    ASSERT_TRUE(waitUntil([&] { return broker.packets(kConnect).size() == 1; }));
    broker.closeConnection();
    while (raw.hasSocket())
        raw.loop(100);
    raw.loop(1); // the close's own wake-up ends this step at once

    QElapsedTimer waited;
    waited.start();
    EXPECT_EQ(raw.loop(150), mqtt::NoConnection);
    EXPECT_GE(waited.elapsed(), 140); // a lower bound: it never returns early by itself

    auto step = std::async(std::launch::async, [&] { return raw.loop(600000); });
    ASSERT_EQ(raw.reconnect(), 0);
    step.get(); // woken by the new socket, not timed out
    EXPECT_TRUE(raw.hasSocket());
}

TEST_F(MqttClientTest, PublishWhileDisconnectedFailsButGoesOutAfterTheReconnection)
{
    connectClient();
    broker.closeConnection();
    ASSERT_TRUE(waitUntil([&] { return delegate.disconnects() == QList<int>{7}; }));

    EXPECT_EQ(client->publishData("late", "u/m/peer", 1, false), 0);

    ASSERT_EQ(client->reconnect(), 0);
    ASSERT_TRUE(waitUntil([&] { return delegate.connects().size() == 2; }));
    mqtt::clock::advanceForTesting(2);
    ASSERT_TRUE(waitUntil([&] { return broker.packets(kPublish, 1).size() == 1; }));
    EXPECT_EQ(broker.packets(kPublish, 1).first().header, 0x3A);
    EXPECT_EQ(broker.packets(kPublish, 1).first().payload(), "late");
    // Its PUBACK reports the id the caller never got.
    EXPECT_TRUE(waitUntil([&] { return delegate.published() == QList<uint64_t>{1}; }));
}

TEST_F(MqttClientTest, TwentyFiveUnacknowledgedAtAReconnection)
{
    broker.setHoldPubacks(true);
    connectClient();
    for (int i = 1; i <= 25; ++i)
        ASSERT_EQ(client->publishData(QByteArray::number(i), "u/m/peer", 1, false), i);
    ASSERT_TRUE(waitUntil([&] { return broker.packets(kPublish, 0).size() == 20; }));

    ASSERT_EQ(client->reconnect(), 0);
    ASSERT_TRUE(waitUntil([&] { return delegate.connects().size() == 2; }));
    mqtt::clock::advanceForTesting(2);
    ASSERT_TRUE(waitUntil([&] { return broker.packets(kPublish, 1).size() == 20; }));
    syncWithNetworkThread();
    auto resent = broker.packets(kPublish, 1);
    EXPECT_EQ(messageIds(resent), range(1, 20));
    for (const auto& packet : resent)
        EXPECT_EQ(packet.header, 0x3A);

    // The other five go out as acknowledgements make room, once each: they
    // were never sent on this connection before.
    for (quint16 mid = 1; mid <= 11; ++mid)
        broker.send(MqttTestBroker::withMessageId(kPuback, mid));
    ASSERT_TRUE(waitUntil([&] { return broker.packets(kPublish, 1).size() == 25; }));
    resent = broker.packets(kPublish, 1).mid(20);
    EXPECT_EQ(messageIds(resent), range(21, 25));
    for (const auto& packet : resent)
        EXPECT_EQ(packet.header, 0x32);
    mqtt::clock::advanceForTesting(2);
    syncWithNetworkThread();
    EXPECT_EQ(broker.packets(kPublish, 1).size(), 25);
    EXPECT_TRUE(waitUntil([&] { return delegate.published().size() == 11; }));
}

TEST_F(MqttClientTest, HundredUnacknowledgedAcrossADropAreEachDeliveredOnceInOrder)
{
    broker.setHoldPubacks(true);
    connectClient();
    for (int i = 1; i <= 100; ++i)
        ASSERT_EQ(client->publishData(QByteArray::number(i), "u/m/peer", 1, false), i);
    ASSERT_TRUE(waitUntil([&] { return broker.packets(kPublish, 0).size() == 20; }));

    broker.closeConnection();
    ASSERT_TRUE(waitUntil([&] { return delegate.disconnects() == QList<int>{7}; }));
    broker.setHoldPubacks(false);
    ASSERT_EQ(client->reconnect(), 0);
    ASSERT_TRUE(waitUntil([&] { return delegate.connects().size() == 2; }));
    mqtt::clock::advanceForTesting(2);
    ASSERT_TRUE(waitUntil([&] { return delegate.published().size() == 100; }));
    syncWithNetworkThread();
    mqtt::clock::advanceForTesting(2);
    syncWithNetworkThread();

    const auto delivered = broker.packets(kPublish, 1);
    QList<quint16> ids;
    QList<QByteArray> payloads;
    for (const auto& packet : delivered) {
        if (packet.topic() != "u/m/peer")
            continue;
        ids.append(packet.messageId());
        payloads.append(packet.payload());
    }
    EXPECT_EQ(ids, range(1, 100));
    for (int i = 0; i < payloads.size(); ++i)
        EXPECT_EQ(payloads[i], QByteArray::number(i + 1));
    EXPECT_EQ(delegate.published().size(), 100);
}

TEST_F(MqttClientTest, DisconnectSendsDisconnectAndEndsTheNetworkThread)
{
    const int baseline = threadCount();
    connectClient();
    EXPECT_EQ(threadCount(), baseline + 1);

    client->disconnect();
    EXPECT_EQ(delegate.disconnects(), QList<int>{0});
    EXPECT_EQ(threadCount(), baseline);
    ASSERT_TRUE(waitUntil([&] { return broker.isClosed(0); }));
    EXPECT_EQ(broker.packets().last().type(), kDisconnect);
    EXPECT_EQ(broker.rawBytes(0).right(2).toHex(), "e000");

    // Between connections a step finds no socket and returns at once.
    EXPECT_EQ(client->loop(), 4);

    // Nothing was left locked: the same client connects again.
    ASSERT_EQ(client->reconnect(), 0);
    ASSERT_TRUE(waitUntil([&] { return delegate.connects().size() == 2; }));
    EXPECT_EQ(threadCount(), baseline + 1);
}

// A connection closed with bytes it has not read (the broker's
// acknowledgements keep coming) is reset, and a reset drops what the broker
// has not read yet: the client closes only once the broker has read its
// DISCONNECT, so every publish written before it arrives. Driven step by
// step through the library client, so the broker's bytes stay unread.
TEST_F(MqttClientTest, EveryPublishWrittenBeforeTheDisconnectReachesTheBroker)
{
    bool connected = false;
    int disconnects = 0;
    auto callbacks = std::make_shared<mqtt::Callbacks>();
    callbacks->connect = [&](int code) { connected = code == 0; };
    callbacks->disconnect = [&](int) { ++disconnects; };
    mqtt::Client raw("1023_42", true);
    raw.setCallbacks(callbacks);
    ASSERT_EQ(raw.connect("127.0.0.1", broker.port(), 600), 0);
    ASSERT_TRUE(waitUntil([&] {
        raw.loop(10);
        return connected;
    }));
    // On loopback the bytes are in the client's socket once sent.
    broker.send(MqttTestBroker::publish("unread", QByteArray(1000, 'u'), 0));
    constexpr int kPublishes = 20;
    const QByteArray payload(2000, 'p');
    for (int i = 0; i < kPublishes; ++i)
        raw.publish("out", reinterpret_cast<const uint8_t*>(payload.constData()), payload.size(), 0, false, nullptr);
    raw.disconnect();
    // Should the socket not have taken everything at once, the rest goes out
    // in the next steps (which read what came meanwhile).
    ASSERT_TRUE(waitUntil([&] {
        if (disconnects == 0)
            raw.loop(0);
        return disconnects == 1;
    }));
    ASSERT_TRUE(waitUntil([&] { return broker.isClosed(0); }));
    EXPECT_EQ(broker.packets(kPublish, 0).size(), kPublishes);
    EXPECT_EQ(broker.packets(kDisconnect, 0).size(), 1);
}

TEST_F(MqttClientTest, DisconnectFromInsideACallbackStillSendsDisconnect)
{
    // Told to stop from its own callback, the network thread cannot be
    // joined; it writes what is queued and ends by itself.
    struct Hanging : MqttTestDelegate {
        MosquittoClient* owner = nullptr;
        void didConnect(int32_t code) override
        {
            MqttTestDelegate::didConnect(code);
            owner->disconnect();
        }
    } hanging;
    const int baseline = threadCount();
    client = makeClient(&hanging);
    hanging.owner = client.get();
    ASSERT_EQ(client->connectToHost("127.0.0.1"), 0);
    ASSERT_TRUE(waitUntil([&] { return broker.isClosed(0); }));
    EXPECT_EQ(broker.packets().last().type(), kDisconnect);
    // The report follows the write the broker already saw.
    EXPECT_TRUE(waitUntil([&] { return hanging.disconnects() == QList<int>{0}; }));
    EXPECT_TRUE(waitUntil([&] { return threadCount() == baseline; }));
}

// (A name is looked up off the caller's thread: one that finds nothing ends
// the attempt later, see KitLookupTest.)
TEST_F(MqttClientTest, ConnectFailuresReturnTheirCodeAndStartNoThread)
{
    quint16 closedPort = 0;
    {
        MqttTestBroker gone;
        closedPort = gone.port();
    }
    struct Case {
        const char* name;
        QString host;
        uint16_t port;
        int code;
    };
    const Case cases[] = {
        {"port 0", "127.0.0.1", 0, 3},
        {"no host", "", broker.port(), 3},
        {"host that is not ASCII", "bröker.example", broker.port(), 3},
        {"nothing listening", "127.0.0.1", closedPort, 14},
    };
    const int baseline = threadCount();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto made = makeClient(&delegate);
        made->setPort(c.port);
        EXPECT_EQ(made->connectToHost(c.host), c.code);
        EXPECT_EQ(threadCount(), baseline);
    }
    EXPECT_EQ(broker.connectionCount(), 0);
}

// A broker's host that never answers the connect (a dead network): the
// connect comes back at once, with the connection under way, and the client
// gives it up after the kit's own time-out, not the system's two minutes of
// SYN retries; the owner then tries again. Driven step by step, its clock
// moved on, not waited for.
TEST_F(MqttClientTest, AConnectToAHostThatNeverAnswersReturnsAtOnceAndEndsAfterTheKitsTimeOut)
{
    testsupport::BlackHoleListener hole;
    ASSERT_NE(hole.port(), 0) << "the system answered every connect";
    QList<int> disconnects;
    QStringList lines;
    auto callbacks = std::make_shared<mqtt::Callbacks>();
    callbacks->disconnect = [&](int code) { disconnects.append(code); };
    callbacks->log = [&](mqtt::LogLevel, const char* line) { lines.append(QString::fromUtf8(line)); };
    mqtt::Client raw("1023_42", true);
    raw.setCallbacks(callbacks);
    auto connecting = std::async(std::launch::async, [&] { return raw.connect("127.0.0.1", hole.port(), 600); });
    const bool returned =
        waitUntil([&] { return connecting.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }, 20000);
    if (!returned)
        hole.close(); // the next SYN is refused: the blocked connect ends, and so does the test
    ASSERT_TRUE(returned) << "connect() waits for the host";
    EXPECT_EQ(connecting.get(), 0);

    EXPECT_EQ(raw.loop(0), 0);
    mqtt::clock::advanceForTesting(mqtt::kConnectTimeoutSeconds - 1);
    EXPECT_EQ(raw.loop(0), 0);
    EXPECT_TRUE(disconnects.isEmpty()) << "given up before the time-out";
    mqtt::clock::advanceForTesting(1);
    EXPECT_EQ(raw.loop(0), mqtt::ConnectionLost);
    EXPECT_FALSE(raw.hasSocket());
    EXPECT_EQ(disconnects, QList<int>{mqtt::ConnectionLost});
    EXPECT_TRUE(lines.join('\n').contains("did not accept the connection in 10 s")) << lines.join('\n').toStdString();
    raw.setCallbacks(nullptr);
}

// Driven step by step on the test's thread through the library client, so
// the order of reads and keep-alive checks is exact. Any byte read is the
// link's word that it lives: the part of a packet still arriving too, be
// it most of it or all but a few bytes.
TEST_F(MqttClientTest, PacketStillArrivingKeepsTheConnectionAlive)
{
    const QByteArray big = MqttTestBroker::publish("big", QByteArray(5000, 'b'), 0);
    int connection = 0;
    for (const qsizetype missing : {4900, 10}) {
        SCOPED_TRACE(missing);
        bool connected = false;
        int delivered = 0;
        auto callbacks = std::make_shared<mqtt::Callbacks>();
        callbacks->connect = [&](int code) { connected = code == 0; };
        callbacks->message = [&](const mqtt::Message& message) { delivered += message.topic == "big"; };
        mqtt::Client raw("1023_42", true);
        raw.setCallbacks(callbacks);
        ASSERT_EQ(raw.connect("127.0.0.1", broker.port(), 10), 0);
        ASSERT_TRUE(waitUntil([&] {
            raw.loop(10);
            return connected;
        }));

        mqtt::clock::advanceForTesting(9);
        ASSERT_EQ(raw.publish("out", nullptr, 0, 0, false, nullptr), 0); // the last packet sent is fresh
        broker.send(big.left(big.size() - missing));                     // the last whole packet received is not
        raw.loop(100);
        mqtt::clock::advanceForTesting(2);
        raw.loop(0);
        broker.send(big.mid(big.size() - missing));
        ASSERT_TRUE(waitUntil([&] {
            raw.loop(10);
            return delivered == 1;
        }));

        ASSERT_EQ(raw.publish("marker", nullptr, 0, 0, false, nullptr), 0);
        ASSERT_TRUE(waitUntil([&] {
            const auto sent = broker.packets(kPublish, connection);
            return !sent.isEmpty() && sent.last().topic() == "marker";
        }));
        EXPECT_TRUE(broker.packets(kPingreq, connection).isEmpty());
        ++connection;
    }
}

TEST_F(MqttClientTest, MessageKeptWhileDisconnectedAnswersItsIdToTheCallerThatWaits)
{
    connectClient();
    broker.closeConnection();
    ASSERT_TRUE(waitUntil([&] { return delegate.disconnects() == QList<int>{7}; }));

    int32_t code = 0;
    EXPECT_EQ(client->publishData("late", "u/m/peer", 1, false, &code), 1);
    EXPECT_EQ(code, 4);
    EXPECT_EQ(client->publishData("now", "", 1, false, &code), 0); // refused: nothing kept
    EXPECT_EQ(code, 3);

    ASSERT_EQ(client->reconnect(), 0);
    ASSERT_TRUE(waitUntil([&] { return delegate.connects().size() == 2; }));
    mqtt::clock::advanceForTesting(2);
    ASSERT_TRUE(waitUntil([&] { return broker.packets(kPublish, 1).size() == 1; }));
    broker.send(MqttTestBroker::withMessageId(kPuback, 1));
    EXPECT_TRUE(waitUntil([&] { return delegate.published() == QList<uint64_t>{1}; }));
}

// The broker is gone but nothing has read that yet: a publish's own write
// meets the broken connection. The message stays kept and goes out after the
// reconnection, so its caller must get its id, never a failure.
TEST_F(MqttClientTest, PublishWhoseWriteMeetsTheDroppedConnectionAnswersItsIdAndGoesOutOnce)
{
    connectClient();
    client->stopThread(); // the test takes the steps: no read notices the drop first
    broker.closeConnection();

    // The first write after the drop may still be taken (the broker answers
    // it with a reset); one of the next finds the connection broken.
    QList<QPair<QByteArray, int32_t>> answered; // payload, answered id
    int32_t code = 0;
    for (int i = 0; i < 5 && code == 0; ++i) {
        const QByteArray payload = "m" + QByteArray::number(i);
        answered.append({payload, client->publishData(payload, "u/m/peer", 1, false, &code)});
    }
    ASSERT_NE(code, 0) << "no write met the dropped connection";
    EXPECT_EQ(code, 4); // kept for the reconnection, as without a connection
    for (const auto& [payload, mid] : answered)
        EXPECT_NE(mid, 0) << payload.constData() << " answered as failed";

    ASSERT_EQ(client->reconnect(), 0);
    ASSERT_TRUE(waitUntil([&] { return delegate.connects().size() == 2; }));
    mqtt::clock::advanceForTesting(2);
    ASSERT_TRUE(waitUntil([&] { return broker.packets(kPublish, 1).size() == answered.size(); }));
    for (qsizetype i = 0; i < answered.size(); ++i) {
        EXPECT_EQ(broker.packets(kPublish, 1)[i].payload(), answered[i].first);
        EXPECT_EQ(broker.packets(kPublish, 1)[i].messageId(), answered[i].second);
    }
}

TEST_F(MqttClientTest, ReconnectCarriesTheCredentialsSetSinceTheFirstConnect)
{
    connectClient();
    client->setPassword("renewed");
    ASSERT_EQ(client->reconnect(), 0);
    ASSERT_TRUE(waitUntil([&] { return delegate.connects().size() == 2; }));
    const QByteArray connect = broker.packets(kConnect, 1).value(0).body;
    EXPECT_TRUE(connect.endsWith(QByteArray("\x00\x07renewed", 9)));
}
