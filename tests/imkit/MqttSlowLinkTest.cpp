// The kit's client on a slow but live link: a relay that carries a few
// kilobytes a second each way, in front of the Debian mosquitto. A voice
// message then takes longer to go through than the link check waits for an
// acknowledgement; the link is alive all the while (its bytes move), so
// nothing is closed, and every message arrives once.
//
// A link that dies silently is told from a slow one by its socket, which
// stops draining: it is given up within 45 s whatever is queued. Behind a
// relay that reads at once (a TCP-terminating proxy) the socket drains
// whatever the link beyond does: there the broker's answer is awaited as
// long as the bytes ahead of it need at 1,000 B/s, and no longer.
//
// The client's clock runs ten times faster here, so the relay's rates are
// ten times those of a weak phone network and the clips as long as real
// ones: a clip takes 40 to 60 s of the client's clock against the 30 s of
// the link check.
#include "imkit/MosquittoClient.h"
#include "imkit/mqtt/Clock.h"
#include "tests/imkit/MosquittoFixture.h"
#include "tests/imkit/MqttTestDelegate.h"
#include "tests/support/AppTest.h"
#include "tests/support/MqttTestBroker.h"
#include "tests/support/ThrottledRelay.h"

#include <QElapsedTimer>
#include <QMap>

#include <algorithm>
#include <iostream>
#include <memory>

using testsupport::MosquittoProcess;
using testsupport::ThrottledRelay;
using testsupport::waitUntil;

namespace {

constexpr int kClockScale = 10;
constexpr int kVoiceBytes = 80 * 1024;
// Long enough for every case to have gone through, on a loaded machine too.
constexpr int kPatienceMs = 60000;

class ClockScale {
public:
    ClockScale() { mqtt::clock::setScaleForTesting(kClockScale); }
    ~ClockScale() { mqtt::clock::setScaleForTesting(1); }
};

// A payload that tells which message it is and is `bytes` long.
QByteArray message(const QString& name, int bytes)
{
    QByteArray payload = name.toUtf8() + '|';
    payload.append(QByteArray(std::max<qsizetype>(0, bytes - payload.size()), 'v'));
    return payload;
}

QString nameOf(const QByteArray& payload)
{
    return QString::fromUtf8(payload.left(payload.indexOf('|')));
}

// One client of the test on mosquitto, straight or through a relay.
struct Peer {
    Peer(const QString& id, quint16 port) : client(id)
    {
        client.setProtocolName("MQIsdp");
        client.setPort(port);
        // The broker keeps the subscription and what is queued for it
        // across a reconnection.
        client.setCleanSession(false);
        // A network step waits at most as many milliseconds: the client
        // looks at its link every second of its clock, not every 6 s.
        client.setKeepAlive(100);
        client.setDelegate(&delegate);
    }
    ~Peer() { client.disconnect(); }

    // Connects anew after each closed connection, as the kit's connection
    // manager does; answers the connections closed so far.
    int keepConnected()
    {
        const int closed = int(delegate.disconnects().size());
        if (closed > reconnected) {
            client.reconnect();
            reconnected = closed;
        }
        return closed;
    }

    bool connectAndSubscribe(const QString& topic)
    {
        if (client.connectToHost("127.0.0.1") != 0
            || !waitUntil([&] { return delegate.connects() == QList<int>{0}; }, 20000))
            return false;
        client.subscribeWithQos(topic, 1);
        return waitUntil([&] { return delegate.subscribed().size() == 1; }, 20000);
    }

    // Each message received, by name, with how often it came.
    QMap<QString, int> received() const
    {
        QMap<QString, int> names;
        for (const auto& r : delegate.received())
            ++names[nameOf(r.payload)];
        return names;
    }

