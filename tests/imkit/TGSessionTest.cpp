// The connection manager against the loopback test broker, with the kit
// clock ten times faster (service tick 100 ms, send tick 50 ms).
#include "imkit/connection/TGSession.h"
#include "imkit/mqtt/Clock.h"
#include "imkit/util/VYKitLog.h"
#include "platform/foundation/AppFolders.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/net/Reachability.h"
#include "tests/support/AppTest.h"
#include "tests/support/BlackHoleListener.h"
#include "tests/support/ClockPace.h"
#include "tests/support/MqttTestBroker.h"
#include "tests/support/NamedAddresses.h"

#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <future>
#include <mutex>
#include <thread>

#include <sys/resource.h>

using testsupport::MqttTestBroker;
using testsupport::spinFor;
using testsupport::waitUntil;

namespace {

constexpr quint8 kConnect = 0x10;
constexpr quint8 kPublish = 0x30;
constexpr quint8 kPuback = 0x40;

// What the session hands to its action block and to request completions.
class Recorder {
public:
    TGSession::ActionMessageBlock actions()
    {
        return [this](const QString& name, const QVariant& object) {
            std::lock_guard lock(mutex_);
            events_.append(name.mid(QStringLiteral("ActionMessage_").size()) + QLatin1Char(' ')
                           + (object.typeId() == QMetaType::QByteArray ? object.toByteArray() : object.toString()));
        };
    }
    TGRPCRequest::Completion completion()
    {
        return [this](qint32 token, const QVariant&, bool error) {
            std::lock_guard lock(mutex_);
            results_.append(QStringLiteral("%1 %2").arg(token).arg(error ? "failed" : "sent"));
        };
    }
    QStringList events() const
    {
        std::lock_guard lock(mutex_);
        return events_;
    }
    QStringList results() const
    {
        std::lock_guard lock(mutex_);
        return results_;
    }

private:
    mutable std::mutex mutex_;
    QStringList events_;
    QStringList results_;
};

SorelRequest request(const QByteArray& payload, const QString& topic = "u/m/p8/p7")
{
    SorelRequest made;
    made.topic = topic;
    made.data = payload;
    return made;
}

QList<QByteArray> payloads(const QList<MqttTestBroker::Packet>& packets)
{
    QList<QByteArray> found;
    for (const auto& packet : packets)
        found.append(packet.payload());
    return found;
}

} // namespace

class TGSessionTest : public testsupport::AppTest {
protected:
    // The kit's clock runs ten times faster.
    testsupport::ClockPace kitPace{10};
    void SetUp() override
    {
        AppTest::SetUp();
        session = TGSession::instance();
        // The session is shared with the kit's facade: these tests take its
        // events for themselves, and give them back when they end.
        session->setActionMessageBlock(recorder.actions());
        session->setReceiveBlock(nullptr);
        session->setHost("127.0.0.1");
        session->setPort(broker.port());
        session->setUserId("p7");
        session->setSessionId("s1");
    }

    void TearDown() override
    {
        session->clear();
        session->setActionMessageBlock(nullptr);
        session->state(); // waits for the network queue: no event is still on its way to the recorder
        // A test that took the network away leaves it back for the next one.
        plat::Reachability::setStatusForTesting(plat::Reachability::ReachableViaWiFi);
        AppTest::TearDown();
    }

    void goAndConnect()
    {
        session->go();
        ASSERT_TRUE(waitUntil([&] { return recorder.events().contains("DidConnect 0"); }));
    }

    Recorder recorder;
    MqttTestBroker broker;
    TGSession* session = nullptr;
};

