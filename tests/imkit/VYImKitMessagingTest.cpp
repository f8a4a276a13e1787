// Messages end to end: through the facade, the connection manager and the
// MQTT client to the test broker, and from the broker into the store and to
// the listeners.
#include "imkit/connection/TGSession.h"
#include "imkit/messages/MessagePackParser.h"
#include "imkit/messages/VYMessageFileImage.h"
#include "imkit/messages/VYMessageFileNormal.h"
#include "imkit/messages/VYMessageText.h"
#include "imkit/messages/VYMessageVoice.h"
#include "imkit/mqtt/Clock.h"
#include "imkit/mqtt/Protocol.h"
#include "imkit/util/VYKitLog.h"
#include "platform/db/Database.h"
#include "platform/foundation/AppFolders.h"
#include "platform/net/Reachability.h"
#include "tests/kitsupport/KitTestSupport.h"
#include "tests/support/FullDisk.h"
#include "tests/support/VoiceFixtures.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <mutex>

using testsupport::MqttTestBroker;
using testsupport::spinFor;
using testsupport::StandInReply;
using testsupport::waitUntil;

namespace {

constexpr quint8 kPublish = 0x30;

QVariantList parsed(const QByteArray& payload)
{
    return MessagePackParser::parseData(payload).toList();
}

QByteArray fileBytes(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A text "ok" from "8" to "7" at time 100.
const QByteArray kGoodPayload = QByteArray::fromHex("9701"
                                                    "0000"
                                                    "a138"
                                                    "a137"
                                                    "a26f6b"
                                                    "cb4059000000000000");
// The same a second later, at 101.
const QByteArray kGoodPayloadOneLater = QByteArray::fromHex("9701"
                                                            "0000"
                                                            "a138"
                                                            "a137"
                                                            "a26f6b"
                                                            "cb4059400000000000");

// Every console line written while it lives, as "<category> <text>", at the
// levels the default rules let through.
class ConsoleLines {
public:
    ConsoleLines() { previous = qInstallMessageHandler(collect); }
    ~ConsoleLines() { qInstallMessageHandler(previous); }
    static QStringList lines()
    {
        std::lock_guard lock(mutex);
        return collected;
    }

private:
    static void collect(QtMsgType, const QMessageLogContext& context, const QString& text)
    {
        std::lock_guard lock(mutex);
        collected.append(QString::fromLatin1(context.category ? context.category : "") + ' ' + text);
    }
    static inline std::mutex mutex;
    static inline QStringList collected;
    static inline QtMessageHandler previous = nullptr;
};

} // namespace

class VYImKitMessagingTest : public KitTest {};

// What users write never reaches the console, and the kit writes nothing
// there for each message: its log file (the user's own) holds ids, sizes and
// states, not the words.
TEST_F(VYImKitMessagingTest, ChatTextsStayOutOfTheConsoleAndTheKitLog)
{
    signIn(7, "7");
    // "秘密" from "8" to "7" at time 100.
    const QByteArray secret = QByteArray::fromHex("9701"
                                                  "0000"
                                                  "a138"
                                                  "a137"
                                                  "a6e7a798e5af86"
                                                  "cb4059000000000000");
    VYKitLogFlush();
    const QString logPath = plat::AppFolders::documents() + "/application-0.log";
    const qint64 logBefore = QFileInfo(logPath).size();
    {
        ConsoleLines console;
        broker.send(MqttTestBroker::publish("u/m/p7/p8", secret, 1, 60));
        kit->sendeMessage(VYMessageText::initWithChatType(0, "8", QString::fromUtf8("回信也是秘密")));
        ASSERT_TRUE(waitUntil([&] { return listener->events().size() == 2; }));
        EXPECT_TRUE(listener->events().contains(QString::fromUtf8("received 秘密")));
        EXPECT_TRUE(listener->events().contains("sent 1"));
        EXPECT_EQ(console.lines(), QStringList());
    }
    VYKitLogFlush();
    if (QFileInfo::exists(logPath)) { // the file of the process's first test home
        const QByteArray log = fileBytes(logPath).mid(logBefore);
        EXPECT_FALSE(log.contains("秘密")) << log.constData();
        EXPECT_TRUE(log.contains("MQTT msg: 24 bytes")) << log.constData();
        EXPECT_EQ(QFileInfo(logPath).permissions() & (QFileDevice::ReadGroup | QFileDevice::ReadOther), 0);
    }
}

TEST_F(VYImKitMessagingTest, TextTravelsToThePeerAndBothStoresHoldIt)
{
    signIn(7, "7");
    auto text = VYMessageText::initWithChatType(0, "8", "hi B");
    kit->sendeMessage(text);
    EXPECT_EQ(text->fromid, "7");
    EXPECT_EQ(text->mStatus, 0);
    auto group = VYMessageText::initWithChatType(1, "55", "all");
    kit->sendeMessage(group);

    ASSERT_TRUE(waitUntil([&] { return listener->events() == QStringList({"sent 1", "sent 1"}); }));
    EXPECT_TRUE(listener->allOnMainThread());
    EXPECT_EQ(text->mStatus, 1);
    EXPECT_FALSE(text->isUnread);
    const auto published = broker.packets(kPublish);
    ASSERT_EQ(published.size(), 2);
    EXPECT_EQ(published[0].topic(), "u/m/p8/p7");
    EXPECT_EQ(published[1].topic(), "g/m/55/p7");
    EXPECT_EQ(published[0].qos(), 1);
    const QVariantList array = parsed(published[0].payload());
    ASSERT_EQ(array.size(), 7);
    EXPECT_EQ(array[0].toInt(), 1);
    EXPECT_EQ(array[3].toByteArray(), "7");
    EXPECT_EQ(array[4].toByteArray(), "8");
    EXPECT_EQ(array[5].toByteArray(), "hi B");
    EXPECT_EQ(storedMessages(7), (QStringList{"u8|1|1|0", "g55|1|1|0"}));

    // The peer signs in and the broker delivers what was published for it.
    signOut();
    signIn(8, "8");
    broker.send(MqttTestBroker::publish("u/m/p8/p7", published[0].payload(), 1, 1));
    ASSERT_TRUE(waitUntil([&] { return listener->events().contains("received hi B"); }));
    EXPECT_TRUE(listener->allOnMainThread());
    const VYMessagePtr received = listener->messages().last();
    EXPECT_EQ(received->fromid, "7");
    EXPECT_EQ(received->conversationId(), "7");
    EXPECT_EQ(received->mDirect, 0);
    EXPECT_EQ(received->mStatus, 1);
    EXPECT_TRUE(received->isUnread);
    EXPECT_EQ(storedMessages(8), QStringList{"u7|1|0|1"});
    EXPECT_EQ(storedMessages(7), (QStringList{"u8|1|1|0", "g55|1|1|0"}));
}

TEST_F(VYImKitMessagingTest, PictureAndFileAreUploadedFirstAndPublishedWithTheirAddress)
{
    signIn(7, "7");
    server.onPath("/ClientAPI/uploadfile", {StandInReply::json(R"({"result":"upload/a.jpg"})"),
                                            StandInReply::json(R"({"result":"files/b.txt"})")});
    const QString address = QStringLiteral("http://127.0.0.1:%1/").arg(server.port());

    QImage image(1000, 500, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    auto picture = VYMessageFileImage::initWithChatType(0, "8", image);
    QStringList blocks;
    kit->sendeMessage(
        picture, nullptr, [&](const VYMessagePtr&) { blocks.append("success"); },
        [&](const VYMessagePtr&) { blocks.append("failure"); });
    ASSERT_TRUE(waitUntil([&] { return listener->events() == QStringList{"sent 1"}; }));
    EXPECT_EQ(blocks, QStringList{"success"});
    EXPECT_EQ(picture->remoteUrl, address + "upload/a.jpg");
    auto upload = requestsTo("/ClientAPI/uploadfile").value(0);
    EXPECT_EQ(upload.fieldNames(), (QStringList{"filename", "randomfile", "fromid", "filedata"}));
    EXPECT_EQ(upload.field("filename"), picture->fileName);
    EXPECT_EQ(upload.field("randomfile"), "1");
    EXPECT_EQ(upload.field("fromid"), "7");
    EXPECT_EQ(upload.parts.last().fileName, picture->fileName);
    EXPECT_EQ(upload.parts.last().data, fileBytes(picture->localPath)); // the 800-box picture
    const QVariantList fields = parsed(broker.packets(kPublish).value(0).payload()).value(7).toList();
    ASSERT_EQ(fields.size(), 7);
    EXPECT_EQ(fields[2].toByteArray(), fileBytes(picture->thumbnailPath));
    EXPECT_EQ(fields[5].toByteArray(), (address + "upload/a.jpg").toUtf8());

    const QString path = plat::AppFolders::documents() + "/notes.txt";
    QFile notes(path);
    ASSERT_TRUE(notes.open(QIODevice::WriteOnly));
    notes.write("twelve bytes");
    notes.close();
    auto file = VYMessageFileNormal::initWithChatType(0, "8", path);
    kit->sendeMessage(file);
    ASSERT_TRUE(waitUntil([&] { return listener->events().size() == 2; }));
    EXPECT_EQ(listener->events().last(), "sent 1");
    upload = requestsTo("/ClientAPI/uploadfile").value(1);
    EXPECT_EQ(upload.fieldNames(), (QStringList{"randomfile", "fromid", "filedata"})); // no name of its own
    EXPECT_EQ(upload.parts.last().data, "twelve bytes");
    const QVariantList fileFields = parsed(broker.packets(kPublish).value(1).payload()).value(7).toList();
    EXPECT_EQ(fileFields, (QVariantList{QByteArray(""), (address + "files/b.txt").toUtf8(), quint64(12)}));
    EXPECT_EQ(storedMessages(7), (QStringList{"u8|1|1|0", "u8|1|1|0"}));
}

TEST_F(VYImKitMessagingTest, FailedUploadFailsTheMessageOnceAndStoresNothing)
{
    signIn(7, "7");
    const StandInReply replies[] = {
        StandInReply::json(R"({"result":"-1"})"),
        StandInReply::json(R"({"result":5})"),
        StandInReply::json(R"({"result":""})"),
        StandInReply::json("{}"),
        StandInReply::json("{}", 500),
    };
    QImage image(40, 30, QImage::Format_RGB32);
    image.fill(Qt::red);
    int round = 0;
    for (const StandInReply& reply : replies) {
        SCOPED_TRACE(round);
        server.onPath("/ClientAPI/uploadfile", reply);
        QStringList blocks;
        auto picture = VYMessageFileImage::initWithChatType(0, "8", image);
        kit->sendeMessage(
            picture, nullptr, [&](const VYMessagePtr&) { blocks.append("success"); },
            [&](const VYMessagePtr& failed) { blocks.append(QString("failure %1").arg(failed->mStatus)); });
        ASSERT_TRUE(waitUntil([&] { return listener->events().size() == round + 1; }));
        EXPECT_EQ(listener->events().last(), "sent 2");
        EXPECT_EQ(blocks, QStringList{"failure 2"});
        ++round;
    }
    spinFor(200);
    EXPECT_EQ(listener->events().size(), round);
    EXPECT_TRUE(broker.packets(kPublish).isEmpty());
    EXPECT_TRUE(storedMessages(7).isEmpty());
}

TEST_F(VYImKitMessagingTest, DroppedConnectionLosesNothingAndStoresEachMessageOnce)
{
    signIn(7, "7");
    broker.setHoldPubacks(true);
    for (const char* body : {"one", "two", "three"})
        kit->sendeMessage(VYMessageText::initWithChatType(0, "8", body));
    ASSERT_TRUE(waitUntil([&] { return broker.packets(kPublish, 0).size() == 3; }));

    broker.closeConnection();
    broker.setHoldPubacks(false);
    ASSERT_TRUE(waitUntil([&] { return connection->events().count("connect 0") == 2; }));
    mqtt::clock::advanceForTesting(2); // the client's re-send check
    ASSERT_TRUE(waitUntil([&] { return listener->events().size() == 3; }));
    spinFor(300);
    EXPECT_EQ(listener->events(), QStringList(3, "sent 1"));
    EXPECT_EQ(broker.packets(kPublish, 1).size(), 3);
    EXPECT_EQ(storedMessages(7), QStringList(3, "u8|1|1|0"));
}

// A connection that died silently (the broker reads and drops, answers
// nothing, closes nothing) is not left to the ten-minute keep-alive: once a
// text waited 25 s of the client's clock for its acknowledgement the kit
// checks the link with a PINGREQ, and without its answer within 5 s drops
// it and connects anew, where the texts go again (DUP). Each is reported
// sent on the broker's word there, not before, and stored once.
TEST_F(VYImKitMessagingTest, TextsWaitingOnASilentLinkHaveItCheckedAndGoAgainOnANewConnection)
{
    constexpr quint8 kPingreq = 0xC0;
    signIn(7, "7");
    broker.setSilent(true);
    for (const char* body : {"one", "two"})
        kit->sendeMessage(VYMessageText::initWithChatType(0, "8", body));
    ASSERT_TRUE(waitUntil([&] { return broker.packets(kPublish, 0).size() == 2; }));
    mqtt::clock::advanceForTesting(mqtt::kAckWaitBeforeProbeSeconds + 1);
    ASSERT_TRUE(waitUntil([&] { return broker.packets(kPingreq, 0).size() == 1; }));
    EXPECT_TRUE(listener->events().isEmpty()) << "neither sent nor failed while the link is checked";
    EXPECT_FALSE(broker.isClosed(0));

    mqtt::clock::advanceForTesting(mqtt::kProbeAnswerSeconds);
    broker.setSilent(false); // the link is back for the next connection
    ASSERT_TRUE(waitUntil([&] { return broker.isClosed(0); }));
    ASSERT_TRUE(waitUntil([&] { return connection->events().count("connect 0") == 2; }));
    EXPECT_TRUE(connection->events().contains("disconnect 1"));
    ASSERT_TRUE(waitUntil([&] { return listener->events().size() == 2; }));
    EXPECT_EQ(listener->events(), QStringList(2, "sent 1"));
    const auto again = broker.packets(kPublish, 1);
    ASSERT_EQ(again.size(), 2);
    for (const auto& packet : again)
        EXPECT_TRUE(packet.dup());
    EXPECT_EQ(storedMessages(7), QStringList(2, "u8|1|1|0"));
}

TEST_F(VYImKitMessagingTest, MalformedPayloadsAreDroppedWithoutStoringAnything)
{
    signIn(7, "7");
    const QByteArray bad[] = {
        QByteArray::fromHex("81a16101"), // a map
        QByteArray::fromHex("9703"
                            "0000a138a137a26f6bcb4059000000000000"), // version 3
        QByteArray::fromHex("9701"
                            "0700a138a137a26f6bcb4059000000000000"), // kind 7
        kGoodPayload.left(10),                                       // truncated
        QByteArray::fromHex("91c1"),                                 // garbage
        QByteArray::fromHex("9101"),                                 // one element
    };
    quint16 mid = 1;
    for (const QByteArray& payload : bad)
        broker.send(MqttTestBroker::publish("u/m/p7/p8", payload, 1, mid++));
    broker.send(MqttTestBroker::publish("u/m/p7/p8", kGoodPayload, 1, mid++));
    ASSERT_TRUE(waitUntil([&] { return listener->events().contains("received ok"); }));
    spinFor(200);
    EXPECT_EQ(listener->events(), QStringList{"received ok"});
    EXPECT_EQ(storedMessages(7), QStringList{"u8|1|0|1"});
}

// A QoS 1 message may come twice: the broker delivers it again (DUP) when
// the connection died before our PUBACK reached it, and a sender whose
// connection dropped sends it again. The copy is acknowledged but neither
// stored nor reported again; messages that differ in sender, kind, time or
// body are all kept.
TEST_F(VYImKitMessagingTest, RedeliveredMessageIsAcknowledgedButStoredAndReportedOnce)
{
    signIn(7, "7");
    // "ok" from "8" at 100; "ok" from "8" at 101; "no" from "8" at 100;
    // "ok" from "9" at 100.
    const QByteArray later = kGoodPayloadOneLater;
    const QByteArray otherBody = QByteArray::fromHex("9701"
                                                     "0000"
                                                     "a138"
                                                     "a137"
                                                     "a26e6f"
                                                     "cb4059000000000000");
    const QByteArray otherSender = QByteArray::fromHex("9701"
                                                       "0000"
                                                       "a139"
                                                       "a137"
                                                       "a26f6b"
                                                       "cb4059000000000000");
    broker.send(MqttTestBroker::publish("u/m/p7/p8", kGoodPayload, 1, 1));
    ASSERT_TRUE(waitUntil([&] { return listener->events().size() == 1; }));
    broker.send(MqttTestBroker::publish("u/m/p7/p8", kGoodPayload, 1, 1, true)); // the broker's redelivery
    broker.send(MqttTestBroker::publish("u/m/p7/p8", kGoodPayload, 1, 2));       // the sender's second copy
    broker.send(MqttTestBroker::publish("u/m/p7/p8", later, 1, 3));
    broker.send(MqttTestBroker::publish("u/m/p7/p8", otherBody, 1, 4));
    broker.send(MqttTestBroker::publish("u/m/p7/p9", otherSender, 1, 5));
    ASSERT_TRUE(waitUntil([&] { return listener->events().size() == 4; }));
    ASSERT_TRUE(waitUntil([&] { return broker.packets(0x40).size() == 6; }));
    spinFor(300);
    EXPECT_EQ(listener->events(), (QStringList{"received ok", "received ok", "received no", "received ok"}));
    QStringList senders;
    for (const VYMessagePtr& message : listener->messages())
        senders.append(QStringLiteral("%1@%2").arg(message->fromid).arg(message->mTime));
    EXPECT_EQ(senders, (QStringList{"8@100", "8@101", "8@100", "9@100"}));
    EXPECT_EQ(storedMessages(7).size(), 4);
}

TEST_F(VYImKitMessagingTest, CancellingAQueuedTextFailsItButACancelledUploadStaysSilent)
{
    signIn(7, "7");
    kit->session->suspendNetwork(); // nothing goes out
    ASSERT_TRUE(waitUntil([&] { return !kit->session->state().hasClient; }));
    auto text = VYMessageText::initWithChatType(0, "8", "never mind");
    kit->sendeMessage(text);
    kit->cancelMessage(text);
    ASSERT_TRUE(waitUntil([&] { return listener->events() == QStringList{"sent 2"}; }));
    EXPECT_EQ(storedMessages(7), QStringList{"u8|2|1|0"});

    server.onPath("/ClientAPI/uploadfile", StandInReply::json(R"({"result":"upload/a.jpg"})").delayed(300));
    QImage image(40, 30, QImage::Format_RGB32);
    image.fill(Qt::blue);
    auto picture = VYMessageFileImage::initWithChatType(0, "8", image);
    QStringList blocks;
    kit->sendeMessage(
        picture, nullptr, [&](const VYMessagePtr&) { blocks.append("success"); },
        [&](const VYMessagePtr&) { blocks.append("failure"); });
    ASSERT_TRUE(waitUntil([&] { return !requestsTo("/ClientAPI/uploadfile").isEmpty(); }));
    kit->cancelMessage(picture);
    spinFor(600);
    EXPECT_TRUE(blocks.isEmpty());
    EXPECT_EQ(listener->events(), QStringList{"sent 2"});
    EXPECT_EQ(picture->mStatus, 0);
    EXPECT_TRUE(broker.packets(kPublish).isEmpty());
}

TEST_F(VYImKitMessagingTest, VoiceCarriesItsRecordingAndIsReportedOnlyToTheListeners)
{
    signIn(7, "7");
    const QByteArray recording(3000, '\x4f');
    QDir().mkpath(plat::AppFolders::documents() + "/upload");
    QFile file(plat::AppFolders::documents() + "/upload/clip.opus");
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(recording);
    file.close();
    auto voice = VYMessageVoice::initWithChatType(0, "8", "upload/clip.opus", 3);
    QStringList blocks;
    kit->sendeMessage(
        voice, nullptr, [&](const VYMessagePtr&) { blocks.append("success"); },
        [&](const VYMessagePtr&) { blocks.append("failure"); });
    ASSERT_TRUE(waitUntil([&] { return listener->events() == QStringList{"sent 1"}; }));
    const QVariantList fields = parsed(broker.packets(kPublish).value(0).payload()).value(7).toList();
    EXPECT_EQ(fields, (QVariantList{quint64(3), recording}));
    spinFor(100);
    EXPECT_TRUE(blocks.isEmpty());
}

namespace {

// The payload's time (element 6, after the version).
double payloadTime(const QByteArray& payload)
{
    return parsed(payload).value(6).toDouble();
}

QList<quint16> pubackIds(const MqttTestBroker& broker)
{
    QList<quint16> ids;
    for (const auto& packet : broker.packets(0x40))
        ids.append(packet.messageId());
    return ids;
}

} // namespace

// The same text sent quickly several times is several messages: each carries
// its own millisecond, and all arrive. A copy of one (the broker's
// redelivery, the sender's re-send) is still recognised; so is a copy from a
// peer that sends whole seconds, by the whole-second rule.
TEST_F(VYImKitMessagingTest, GenuineRepeatsAllArriveWhileCopiesAreDropped)
{
    signIn(7, "7");
    broker.setRouting(true); // "u/m/p7/p7" comes back to this kit
    for (int i = 0; i < 10; ++i)
        kit->sendeMessage(VYMessageText::initWithChatType(0, "7", "好"));
    ASSERT_TRUE(waitUntil(
        [&] { return listener->events().count("received 好") == 10 && listener->events().count("sent 1") == 10; }));
    const auto published = broker.packets(kPublish, 0);
    ASSERT_EQ(published.size(), 10);
    for (qsizetype i = 1; i < published.size(); ++i)
        EXPECT_LT(payloadTime(published[i - 1].payload()), payloadTime(published[i].payload())) << i;

    const QByteArray first = published.first().payload();
    broker.send(MqttTestBroker::publish("u/m/p7/p7", first, 1, 40001, true));  // the broker's redelivery
    broker.send(MqttTestBroker::publish("u/m/p7/p7", first, 1, 40002));        // the sender's re-send
    broker.send(MqttTestBroker::publish("u/m/p7/p8", kGoodPayload, 1, 40003)); // whole seconds ...
    broker.send(MqttTestBroker::publish("u/m/p7/p8", kGoodPayload, 1, 40004)); // ... and its copy
    // Every copy is acknowledged; the listeners hear of a stored message
    // before its acknowledgement goes out.
    ASSERT_TRUE(waitUntil([&] {
        const auto ids = pubackIds(broker);
        return ids.contains(40001) && ids.contains(40002) && ids.contains(40003) && ids.contains(40004);
    }));
    ASSERT_TRUE(waitUntil([&] { return listener->events().contains("received ok"); }));
    EXPECT_EQ(listener->events().count("received 好"), 10);
    EXPECT_EQ(listener->events().count("received ok"), 1);
    EXPECT_EQ(storedMessages(7).size(), 21);
}

// A full disk holds what the store must keep, and nothing is taken for kept
// meanwhile: received messages stay unacknowledged, so the broker still
// holds them, while a message the broker took is reported sent at once
// (sending it again would give the peer a second copy), its state waiting
// for the store. The user is told once. The kit tries the store again: once
// the disk has room everything is stored in the order it came, and the
// received messages are acknowledged on the same connection without a new
// sign-in.
TEST_F(VYImKitMessagingTest, AFullDiskHoldsReceivedMessagesAndTheSentStateUntilTheStoreWorksAgain)
{
    signIn(7, "7");
    // "ok" from "8" at 100, then "ok" from "8" at 101.
    const QByteArray later = kGoodPayloadOneLater;
    auto message = VYMessageText::initWithChatType(0, "8", "满了");
    {
        voicetest::LogCapture log;
        testsupport::FullDisk full;
        broker.send(MqttTestBroker::publish("u/m/p7/p8", kGoodPayload, 1, 50));
        ASSERT_TRUE(waitUntil([&] { return log.contains("1 received messages held: the store failed"); }));
        kit->sendeMessage(message);
        ASSERT_TRUE(waitUntil([&] { return pubackIds(broker).isEmpty() && broker.packets(kPublish).size() == 1; }));
        // The sent message's states (being sent, from its hand-over, then
        // sent: the broker's answer reaches the kit after the broker saw the
        // publish) wait behind the first, and the later one behind them.
        ASSERT_TRUE(waitUntil([&] { return log.contains("(and the state of 2 sent ones)"); }));
        broker.send(MqttTestBroker::publish("u/m/p7/p8", later, 1, 51));
        ASSERT_TRUE(waitUntil([&] {
            return (log.contains("2 received messages held: the store failed")
                    && log.contains("(and the state of 2 sent ones)"))
                   || !pubackIds(broker).isEmpty();
        }));
        EXPECT_TRUE(pubackIds(broker).isEmpty());
        ASSERT_TRUE(waitUntil([&] { return listener->events().size() == 2; }));
        EXPECT_EQ(listener->events(), (QStringList{"store cannot open", "sent 1"}))
            << "nothing received is reported before it is stored";
    }
    ASSERT_TRUE(waitUntil([&] { return pubackIds(broker) == QList<quint16>({50, 51}); }));
    ASSERT_TRUE(waitUntil([&] { return listener->events().size() == 4; }));
    EXPECT_EQ(listener->events(), (QStringList{"store cannot open", "sent 1", "received ok", "received ok"}));
    QStringList received;
    for (const VYMessagePtr& kept : listener->messages()) {
        if (kept->mDirect == 0)
            received.append(QStringLiteral("%1@%2").arg(kept->fromid).arg(kept->mTime));
    }
    EXPECT_EQ(received, (QStringList{"8@100", "8@101"}));
    EXPECT_EQ(sqlite(storePath("MQTTIM7"), "SELECT send_state FROM message_v30 WHERE out=1"), QStringList{"1"});
    EXPECT_EQ(storedMessages(7).size(), 3);
    EXPECT_EQ(broker.connectionCount(), 1);
    EXPECT_EQ(requestsTo("/ClientAPI/checkuserpwd").size(), 1);
}

// A first sign-in on a full disk cannot make the user's store, and nothing
// is acknowledged into a store that keeps nothing: received messages wait
// unacknowledged while the kit tries to open the store again, and the
// listeners hear once that it cannot be opened. Once the disk has room the
// messages are stored in the file, handed on and acknowledged; a disk that
// stays full past the minute lets them go unacknowledged, and the broker
// sends them again.
TEST_F(VYImKitMessagingTest, AFirstSignInOnAFullDiskAcknowledgesNothingUntilItsStoreOpens)
{
    // "ok" from "8" at 101.
    const QByteArray later = kGoodPayloadOneLater;
    struct Case {
        const char* name;
        int userid;
        bool pastTheMinute;
    };
    const Case cases[] = {{"freed within the minute", 7, false}, {"full past the minute", 9, true}};
    quint16 mid = 60;
    for (const Case& round : cases) {
        SCOPED_TRACE(round.name);
        const QString id = QString::number(round.userid);
        const QByteArray topic = "u/m/p" + id.toUtf8() + "/p8";
        const quint16 first = mid++;
        const quint16 second = mid++;
        const qsizetype eventsBefore = listener->events().size();
        const qsizetype pubacksBefore = pubackIds(broker).size();
        auto eventsNow = [&] { return listener->events().mid(eventsBefore); };
        auto pubacksNow = [&] { return pubackIds(broker).mid(pubacksBefore); };
        const qsizetype signIns = requestsTo("/ClientAPI/checkuserpwd").size();
        {
            voicetest::LogCapture log;
            testsupport::FullDisk full;
            signIn(round.userid, id);
            const int connects = int(connection->events().count("connect 0"));
            broker.send(MqttTestBroker::publish(topic, kGoodPayload, 1, first));
            broker.send(MqttTestBroker::publish(topic, later, 1, second));
            ASSERT_TRUE(waitUntil(
                [&] { return log.contains("2 received messages held: the store failed") || !pubacksNow().isEmpty(); }));
            EXPECT_TRUE(pubacksNow().isEmpty());
            ASSERT_TRUE(waitUntil([&] { return eventsNow() == QStringList{"store cannot open"}; }));
            if (round.pastTheMinute) {
                ASSERT_TRUE(
                    waitUntil([&] { return log.contains("2 received messages let go unacknowledged"); }, 20000));
                ASSERT_TRUE(waitUntil([&] { return connection->events().count("connect 0") == connects + 1; }));
                EXPECT_TRUE(pubacksNow().isEmpty());
            }
        }
        if (round.pastTheMinute) { // the broker's redelivery on the new connection
            broker.send(MqttTestBroker::publish(topic, kGoodPayload, 1, first, true));
            broker.send(MqttTestBroker::publish(topic, later, 1, second, true));
        }
        ASSERT_TRUE(waitUntil([&] { return pubacksNow() == QList<quint16>({first, second}); }));
        ASSERT_TRUE(waitUntil([&] { return eventsNow().size() == 3; }));
        EXPECT_EQ(eventsNow(), (QStringList{"store cannot open", "received ok", "received ok"}));
        EXPECT_EQ(storedMessages(round.userid), (QStringList{"u8|1|0|1", "u8|1|0|1"}));
        EXPECT_EQ(requestsTo("/ClientAPI/checkuserpwd").size(), signIns + 1) << "no new sign-in";
        signOut();
    }
}

// A store held busy by another connection spends its whole wait for the
// lock in each attempt: the minute after which held messages are let go
// counts that time too, not only the pauses between attempts.
TEST_F(VYImKitMessagingTest, AStoreHeldBusyLetsItsMessagesGoAfterAMinuteOfTheClock)
{
    signIn(7, "7");
    // A minute of the kit's clock in 3 s: less than one wait for the lock.
    kitPace.set(20);
    plat::Database locker(storePath("MQTTIM7"));
    ASSERT_TRUE(locker.open());
    ASSERT_TRUE(locker.executeUpdate("BEGIN IMMEDIATE"));
    {
        voicetest::LogCapture log;
        broker.send(MqttTestBroker::publish("u/m/p7/p8", kGoodPayload, 1, 80));
        ASSERT_TRUE(waitUntil([&] { return log.contains("1 received messages let go unacknowledged"); }, 30000));
        ASSERT_TRUE(waitUntil([&] { return connection->events().count("connect 0") == 2; }));
    }
    EXPECT_TRUE(pubackIds(broker).isEmpty());
    ASSERT_TRUE(locker.executeUpdate("COMMIT"));
    kitPace.set(10);
    broker.send(MqttTestBroker::publish("u/m/p7/p8", kGoodPayload, 1, 80, true)); // the broker's redelivery
    ASSERT_TRUE(waitUntil([&] { return pubackIds(broker) == QList<quint16>{80}; }));
    ASSERT_TRUE(waitUntil([&] { return listener->events() == QStringList{"received ok"}; }));
    EXPECT_EQ(storedMessages(7).size(), 1);
}

// A store that stays failed for a minute (of the kit's clock) keeps no pile
// of held messages: they go unacknowledged and the kit connects anew, on
// which the broker sends them again. The user is told once why they wait.
TEST_F(VYImKitMessagingTest, AStoreFailingForAMinuteLetsItsMessagesGoAndConnectsAnew)
{
    signIn(7, "7");
    {
        voicetest::LogCapture log;
        testsupport::FullDisk full;
        broker.send(MqttTestBroker::publish("u/m/p7/p8", kGoodPayload, 1, 70));
        ASSERT_TRUE(waitUntil([&] { return log.contains("1 received messages let go unacknowledged"); }, 20000));
        ASSERT_TRUE(waitUntil([&] { return connection->events().count("connect 0") == 2; }));
    }
    EXPECT_TRUE(pubackIds(broker).isEmpty());
    EXPECT_TRUE(storedMessages(7).isEmpty());
    broker.send(MqttTestBroker::publish("u/m/p7/p8", kGoodPayload, 1, 70, true)); // the broker's redelivery
    ASSERT_TRUE(waitUntil([&] { return pubackIds(broker) == QList<quint16>{70}; }));
    ASSERT_TRUE(waitUntil([&] { return listener->events() == QStringList({"store cannot open", "received ok"}); }));
    EXPECT_EQ(storedMessages(7).size(), 1);
}