    MqttTestDelegate delegate;
    MosquittoClient client;
    int reconnected = 0;
};

struct Outcome {
    int delivered = 0;
    int twice = 0;
    int acknowledged = 0;
    int reconnections = 0;
    double seconds = 0;
};

std::ostream& operator<<(std::ostream& out, const Outcome& o)
{
    return out << "delivered " << o.delivered << ", twice " << o.twice << ", acknowledged " << o.acknowledged
               << ", reconnections " << o.reconnections << ", " << o.seconds << " s";
}

// What came of the messages `names` that `sender` published to the one
// who received `received`; counting its reconnections also keeps it connected.
Outcome outcomeOf(const QStringList& names, const QMap<QString, int>& received, Peer& sender, double seconds)
{
    Outcome outcome;
    for (const QString& name : names) {
        outcome.delivered += received.contains(name);
        outcome.twice += received.value(name) > 1;
    }
    outcome.acknowledged = int(sender.delegate.published().size());
    outcome.reconnections = sender.keepConnected();
    outcome.seconds = seconds;
    return outcome;
}

} // namespace

class MqttSlowLinkTest : public MosquittoFixture {
protected:
    ClockScale clockScale;
};

// Uplink: voice clips (and texts after them) sent through the slow link to a
// receiver on a fast one. Every case runs at once, each on its own relay.
TEST_F(MqttSlowLinkTest, ClipsSentOverASlowLinkArriveOnceWithoutAReconnection)
{
    using Reading = ThrottledRelay::Reading;
    const struct {
        const char* name;
        int bytesPerSecond; // 2,000, 1,500, 20,000, 4,000 and 3,000 B/s of the client's clock
        QList<int> sizes;   // the messages, in order
        Reading reading = Reading::AtTheRate;
    } cases[] = {
        {"three voices", 20000, {kVoiceBytes, kVoiceBytes, kVoiceBytes}},
        {"a minute's voice on a slower link", 15000, {60 * 1024}},
        {"a voice and five texts", 20000, {kVoiceBytes, 100, 100, 100, 100, 100}},
        {"twelve voices on a faster link", 200000, QList<int>(12, 100 * 1024)},
        // The relay takes every byte at once: the sender's socket is empty
        // long before the broker has the first voice.
        {"three long voices behind a relay that reads at once", 40000, QList<int>(3, 150 * 1000), Reading::AtOnce},
        {"a long voice behind a slower relay that reads at once", 30000, {120 * 1000}, Reading::AtOnce},
        {"a long voice and five texts behind a relay that reads at once",
         40000,
         {150 * 1000, 100, 100, 100, 100, 100},
         Reading::AtOnce},
        {"three voices behind a fast relay that reads at once",
         200000,
         {kVoiceBytes, kVoiceBytes, kVoiceBytes},
         Reading::AtOnce},
    };
    struct Running {
        std::unique_ptr<ThrottledRelay> relay;
        std::unique_ptr<Peer> sender;
        std::unique_ptr<Peer> receiver;
        QStringList names;
        double seconds = -1; // until all went through
    };
    std::vector<Running> running;
    int index = 0;
    for (const auto& c : cases) {
        Running r;
        r.relay = std::make_unique<ThrottledRelay>(mosquitto.port(), c.bytesPerSecond, c.reading);
        ASSERT_NE(r.relay->port(), 0);
        const QString topic = QStringLiteral("u/m/r%1/s%1").arg(index);
        r.sender = std::make_unique<Peer>(QStringLiteral("slow-sender-%1").arg(index), r.relay->port());
        r.receiver = std::make_unique<Peer>(QStringLiteral("fast-receiver-%1").arg(index), mosquitto.port());
        ASSERT_TRUE(r.sender->connectAndSubscribe(QStringLiteral("u/m/s%1/r%1").arg(index))) << c.name;
        ASSERT_TRUE(r.receiver->connectAndSubscribe(topic)) << c.name;
        for (int i = 0; i < c.sizes.size(); ++i) {
            r.names << QStringLiteral("%1-%2").arg(index).arg(i);
            ASSERT_NE(r.sender->client.publishData(message(r.names.last(), c.sizes[i]), topic, 1, false), 0);
        }
        running.push_back(std::move(r));
        ++index;
    }

    QElapsedTimer clock;
    clock.start();
    auto through = [&](Running& r) {
        r.sender->keepConnected();
        const bool done =
            r.receiver->received().size() == r.names.size() && r.sender->delegate.published().size() == r.names.size();
        if (done && r.seconds < 0)
            r.seconds = clock.elapsed() / 1000.0;
        return done;
    };
    waitUntil(
        [&] {
            // Each case looked at every time, so each one's time is its own.
            int done = 0;
            for (Running& r : running)
                done += through(r);
            return done == int(running.size());
        },
        kPatienceMs);
    for (size_t i = 0; i < running.size(); ++i) {
        const Running& r = running[i];
        SCOPED_TRACE(cases[i].name);
        const Outcome outcome = outcomeOf(r.names, r.receiver->received(), *r.sender, r.seconds);
        std::cout << cases[i].name << ": " << outcome << std::endl;
        EXPECT_EQ(outcome.delivered, r.names.size());
        EXPECT_EQ(outcome.twice, 0);
        EXPECT_EQ(outcome.acknowledged, r.names.size());
        EXPECT_EQ(outcome.reconnections, 0) << r.sender->delegate.events().join(',').toStdString();
        EXPECT_EQ(r.relay->connections(), 1);
    }
}