TEST_F(TGSessionTest, QueuedRequestsArePublishedOnceConnectedAndCompleteOnTheirPuback)
{
    broker.setHoldPubacks(true);
    const qint32 first = session->performRpc(request("one"), recorder.completion());
    const qint32 second = session->performRpc(request("two", "g/m/55/p7"), recorder.completion());
    EXPECT_EQ(first, 1);
    EXPECT_EQ(second, 2);
    spinFor(300); // three service ticks: nothing wanted yet
    EXPECT_EQ(broker.connectionCount(), 0);
    EXPECT_EQ(session->state().queued, 2);

    goAndConnect();
    const QByteArray connect = broker.packets(kConnect).value(0).body;
    EXPECT_TRUE(connect.endsWith(QByteArray("\x00\x02p7\x00\x02p7\x00\x02s1", 12)));

    ASSERT_TRUE(waitUntil([&] { return broker.packets(kPublish).size() == 2; }));
    const auto published = broker.packets(kPublish);
    EXPECT_EQ(published[0].topic(), "u/m/p8/p7");
    EXPECT_EQ(published[0].qos(), 1);
    EXPECT_EQ(published[1].topic(), "g/m/55/p7");
    EXPECT_EQ(payloads(published), (QList<QByteArray>{"one", "two"}));
    EXPECT_TRUE(recorder.results().isEmpty()); // no time-out: it waits for the PUBACK

    broker.send(MqttTestBroker::withMessageId(kPuback, published[1].messageId()));
    broker.send(MqttTestBroker::withMessageId(kPuback, published[0].messageId()));
    ASSERT_TRUE(waitUntil([&] { return recorder.results().size() == 2; }));
    EXPECT_EQ(recorder.results(), (QStringList{"2 sent", "1 sent"}));
    EXPECT_EQ(session->state().running, 0);
}

TEST_F(TGSessionTest, ReceivedPayloadsReachTheActionBlock)
{
    goAndConnect();
    broker.send(MqttTestBroker::publish("u/m/p7/p8", QByteArray("\x97\x01", 2), 1, 9));
    EXPECT_TRUE(
        waitUntil([&] { return recorder.events().contains(QString("RecieveMessage ") + QByteArray("\x97\x01", 2)); }));
    EXPECT_TRUE(waitUntil([&] { return broker.packets(kPuback).size() == 1; }));
}

TEST_F(TGSessionTest, RefusedConnectionStopsUntilGoAndThenCarriesTheNewCredentials)
{
    broker.setConnackCode(5);
    session->go();
    ASSERT_TRUE(waitUntil([&] { return recorder.events() == QStringList{"DidConnect 5", "DidDisConnect 5"}; }));
    spinFor(400);
    EXPECT_EQ(broker.connectionCount(), 1); // no attempt until the next go
    EXPECT_FALSE(session->state().needsConnection);

    // Signed in again: the kept client reconnects with the new session id.
    broker.setConnackCode(0);
    session->setSessionId("s2");
    session->go();
    ASSERT_TRUE(waitUntil([&] { return recorder.events().contains("DidConnect 0"); }));
    EXPECT_TRUE(broker.packets(kConnect, 1).value(0).body.endsWith(QByteArray("\x00\x02s2", 4)));
}

TEST_F(TGSessionTest, ABrokerAddressSetAfterTheFirstAttemptIsWhereTheNextOneGoes)
{
    // The first attempt goes where the session pointed before the sign-in
    // named the broker: something that answers with no MQTT at all.
    MqttTestBroker elsewhere;
    elsewhere.setAnswerConnect(false);
    session->setPort(elsewhere.port());
    session->go();
    ASSERT_TRUE(waitUntil([&] { return elsewhere.packets(kConnect).size() == 1; }));

    session->setPort(broker.port());
    elsewhere.send("HTTP/1.1 400 Bad Request\r\nconnection: close\r\n\r\n");
    ASSERT_TRUE(waitUntil([&] { return recorder.events().contains("DidConnect 0"); }, 10000));
    EXPECT_EQ(broker.packets(kConnect).size(), 1);
    EXPECT_EQ(elsewhere.packets(kConnect).size(), 1);
}

