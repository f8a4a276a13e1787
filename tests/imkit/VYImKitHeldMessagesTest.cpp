// What the kit holds while the store cannot keep it, and what it never lets
// go: a received file that cannot be written, the user's own sent messages
// through a long store failure and a sign-out, and a removed chat that the
// broker delivers again.
#include "imkit/messages/VYMessageText.h"
#include "imkit/messages/VYMessageVoice.h"
#include "imkit/store/VYChatManager.h"
#include "imkit/util/SorelUtil.h"
#include "platform/db/Database.h"
#include "platform/foundation/AppFolders.h"
#include "tests/kitsupport/KitTestSupport.h"
#include "tests/support/FullDisk.h"
#include "tests/support/PeerProcess.h"
#include "tests/support/VoiceFixtures.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTimer>
#include <QtEndian>

#include <cstdlib>

using testsupport::MqttTestBroker;
using testsupport::waitUntil;

namespace {

constexpr quint8 kPublish = 0x30;
constexpr quint8 kPuback = 0x40;
constexpr const char* kSignOutHome = "VZ_KIT_SIGN_OUT_HOME";
constexpr const char* kDeadLinkHome = "VZ_KIT_DEAD_LINK_HOME";

QList<quint16> pubackIds(const MqttTestBroker& broker)
{
    QList<quint16> ids;
    for (const auto& packet : broker.packets(kPuback))
        ids.append(packet.messageId());
    return ids;
}

// A message from peer "8" to user "7" at `ms`, as the peer's kit puts it on the wire.
QByteArray wire(VYMessage& message, qint64 ms)
{
    message.fromid = QStringLiteral("8");
    message.mTime = ms / 1000;
    message.mTimeMs = ms;
    QVariantList array{1};
    return message.pickerToMutableArray(array);
}

QByteArray textFromPeer(const QString& body, qint64 ms)
{
    auto message = VYMessageText::initWithChatType(0, QStringLiteral("7"), body);
    return wire(*message, ms);
}

// A voice message of `seconds` carrying `recording`.
QByteArray voiceFromPeer(const QByteArray& recording, qint32 seconds, qint64 ms)
{
    const QString name = QStringLiteral("upload/peer-recording.opus");
    QDir().mkpath(SorelUtil::uploadFolder());
    QFile file(SorelUtil::fullPath(name));
    if (!file.open(QIODevice::WriteOnly) || file.write(recording) != recording.size())
        return {};
    file.close();
    auto message = VYMessageVoice::initWithChatType(0, QStringLiteral("7"), name, seconds);
    message->path = SorelUtil::fullPath(name);
    const QByteArray payload = wire(*message, ms);
    QFile::remove(SorelUtil::fullPath(name));
    return payload;
}

QByteArray fileBytes(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

class VYImKitHeldMessagesTest : public KitTest {
protected:
    // The bodies of user 7's own messages in the store, oldest first, as "<state> <body>".
    QStringList ownHistory()
    {
        QStringList rows;
        const auto store = MTDatabase::instance();
        drainDatabaseQueue();
        for (const VYMessagePtr& message : store->getMessageByConversationId("u8", 100000, 0)) {
            if (const auto* text = dynamic_cast<const VYMessageText*>(message.get()); text && message->mDirect == 1)
                rows.prepend(QStringLiteral("%1 %2").arg(message->mStatus).arg(text->messageText));
        }
        return rows;
    }
};

// A voice message whose recording cannot be written (the disk nearly full:
// room for the store's small writes, not for the recording) is neither kept
// without its sound nor acknowledged: it waits, with the message behind it,
// the user is told once, and once there is room it is stored with its
// recording and acknowledged, in order.
TEST_F(VYImKitHeldMessagesTest, AVoiceWhoseRecordingCannotBeWrittenWaitsUnacknowledgedUntilItCanBe)
{
    signIn(7, "7");
    QByteArray recording(600 * 1024, Qt::Uninitialized);
    for (char& byte : recording)
        byte = char(QRandomGenerator::global()->bounded(256));
    const QByteArray voice = voiceFromPeer(recording, 12, 100000);
    ASSERT_FALSE(voice.isEmpty());
    const QByteArray after = textFromPeer(QStringLiteral("听到了吗"), 101000);
    {
        voicetest::LogCapture log;
        testsupport::FullDisk nearlyFull(300 * 1024);
        broker.send(MqttTestBroker::publish("u/m/p7/p8", voice, 1, 90));
        broker.send(MqttTestBroker::publish("u/m/p7/p8", after, 1, 91));
        ASSERT_TRUE(waitUntil([&] {
            return log.contains("2 received messages held: the store failed") || !pubackIds(broker).isEmpty();
        }));
        ASSERT_TRUE(waitUntil([&] { return !listener->events().isEmpty(); }));
        EXPECT_EQ(listener->events(), QStringList{"store cannot open"});
        EXPECT_TRUE(pubackIds(broker).isEmpty());
        EXPECT_TRUE(storedMessages(7).isEmpty());
    }
    ASSERT_TRUE(waitUntil([&] { return pubackIds(broker) == QList<quint16>({90, 91}); }));
    ASSERT_TRUE(waitUntil([&] { return listener->events().size() == 3; }));
    EXPECT_EQ(listener->events().mid(1), (QStringList{"received 1", QString::fromUtf8("received 听到了吗")}));
    EXPECT_EQ(listener->events().count("store cannot open"), 1);

    // What the chat plays: the stored row names a file holding the recording.
    const QList<VYMessagePtr> stored = MTDatabase::instance()->getMessageByConversationId("u8", 10, 0);
    ASSERT_EQ(stored.size(), 2);
    const auto* kept = dynamic_cast<const VYMessageVoice*>(stored.last().get());
    ASSERT_NE(kept, nullptr);
    EXPECT_EQ(kept->duration, 12);
    ASSERT_FALSE(kept->fileName.isEmpty());
    EXPECT_TRUE(fileBytes(SorelUtil::fullPath(kept->fileName)) == recording);
    EXPECT_EQ(QDir(SorelUtil::uploadFolder()).entryList({"*.opus"}).size(), 1) << "no recording left behind";
}

// The user's own messages outlive a store that fails for longer than the
// minute after which received ones are let go: each is marked sent as soon
// as the broker took it, the user is told once, and when the disk has room
// again her history holds every one of them, sent, in the order she sent
// them. The received message let go meanwhile comes again from the broker.
TEST_F(VYImKitHeldMessagesTest, HerSentMessagesOutliveAStoreFailingPastTheMinute)
{
    signIn(7, "7");
    constexpr int kHanded = 60;
    QStringList expected;
    QElapsedTimer recovery;
    {
        voicetest::LogCapture log;
        testsupport::FullDisk full;
        for (int i = 0; i < kHanded; ++i) {
            kit->sendeMessage(VYMessageText::initWithChatType(0, "8", QStringLiteral("作业 %1").arg(i)));
            expected.append(QStringLiteral("1 作业 %1").arg(i));
        }
        // Marked sent on the broker's word, well within the minute (3 s
        // here is 30 s of the kit's clock).
        ASSERT_TRUE(waitUntil([&] { return listener->events().count("sent 1") == kHanded; }, 3000))
            << listener->events().count("sent 1");
        broker.send(MqttTestBroker::publish("u/m/p7/p8", textFromPeer("ok", 100000), 1, 95));
        ASSERT_TRUE(waitUntil([&] { return log.contains("1 received messages let go unacknowledged"); }, 20000));
        ASSERT_TRUE(waitUntil([&] { return connection->events().count("connect 0") == 2; }));
        // Each waits twice: as being sent (from its hand-over) and as sent.
        EXPECT_TRUE(log.contains(QStringLiteral("(and the state of %1 sent ones)").arg(2 * kHanded)));
        EXPECT_EQ(listener->events().count("store cannot open"), 1);
        EXPECT_TRUE(pubackIds(broker).isEmpty());
        recovery.start();
    }
    ASSERT_TRUE(waitUntil([&] { return ownHistory().size() == kHanded; }, 10000)) << ownHistory().size();
    const qint64 recoveredMs = recovery.elapsed();
    EXPECT_EQ(ownHistory(), expected);
    broker.send(MqttTestBroker::publish("u/m/p7/p8", textFromPeer("ok", 100000), 1, 95, true));
    ASSERT_TRUE(waitUntil([&] { return pubackIds(broker) == QList<quint16>{95}; }));
    ASSERT_TRUE(waitUntil([&] { return listener->events().contains("received ok"); }));
    EXPECT_EQ(listener->events().count("sent 1"), kHanded);
    EXPECT_EQ(listener->events().count("store cannot open"), 1);
    std::printf("handed %d, reported sent %d, in her history %d, %.1f s from room to history\n", kHanded,
                int(listener->events().count("sent 1")), int(ownHistory().size()), recoveredMs / 1000.0);
}

// The sender's kit, user 7, in a home the test gives: 50 messages the
// broker takes, then a burst the stalled broker never acknowledges, signing
// out in its middle, once the first 20 of it (as many as may be in flight)
// were written to the broker; the process ends as soon as the sign-out is
// done.
PEER_TEST_F(VYImKitHeldMessagesTest, SignsOutMidBurstAndEnds)
{
    const QString home = qEnvironmentVariable(kSignOutHome);
    ASSERT_FALSE(home.isEmpty()) << "run by VYImKitHeldMessagesTest.SigningOutMidBurstKeepsEveryMessageInHerHistory";
    plat::AppFolders::setHome(home);
    signIn(7, "7");
    for (int i = 0; i < 50; ++i)
        kit->sendeMessage(VYMessageText::initWithChatType(0, "8", QStringLiteral("taken %1").arg(i)));
    ASSERT_TRUE(waitUntil([&] { return listener->events().count("sent 1") == 50; }));
    broker.setSilent(true);
    for (int i = 0; i < 1000; ++i)
        kit->sendeMessage(VYMessageText::initWithChatType(0, "8", QStringLiteral("stalled %1").arg(i)));
    ASSERT_TRUE(waitUntil([&] { return broker.packets(kPublish).size() == 70; }));
    bool done = false;
    kit->logout([&](qint32) { done = true; });
    ASSERT_TRUE(waitUntil([&] { return done; }));
    testsupport::tellPeerParent(QStringLiteral("SIGNED OUT %1 %2")
                                    .arg(listener->events().count("sent 1"))
                                    .arg(listener->events().count("sent 2")));
    std::fflush(stdout);
    std::_Exit(0); // the app ends right after signing out
}

// Signing out while messages are on their way keeps every one of them in
// the sender's history, even when the app ends right after: sent if the
// broker acknowledged it; being sent if it was written to the broker, which
// may have it (never shown failed then: the peer may have it too), and sent
// again at the next sign-in, as after an app that ended; failed (to be sent
// again by hand) if it never went out. A message handed once signed out
// fails at once and is kept the same way.
TEST_F(VYImKitHeldMessagesTest, SigningOutMidBurstKeepsEveryMessageInHerHistory)
{
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    bool ended = false;
    EXPECT_EQ(testsupport::runPeerInHome("VYImKitHeldMessagesTest.SignsOutMidBurstAndEnds", kSignOutHome, home.path(),
                                         "SIGNED OUT", &ended),
              "50 980");
    ASSERT_TRUE(ended);
    const QString store = home.path() + "/Documents/MQTTIM7.db";
    const char* states = "SELECT send_state, COUNT(*) FROM message_v30 WHERE out=1 GROUP BY send_state";
    EXPECT_EQ(sqlite(store, states), (QStringList{"0|20", "1|50", "2|980"}));

    plat::AppFolders::setHome(home.path());
    signIn(7, "7");
    ASSERT_TRUE(waitUntil([&] { return listener->events().count("sent 1") == 20; }));
    QStringList again;
    for (const auto& packet : broker.packets(kPublish)) {
        auto message = VYMessage::messageFromPayload(packet.payload());
        ASSERT_NE(message, nullptr);
        again << static_cast<const VYMessageText&>(*message).messageText;
    }
    QStringList expected;
    for (int i = 0; i < 20; ++i)
        expected << QStringLiteral("stalled %1").arg(i);
    EXPECT_EQ(again, expected);
    signOut();
    EXPECT_EQ(sqlite(store, states), (QStringList{"1|70", "2|980"}));

    kit->sendeMessage(VYMessageText::initWithChatType(0, "8", "too late"));
    ASSERT_TRUE(waitUntil([&] { return listener->events().count("sent 2") == 1; }));
    EXPECT_EQ(sqlite(store, states), (QStringList{"1|70", "2|981"}));
    EXPECT_EQ(broker.packets(kPublish).size(), 20);
}

// A sign-out while another connection holds her store busy (not full, and
// longer than one wait of the store for its lock) waits for the store, so
// that when it completes her history is whole: an app that ends right after
// keeps every message, sent.
TEST_F(VYImKitHeldMessagesTest, SigningOutOnAStoreHeldBusyCompletesOnceHerHistoryIsWhole)
{
    signIn(7, "7");
    plat::Database locker(storePath("MQTTIM7"));
    ASSERT_TRUE(locker.open());
    ASSERT_TRUE(locker.executeUpdate("BEGIN IMMEDIATE"));
    QStringList expected;
    for (int i = 0; i < 20; ++i) {
        kit->sendeMessage(VYMessageText::initWithChatType(0, "8", QStringLiteral("busy %1").arg(i)));
        expected << QStringLiteral("1 busy %1").arg(i);
    }
    ASSERT_TRUE(waitUntil([&] { return listener->events().count("sent 1") == 20; }));
    // Held 6.5 s: past the store's own 5 s wait for a lock, well within
    // the minute (of the kit's clock) a sign-out waits for it.
    bool released = false;
    QTimer::singleShot(6500, [&] { released = locker.executeUpdate("COMMIT"); });
    bool done = false;
    bool releasedWhenDone = false;
    kit->logout([&](qint32) {
        done = true;
        releasedWhenDone = released;
    });
    ASSERT_TRUE(waitUntil([&] { return done; }, 30000));
    EXPECT_TRUE(releasedWhenDone) << "completed while the store was still held";
    EXPECT_EQ(ownHistory(), expected);
}

namespace {

// The commits in a store's write-ahead log so far: frames that end a
// transaction and belong to the log's current generation (its salt).
int commitsInWriteAheadLog(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray log = file.readAll();
    auto word = [&](qsizetype at) { return qFromBigEndian<quint32>(log.constData() + at); };
    if (log.size() < 32)
        return 0;
    const qsizetype frame = 24 + qsizetype(word(8));
    int commits = 0;
    for (qsizetype at = 32; at + frame <= log.size(); at += frame) {
        if (word(at + 8) != word(16) || word(at + 12) != word(20))
            break; // a frame of an earlier generation
        commits += word(at + 4) != 0;
    }
    return commits;
}

} // namespace

// The states of sent messages that wait together for the store go into it
// together: a burst costs a few transactions, not two a message (its
// hand-over as being sent, then its final state), so her store keeps up
// with the acknowledgements.
TEST_F(VYImKitHeldMessagesTest, SentStatesWaitingTogetherShareOneTransaction)
{
    signIn(7, "7");
    const QString path = storePath("MQTTIM7");
    // A reader's open snapshot keeps the log from starting over at a
    // checkpoint, so it holds every commit made meanwhile.
    plat::Database reader(path);
    ASSERT_TRUE(reader.open());
    ASSERT_TRUE(reader.executeUpdate("BEGIN"));
    ASSERT_TRUE(reader.executeQuery("SELECT COUNT(*) FROM sqlite_master"));
    plat::Database locker(path);
    ASSERT_TRUE(locker.open());
    ASSERT_TRUE(locker.executeUpdate("BEGIN IMMEDIATE"));
    constexpr int kTexts = 50;
    QStringList expected;
    for (int i = 0; i < kTexts; ++i) {
        kit->sendeMessage(VYMessageText::initWithChatType(0, "8", QStringLiteral("together %1").arg(i)));
        expected << QStringLiteral("1 together %1").arg(i);
    }
    ASSERT_TRUE(waitUntil([&] { return listener->events().count("sent 1") == kTexts; }));
    const int before = commitsInWriteAheadLog(path + "-wal");
    ASSERT_GE(before, 0);
    ASSERT_TRUE(locker.executeUpdate("COMMIT"));
    EXPECT_EQ(ownHistory(), expected);
    // The attempt that waited for the lock with the first hand-over, then
    // the rest at once.
    EXPECT_LE(commitsInWriteAheadLog(path + "-wal") - before, 3);
    EXPECT_TRUE(reader.executeUpdate("COMMIT"));
}

// The sender's kit, user 7, in a home the test gives: three texts handed
// into a connection that went silent (the broker reads and drops, closes
// nothing), written to the wire and never acknowledged; then the process
// ends with status 0, without signing out.
PEER_TEST_F(VYImKitHeldMessagesTest, HandsTextsIntoADeadLinkAndEnds)
{
    const QString home = qEnvironmentVariable(kDeadLinkHome);
    ASSERT_FALSE(home.isEmpty()) << "run by VYImKitHeldMessagesTest.TextsHandedIntoADeadLinkGoAgainAtTheNextStart";
    plat::AppFolders::setHome(home);
    signIn(7, "7");
    broker.setSilent(true);
    for (int i = 1; i <= 3; ++i)
        kit->sendeMessage(VYMessageText::initWithChatType(0, "8", QStringLiteral("lost-%1").arg(i)));
    ASSERT_TRUE(waitUntil([&] { return broker.packets(kPublish).size() == 3; }));
    MTDatabase::dispatchOnDatabaseThread([] {}, true);
    testsupport::tellPeerParent(QStringLiteral("ENDING %1").arg(listener->events().size()));
    std::fflush(stdout);
    std::_Exit(0);
}

// Texts the broker never acknowledged when the app ended are neither lost
// nor taken for sent: her history holds them as being sent, and at the next
// sign-in the kit sends them again, each once, with its id and time (so a
// peer that did get the first copy keeps one), and reports them sent once
// the broker acknowledged them.
TEST_F(VYImKitHeldMessagesTest, TextsHandedIntoADeadLinkGoAgainAtTheNextStart)
{
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    bool ended = false;
    EXPECT_EQ(testsupport::runPeerInHome("VYImKitHeldMessagesTest.HandsTextsIntoADeadLinkAndEnds", kDeadLinkHome,
                                         home.path(), "ENDING", &ended),
              "0");
    ASSERT_TRUE(ended);
    const QString store = home.path() + "/Documents/MQTTIM7.db";
    EXPECT_EQ(sqlite(store, "SELECT send_state, COUNT(*) FROM message_v30 WHERE out=1 GROUP BY send_state"),
              QStringList{"0|3"});
    const QStringList ids = sqlite(store, "SELECT mid FROM message_v30 WHERE out=1 ORDER BY mid");

    plat::AppFolders::setHome(home.path());
    signIn(7, "7");
    ASSERT_TRUE(waitUntil([&] { return listener->events().count("sent 1") == 3; }));
    EXPECT_EQ(listener->events(), (QStringList{"sent 1", "sent 1", "sent 1"}));
    QStringList published;
    for (const auto& packet : broker.packets(kPublish)) {
        auto message = VYMessage::messageFromPayload(packet.payload());
        ASSERT_NE(message, nullptr);
        published << static_cast<const VYMessageText&>(*message).messageText;
    }
    EXPECT_EQ(published, (QStringList{"lost-1", "lost-2", "lost-3"}));
    EXPECT_EQ(ownHistory(), (QStringList{"1 lost-1", "1 lost-2", "1 lost-3"}));
    EXPECT_EQ(sqlite(store, "SELECT mid FROM message_v30 WHERE out=1 ORDER BY mid"), ids) << "the same messages";
    QStringList reported;
    for (const VYMessagePtr& message : listener->messages())
        reported << QString::number(message->msgID);
    EXPECT_EQ(reported, ids);
}

// A chat the user removed stays removed when the broker delivers its
// messages again (as one that lost its record of the deliveries in a crash
// does on the next connection), also after signing in anew; a new message
// of that chat still arrives.
TEST_F(VYImKitHeldMessagesTest, ARemovedChatStaysRemovedWhenTheBrokerDeliversItAgain)
{
    signIn(7, "7");
    constexpr int kCount = 30;
    QList<QByteArray> payloads;
    for (int i = 0; i < kCount; ++i)
        payloads.append(textFromPeer(QStringLiteral("通知 %1").arg(i), 100000 + i * 7));
    quint16 mid = 1;
    for (const QByteArray& payload : payloads)
        broker.send(MqttTestBroker::publish("u/m/p7/p8", payload, 1, mid++));
    ASSERT_TRUE(waitUntil([&] { return pubackIds(broker).size() == kCount; }));
    ASSERT_TRUE(waitUntil([&] { return listener->events().size() == kCount; }));

    bool removed = false;
    VYChatManagerInstance()->deleteConversation("8", 0, [&] { removed = true; });
    ASSERT_TRUE(waitUntil([&] { return removed; }));
    ASSERT_TRUE(storedMessages(7).isEmpty());

    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round == 0 ? "same sign-in" : "signed in anew");
        if (round == 1) {
            signOut();
            signIn(7, "7");
        }
        const qsizetype acknowledged = pubackIds(broker).size();
        mid = 1;
        for (const QByteArray& payload : payloads)
            broker.send(MqttTestBroker::publish("u/m/p7/p8", payload, 1, mid++, true));
        ASSERT_TRUE(waitUntil([&] { return pubackIds(broker).size() == acknowledged + kCount; }));
        // A message is handed to the listeners before it is acknowledged.
        QCoreApplication::processEvents();
        EXPECT_EQ(listener->events().size(), kCount);
        EXPECT_TRUE(storedMessages(7).isEmpty());
    }
    EXPECT_TRUE(VYChatManagerInstance()->conversations().isEmpty());

    broker.send(MqttTestBroker::publish("u/m/p7/p8", textFromPeer(QStringLiteral("新通知"), 200000), 1, 500));
    ASSERT_TRUE(waitUntil([&] { return listener->events().size() == kCount + 1; }));
    EXPECT_EQ(listener->events().last(), QString::fromUtf8("received 新通知"));
    EXPECT_EQ(storedMessages(7), QStringList{"u8|1|0|1"});
}