// Downlink: two clips come to a client on the slow link while it sends a
// reply; the reply's acknowledgement comes behind them. All arrive once,
// the reply is acknowledged, and the link stays.
TEST_F(MqttSlowLinkTest, AReplySentWhileClipsArriveOverASlowLinkIsAcknowledged)
{
    ThrottledRelay relay(mosquitto.port(), 20000);
    ASSERT_NE(relay.port(), 0);
    Peer teacher("fast-teacher", mosquitto.port());
    Peer parent("slow-parent", relay.port());
    ASSERT_TRUE(teacher.connectAndSubscribe("u/m/t/p"));
    ASSERT_TRUE(parent.connectAndSubscribe("u/m/p/t"));
    for (const char* clip : {"clip-1", "clip-2"})
        ASSERT_NE(teacher.client.publishData(message(clip, kVoiceBytes), "u/m/p/t", 1, false), 0);
    // The parent replies once the first clip has begun to come down.
    ASSERT_TRUE(waitUntil([&] { return teacher.delegate.published().size() == 2; }, kPatienceMs));
    ASSERT_NE(parent.client.publishData(message("reply", 100), "u/m/t/p", 1, false), 0);

    QElapsedTimer clock;
    clock.start();
    waitUntil(
        [&] {
            parent.keepConnected();
            return parent.received().size() == 2 && parent.delegate.published().size() == 1;
        },
        kPatienceMs);
    const Outcome outcome = outcomeOf({"clip-1", "clip-2"}, parent.received(), parent, clock.elapsed() / 1000.0);
    std::cout << "two clips down, one reply up: " << outcome << std::endl;
    EXPECT_EQ(outcome.delivered, 2);
    EXPECT_EQ(outcome.twice, 0);
    EXPECT_EQ(outcome.acknowledged, 1) << "the reply is acknowledged";
    EXPECT_EQ(outcome.reconnections, 0) << parent.delegate.events().join(',').toStdString();
    EXPECT_EQ(relay.connections(), 1);
    EXPECT_TRUE(waitUntil([&] { return teacher.received().value("reply") == 1; }));
}

// The same sender's link dies silently with voices under way: the relay
// stops reading, so the sender's socket stops draining. The client gives the
// connection up within 45 s of its clock, connects anew (as the kit's
// connection manager does), and every message arrives once. The clock runs
// only five times faster here: the client looks at its socket every 0.6 s.
TEST_F(MqttSlowLinkTest, ADeadLinkBehindVoicesIsGivenUpWithinTheBoundAndEveryMessageArrivesOnce)
{
    constexpr int kScale = 5;
    mqtt::clock::setScaleForTesting(kScale);
    ThrottledRelay relay(mosquitto.port(), 200000);
    ASSERT_NE(relay.port(), 0);
    Peer sender("dying-sender", relay.port());
    Peer receiver("fast-receiver", mosquitto.port());
    ASSERT_TRUE(sender.connectAndSubscribe("u/m/s/r"));
    ASSERT_TRUE(receiver.connectAndSubscribe("u/m/r/s"));
    const QStringList names = {"voice-1", "voice-2", "voice-3", "text"};
    for (const QString& name : names)
        ASSERT_NE(sender.client.publishData(message(name, name == "text" ? 100 : 150 * 1024), "u/m/r/s", 1, false), 0);
    // Under way: well past the CONNECT and the subscription, no voice whole.
    ASSERT_TRUE(waitUntil([&] { return relay.bytesFromClient(0) > 10000; }));
    relay.killOpenLinks();
    const int64_t died = mqtt::clock::now();
    QElapsedTimer clock;
    clock.start();
    ASSERT_TRUE(waitUntil([&] { return !sender.delegate.disconnects().isEmpty(); }, 60 * 1000 / kScale));
    const int64_t noticed = mqtt::clock::now() - died;

    waitUntil(
        [&] {
            sender.keepConnected();
            return receiver.received().size() == names.size() && sender.delegate.published().size() == names.size();
        },
        kPatienceMs);
    const Outcome outcome = outcomeOf(names, receiver.received(), sender, clock.elapsed() / 1000.0);
    std::cout << "dead link behind three voices: " << outcome << ", noticed after " << noticed << " s" << std::endl;
    EXPECT_LE(noticed, 45);
    EXPECT_EQ(outcome.delivered, names.size());
    EXPECT_EQ(outcome.twice, 0);
    EXPECT_EQ(outcome.acknowledged, names.size());
    EXPECT_EQ(outcome.reconnections, 1) << sender.delegate.events().join(',').toStdString();
    EXPECT_EQ(relay.connections(), 2);
}