TEST_F(TGSessionTest, DroppedConnectionReSendsWhatWasInFlightAndEachRequestEndsOnce)
{
    broker.setHoldPubacks(true);
    goAndConnect();
    session->performRpc(request("a"), recorder.completion());
    session->performRpc(request("b"), recorder.completion());
    ASSERT_TRUE(waitUntil([&] { return broker.packets(kPublish, 0).size() == 2; }));

    broker.closeConnection();
    ASSERT_TRUE(waitUntil([&] { return recorder.events().contains("DidDisConnect 7"); }));
    session->performRpc(request("c"), recorder.completion()); // made while the connection is down
    broker.setHoldPubacks(false);
    ASSERT_TRUE(waitUntil([&] { return recorder.events().count("DidConnect 0") == 2; }));
    mqtt::clock::advanceForTesting(2); // the client's next re-send check
    ASSERT_TRUE(waitUntil([&] { return recorder.results().size() == 3; }));
    // The new one may go out before the re-sent ones: order is not the point.
    QStringList results = recorder.results();
    results.sort();
    EXPECT_EQ(results, (QStringList{"1 sent", "2 sent", "3 sent"}));
    QList<QByteArray> resent = payloads(broker.packets(kPublish, 1));
    std::sort(resent.begin(), resent.end());
    EXPECT_EQ(resent, (QList<QByteArray>{"a", "b", "c"}));
    spinFor(200);
    EXPECT_EQ(recorder.results().size(), 3);
}

TEST_F(TGSessionTest, AnAcknowledgementOfAnEarlierConnectionCompletesNoLaterRequest)
{
    goAndConnect();
    // A PUBACK that no waiting request claims leaves a marker ...
    session->didPublish(1);
    ASSERT_TRUE(waitUntil([&] { return session->state().successMarkers == 1; }));
    // ... that a new connection drops: the next publish, under that same id,
    // waits for its own PUBACK instead of passing as sent at once.
    broker.setHoldPubacks(true);
    broker.closeConnection();
    ASSERT_TRUE(waitUntil([&] { return recorder.events().count("DidConnect 0") == 2; }));
    EXPECT_EQ(session->state().successMarkers, 0);
    session->performRpc(request("a"), recorder.completion());
    ASSERT_TRUE(waitUntil([&] { return broker.packets(kPublish, 1).size() == 1; }));
    ASSERT_EQ(broker.packets(kPublish, 1).first().messageId(), 1);
    spinFor(200);
    EXPECT_TRUE(recorder.results().isEmpty());
    broker.send(MqttTestBroker::withMessageId(kPuback, 1));
    ASSERT_TRUE(waitUntil([&] { return recorder.results() == QStringList{"1 sent"}; }));

    // clear() drops markers too.
    session->didPublish(2);
    ASSERT_TRUE(waitUntil([&] { return session->state().successMarkers == 1; }));
    session->clear();
    EXPECT_EQ(session->state().successMarkers, 0);
}

// Cancelling fails a request still queued; clearing (a sign-out) fails what
// never went out and leaves without a result one whose publish was written,
// since the broker may have it: it stays being sent, as when the app ends.
TEST_F(TGSessionTest, CancelAndClearEndEachRequestOnceLeavingAWrittenOneBeingSent)
{
    broker.setHoldPubacks(true);
    goAndConnect();
    session->performRpc(request("published"), recorder.completion());
    ASSERT_TRUE(waitUntil([&] { return broker.packets(kPublish).size() == 1; }));
    session->cancelRpc(1, true); // already published: left to its PUBACK

    plat::Reachability::setStatusForTesting(plat::Reachability::NotReachable); // holds the queue
    ASSERT_TRUE(waitUntil([&] { return session->state().isOffline; }));
    session->performRpc(request("queued"), recorder.completion());
    session->performRpc(request("cancelled"), recorder.completion());
    session->cancelRpc(3, true);
    ASSERT_TRUE(waitUntil([&] { return recorder.results() == QStringList{"3 failed"}; }));

    session->clear();
    EXPECT_EQ(recorder.results(), (QStringList{"3 failed", "2 failed"}));
    const TGSession::State state = session->state();
    EXPECT_EQ(state.queued + state.running + state.successMarkers, 0);
    EXPECT_FALSE(state.hasClient);
    EXPECT_FALSE(state.sendTimerScheduled);
    EXPECT_TRUE(recorder.events().contains("DidDisConnect 0"));
    EXPECT_EQ(session->performRpc(request("later"), recorder.completion()), 4); // tokens keep growing
}

// Each change of the network is a new connection. "No network" is the
// platform's word for no default route: the broker here is on loopback,
// which the system still reaches, so it is connected to all the same.
TEST_F(TGSessionTest, NetworkLostAndBackOrChangedReconnects)
{
    goAndConnect();
    plat::Reachability::setStatusForTesting(plat::Reachability::NotReachable);
    ASSERT_TRUE(waitUntil([&] { return recorder.events().count("DidConnect 0") == 2; }));
    EXPECT_TRUE(session->state().isOffline);

    plat::Reachability::setStatusForTesting(plat::Reachability::ReachableViaWiFi);
    ASSERT_TRUE(waitUntil([&] { return recorder.events().count("DidConnect 0") == 3; }));
    plat::Reachability::setStatusForTesting(plat::Reachability::ReachableViaWWAN);
    ASSERT_TRUE(waitUntil([&] { return recorder.events().count("DidConnect 0") == 4; }));
    EXPECT_EQ(broker.connectionCount(), 4);
}

// A network reported back (or changed) is tried at once, not at the next
// service tick: here the ticks are 500 s apart (the app in the background,
// the kit clock slowed), so only that attempt can make the connections.
TEST_F(TGSessionTest, ANetworkReportedBackIsTriedAtOnce)
{
    goAndConnect();
    struct SlowTicks {
        TGSession* session;
        testsupport::ClockPace& pace;
        SlowTicks(TGSession* s, testsupport::ClockPace& p) : session(s), pace(p)
        {
            pace.set(0.01);
            session->didEnterBackground(); // the service tick: every 5 s of the kit clock
        }
        ~SlowTicks()
        {
            pace.set(10);
            session->willEnterForeground();
        }
    } slowTicks(session, kitPace);
    session->state(); // the ticks are slow from here on

    // No network, but the broker is on loopback: tried all the same.
    plat::Reachability::setStatusForTesting(plat::Reachability::NotReachable);
    ASSERT_TRUE(waitUntil([&] { return recorder.events().count("DidConnect 0") == 2; }, 20000));
    plat::Reachability::setStatusForTesting(plat::Reachability::ReachableViaWiFi);
    ASSERT_TRUE(waitUntil([&] { return recorder.events().count("DidConnect 0") == 3; }, 20000));
    EXPECT_EQ(broker.connectionCount(), 3);
}

// The session connects to a broker it has a route to before the platform
// has said anything of the network; the platform's first report is then no
// change of network, and the connection made stays. Only the first report
// of a process is such: run alone (as CTest does), or skipped.
TEST_F(TGSessionTest, ThePlatformsFirstReportKeepsAConnectionAlreadyMade)
{
    if (session->state().networkStatus != -1)
        GTEST_SKIP() << "the platform reported the network earlier in this process";
    session->go(); // the platform's first report waits on the main queue, not run here
    while (broker.packets(kConnect).isEmpty())
        std::this_thread::yield();
    ASSERT_TRUE(waitUntil([&] { return recorder.events().contains("DidConnect 0"); }));
    ASSERT_TRUE(waitUntil([&] { return session->state().networkStatus != -1; }));
    spinFor(300);
    EXPECT_EQ(broker.connectionCount(), 1);
    EXPECT_EQ(recorder.events(), QStringList{"DidConnect 0"});
}

// Signed in with the platform reporting no network from the start (a
// machine with no default route running the local service): the broker on
// 127.0.0.1 is connected to, and what is sent goes through.
TEST_F(TGSessionTest, WithNoNetworkReportedABrokerOnLoopbackIsStillReached)
{
    plat::Reachability::setStatusForTesting(plat::Reachability::NotReachable);
    const qint32 token = session->performRpc(request("offline but local"), recorder.completion());
    goAndConnect();
    ASSERT_TRUE(waitUntil([&] { return !recorder.results().isEmpty(); }));
    EXPECT_EQ(recorder.results(), QStringList{QStringLiteral("%1 sent").arg(token)});
    EXPECT_EQ(payloads(broker.packets(kPublish)), QList<QByteArray>{"offline but local"});
}