// A link behind a relay that reads at once dies silently: the relay goes on
// reading and passes nothing on, so the sender's socket keeps draining. The
// broker's silence is then all there is: the link is given up once the
// bytes ahead of the check could have gone through at 1,000 B/s and its
// answer did not come 15 s later, no sooner (it might have been a slow
// link), and the sender connects anew; every message arrives once.
TEST_F(MqttSlowLinkTest, ADeadLinkBehindARelayThatReadsAtOnceIsGivenUpOnceItsBytesCouldBeThrough)
{
    const struct {
        const char* name;
        QList<int> sizes;
        int64_t noticedFrom; // seconds of the client's clock after the death
        int64_t noticedBy;
    } cases[] = {
        // The check comes 20 s after the publish, its answer is due 15 s later.
        {"three texts", {100, 100, 100}, 35, 45},
        // 150 s for the voice at 1,000 B/s, then 15 s.
        {"a long voice", {150 * 1000}, 165, 180},
    };
    int index = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ThrottledRelay relay(mosquitto.port(), 200000, ThrottledRelay::Reading::AtOnce);
        ASSERT_NE(relay.port(), 0);
        const QString topic = QStringLiteral("u/m/r/d%1").arg(index);
        Peer sender(QStringLiteral("dying-sender-%1").arg(index), relay.port());
        Peer receiver(QStringLiteral("fast-receiver-%1").arg(index), mosquitto.port());
        ++index;
        ASSERT_TRUE(sender.connectAndSubscribe(topic + "/back"));
        ASSERT_TRUE(receiver.connectAndSubscribe(topic));
        relay.killOpenLinks();
        const int64_t died = mqtt::clock::now();
        QStringList names;
        for (int i = 0; i < c.sizes.size(); ++i) {
            names << QStringLiteral("%1-%2").arg(c.name).arg(i);
            ASSERT_NE(sender.client.publishData(message(names.last(), c.sizes[i]), topic, 1, false), 0);
        }
        ASSERT_TRUE(waitUntil([&] { return !sender.delegate.disconnects().isEmpty(); },
                              int(c.noticedBy + 30) * 1000 / kClockScale));
        const int64_t noticed = mqtt::clock::now() - died;
        waitUntil(
            [&] {
                sender.keepConnected();
                return receiver.received().size() == names.size() && sender.delegate.published().size() == names.size();
            },
            kPatienceMs);
        const Outcome outcome = outcomeOf(names, receiver.received(), sender, 0);
        std::cout << "dead link behind a relay that reads at once, " << c.name << ": " << outcome << ", noticed after "
                  << noticed << " s" << std::endl;
        EXPECT_GE(noticed, c.noticedFrom);
        EXPECT_LE(noticed, c.noticedBy);
        EXPECT_EQ(outcome.delivered, names.size());
        EXPECT_EQ(outcome.twice, 0);
        EXPECT_EQ(outcome.acknowledged, names.size());
        EXPECT_EQ(outcome.reconnections, 1) << sender.delegate.events().join(',').toStdString();
        EXPECT_EQ(relay.connections(), 2);
    }
}