// The broker's host does not answer (a dead network): the session's attempt
// is under way, and a sign-out (clear) and a sign-in of another account
// (go) meanwhile come back at once, without waiting for the connect.
TEST_F(TGSessionTest, SignOutAndSignInDuringAConnectThatGetsNoAnswerDoNotWaitForIt)
{
    testsupport::BlackHoleListener hole;
    ASSERT_NE(hole.port(), 0) << "the system answered every connect";
    session->setPort(hole.port());
    const qint32 token = session->performRpc(request("waiting"), recorder.completion());
    session->go();
    // Until the attempt has begun, asked from another thread: a session
    // whose queue waits in the connect does not answer.
    std::future<bool> asked;
    const bool attempted = waitUntil(
        [&] {
            if (asked.valid() && asked.wait_for(std::chrono::seconds(0)) != std::future_status::ready)
                return false;
            if (asked.valid() && asked.get())
                return true;
            asked = std::async(std::launch::async, [&] { return session->state().hasClient; });
            return false;
        },
        20000);
    if (!attempted)
        hole.close();
    ASSERT_TRUE(attempted) << "the session waits for the connect";
    EXPECT_TRUE(recorder.events().isEmpty()) << "no answer yet";

    auto signedOut = std::async(std::launch::async, [&] { session->clear(); });
    const bool cleared =
        waitUntil([&] { return signedOut.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }, 20000);
    if (!cleared)
        hole.close(); // the next SYN is refused and the test ends
    ASSERT_TRUE(cleared) << "the sign-out waits for the connect";
    EXPECT_EQ(recorder.results(), QStringList{QStringLiteral("%1 failed").arg(token)});

    // The next account signs in while its own attempt gets no answer either.
    session->setUserId("p8");
    session->go();
    ASSERT_TRUE(waitUntil([&] { return session->state().hasClient; }, 20000));
    auto signedOutAgain = std::async(std::launch::async, [&] { session->clear(); });
    ASSERT_TRUE(waitUntil([&] { return signedOutAgain.wait_for(std::chrono::seconds(0)) == std::future_status::ready; },
                          20000));
    hole.close();
}

// The broker's name lists an IPv6 address first whose path is dead (its
// SYNs go unanswered) and an IPv4 one after it: a text goes out through
// IPv4 at once, as the HTTP screens reach the same name, instead of waiting
// behind the dead address attempt after attempt.
TEST_F(TGSessionTest, ATextGoesOutThroughTheBrokersOtherFamilyWhenTheFirstIsDead)
{
    testsupport::BlackHoleListener hole("::1", broker.port());
    ASSERT_NE(hole.port(), 0) << "the system answered every IPv6 connect";
    namedaddresses::Scope name("broker.dead-ipv6.test", {"::1", "127.0.0.1"});
    session->setHost("broker.dead-ipv6.test");
    const qint32 token = session->performRpc(request("through IPv4"), recorder.completion());
    session->go();
    ASSERT_TRUE(waitUntil([&] { return !recorder.results().isEmpty(); })) << recorder.events().join(',').toStdString();
    EXPECT_EQ(recorder.results(), QStringList{QStringLiteral("%1 sent").arg(token)});
    EXPECT_EQ(payloads(broker.packets(kPublish)), QList<QByteArray>{"through IPv4"});
    EXPECT_EQ(broker.connectionCount(), 1);
}

// The connection is the sign-in of the home's user: a moved home ends it
// (what it held fails) and the session starts over as at launch.
TEST_F(TGSessionTest, AMovedHomeDropsTheConnectionAndStartsOver)
{
    broker.setHoldPubacks(true);
    goAndConnect();
    session->setTimeDifference(3600);
    session->performRpc(request("held"), recorder.completion());
    ASSERT_TRUE(waitUntil([&] { return broker.packets(kPublish).size() == 1; }));

    QTemporaryDir other;
    ASSERT_TRUE(other.isValid());
    plat::AppFolders::setHome(other.path());
    EXPECT_EQ(recorder.results(), QStringList{"1 failed"});
    const TGSession::State state = session->state();
    EXPECT_FALSE(state.hasClient);
    EXPECT_FALSE(state.needsConnection);
    EXPECT_EQ(state.queued + state.running + state.successMarkers, 0);
    EXPECT_EQ(session->timeDifference(), 0);
    EXPECT_EQ(session->performRpc(request("next"), recorder.completion()), 1);
    spinFor(300);
    EXPECT_EQ(broker.connectionCount(), 1); // no new connection until the next sign-in goes
}

TEST_F(TGSessionTest, NothingIsPublishedInTheBackground)
{
    goAndConnect();
    auto& center = plat::NotificationCenter::defaultCenter();
    center.postNotificationName("UIApplicationDidEnterBackgroundNotification");
    ASSERT_TRUE(waitUntil([&] { return session->state().serviceTimeout == 5.0; }));
    EXPECT_FALSE(session->state().sendTimerScheduled);
    session->performRpc(request("later"), recorder.completion());
    spinFor(300);
    EXPECT_TRUE(broker.packets(kPublish).isEmpty());

    center.postNotificationName("UIApplicationWillEnterForegroundNotification");
    EXPECT_TRUE(waitUntil([&] { return broker.packets(kPublish).size() == 1; }));
    EXPECT_EQ(session->state().serviceTimeout, 1.0);
}

TEST_F(TGSessionTest, TimeDifferenceChangesOnlyByMoreThanTenSeconds)
{
    struct Case {
        qint32 given;
        qint32 kept;
    };
    const Case cases[] = {{10, 0}, {-10, 0}, {11, 11}, {20, 11}, {22, 22}, {0, 0}};
    for (const Case& c : cases) {
        session->setTimeDifference(c.given);
        EXPECT_EQ(session->timeDifference(), c.kept) << c.given;
    }
    session->setTimeDifference(3600);
    const qint64 local = QDateTime::currentSecsSinceEpoch();
    EXPECT_NEAR(session->GetStandardTime(), local + 3600, 1);
}

namespace {

// Times the threads of this process but the calling one (the test's, which
// spins its event loop every millisecond) went to sleep and were woken so
// far, ended threads included: the wake-ups of the kit's own threads. Not
// the times they were preempted, which a busy machine adds.
long long wakeUpsOfOtherThreads()
{
    rusage all{};
    rusage mine{};
    getrusage(RUSAGE_SELF, &all);
    getrusage(RUSAGE_THREAD, &mine);
    return all.ru_nvcsw - mine.ru_nvcsw;
}

int linesOfTheKitLog(const QByteArray& text)
{
    VYKitLogFlush();
    QFile log(plat::AppFolders::documents() + "/application-0.log");
    return log.open(QIODevice::ReadOnly) ? static_cast<int>(log.readAll().count(text)) : -1;
}

} // namespace

// The service down for ten minutes of the kit's clock (run 100 times faster
// here), its broker named by a host name: the attempts come less and less
// often, up to one each 30 s, so the kit neither starts a lookup thread nor
// knocks at the broker every second. The name is asked again only at an
// attempt after one that used a kept answer whose every address refused
// (it may have moved): at most every other attempt. A text handed
// meanwhile is tried for at the next tick.
TEST_F(TGSessionTest, WithTheServiceDownAttemptsAndLookupsBackOff)
{
    kitPace.set(100);
    quint16 down = 0;
    {
        MqttTestBroker gone;
        down = gone.port();
    }
    namedaddresses::Scope name("broker.service-down.test", {"127.0.0.1"});
    session->setHost("broker.service-down.test");
    session->setPort(down);
    const int attemptsBefore = linesOfTheKitLog("trying to connect start");
    const long long wokenBefore = wakeUpsOfOtherThreads();
    session->go();
    spinFor(TGTimer::milliseconds(600)); // the outage: a length of the kit's time, not a wait for an event
    const int attempts = linesOfTheKitLog("trying to connect start") - attemptsBefore;
    const long long woken = wakeUpsOfOtherThreads() - wokenBefore;
    // Attempts 1, 2, 3, 5, 9, 17 and then 30 s apart: 26 in ten minutes
    // (one more where the platform's word of the network comes meanwhile).
    EXPECT_GE(attempts, 1);
    EXPECT_LE(attempts, 28);
    EXPECT_LE(namedaddresses::lookups("broker.service-down.test"), attempts / 2 + 1);
    // A lookup thread and an attempt each second woke the kit 11 times a
    // second; its ticks alone wake it about twice.
    EXPECT_LE(woken, 600 * 5);
    std::printf("service down 600 s: %d attempts, %d lookups, %.1f wake-ups a second\n", attempts,
                namedaddresses::lookups("broker.service-down.test"), woken / 600.0);

    const int attemptsBeforeText = linesOfTheKitLog("trying to connect start");
    session->performRpc(request("while down"), recorder.completion());
    ASSERT_TRUE(waitUntil([&] { return linesOfTheKitLog("trying to connect start") > attemptsBeforeText; }));
}
