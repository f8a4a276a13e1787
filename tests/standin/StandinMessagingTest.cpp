// Two messaging kits chat through the local stand-in of the service
// (tools/standin/service.py): they sign in over its kit HTTP API, connect to
// its broker front (mosquitto behind it) and exchange a text and a picture
// both ways, one-to-one and in the class group. The kit is one per process,
// so the parent's kit is a second run of this test executable.
#include "tests/kitsupport/KitTestSupport.h"
#include "tests/support/PeerProcess.h"
#include "tests/support/StandinService.h"

#include "app/base/DES3Util.h"
#include "imkit/VYImKit.h"
#include "imkit/messages/VYMessageFileImage.h"
#include "imkit/messages/VYMessageText.h"
#include "tests/support/ClockPace.h"

#include <QCoreApplication>
#include <QFile>
#include <QImage>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QUrl>

#include <cstdio>

using testsupport::spinFor;
using testsupport::waitUntil;

namespace {

constexpr const char* kPeerChat = "VZ_STANDIN_CHAT";
constexpr const char* kPeerBroker = "VZ_STANDIN_BROKER";
constexpr const char* kPeerTest = "StandinMessagingTest.ParentAnswersAndReports";
constexpr const char* kSecondDeviceTest = "StandinMessagingTest.SecondDeviceOfTheParent";

// Seeded: the teacher (user id 4711) and a parent (login name limingjz, user id 5001) of class group 3301.
const QString kTeacherId = QStringLiteral("4711");
const QString kParentId = QStringLiteral("5001");
// Their chat ids, the kit's peer ids.
const QString kTeacherChat = QStringLiteral("1023_4711");
const QString kParentChat = QStringLiteral("1023_5001");
const QString kClassGroup = QStringLiteral("10233301");

QImage picture(QColor colour)
{
    QImage image(1000, 500, QImage::Format_RGB32);
    image.fill(colour);
    return image;
}

} // namespace

class StandinMessagingTest : public StoreTest {
protected:
    // The kit's clock runs ten times faster.
    testsupport::ClockPace kitPace{10};
    void SetUp() override
    {
        StoreTest::SetUp();
        kit = VYImKitInstance();
        kit->addMessageListener(listener);
    }

    void TearDown() override
    {
        bool done = false;
        kit->logout([&](qint32) { done = true; });
        waitUntil([&] { return done; });
        StoreTest::TearDown();
    }

    // Where a started local service takes the kits: its chat server as
    // "host:port" and its broker's port.
    struct KitAddresses {
        QString chat;
        int brokerPort = 0;
    };
    static void start(testsupport::StandinService& service, KitAddresses& into)
    {
        QByteArray output;
        const QJsonObject addresses = service.start(&output);
        ASSERT_FALSE(addresses.isEmpty()) << output.constData();
        const QUrl chatUrl(addresses.value("chat").toString());
        into.chat = QStringLiteral("%1:%2").arg(chatUrl.host()).arg(chatUrl.port());
        into.brokerPort = QUrl(addresses.value("broker").toString()).port();
        ASSERT_GT(into.brokerPort, 0) << output.constData();
    }

    // Signs the kit in as the chat sign-in does: account "1023_<id>", the id enciphered as password.
    void signIn(const QString& chatAddress, int brokerPort, const QString& idText)
    {
        kit->setHttpServerAddress(chatAddress);
        kit->connectHost(QStringLiteral("127.0.0.1"), brokerPort, connection);
        QList<qint32> codes;
        kit->login(QStringLiteral("1023_") + idText, DES3Util::encrypt(idText), QStringLiteral("token"), false,
                   [&](qint32 code) { codes.append(code); });
        ASSERT_TRUE(waitUntil([&] { return !codes.isEmpty(); }, 10000));
        ASSERT_EQ(codes.first(), 0);
        ASSERT_TRUE(waitUntil([&] { return connection->events().contains("connect 0"); }, 10000))
            << qPrintable(connection->events().join(';'));
    }

    // Sends and waits for its own send result, so the peer sees the messages in this order.
    void send(const VYMessagePtr& message)
    {
        const qsizetype before = listener->events().count("sent 1");
        kit->sendeMessage(message);
        ASSERT_TRUE(waitUntil([&] { return listener->events().count("sent 1") == before + 1; }, 10000))
            << qPrintable(listener->events().join(';'));
    }

    // The received picture's file, fetched from the chat server: its size, or an empty size.
    QSize downloaded(const VYMessagePtr& message)
    {
        bool ended = false;
        bool ok = false;
        kit->downloadMessageFile(
            message, nullptr, [&](const VYMessagePtr&) { ended = ok = true; },
            [&](const VYMessagePtr&) { ended = true; });
        if (!waitUntil([&] { return ended; }, 10000) || !ok)
            return {};
        const auto file = std::dynamic_pointer_cast<VYMessageFile>(message);
        return file ? QImage(file->localPath).size() : QSize();
    }

    // The pictures received, as "picture <width>x<height> from <sender>", fetched from the chat server.
    QStringList receivedPictures(const QString& chatAddress)
    {
        QStringList found;
        for (const VYMessagePtr& message : listener->messages()) {
            if (message->mType != VYMessage::Image || message->mDirect == 1)
                continue;
            const auto file = std::dynamic_pointer_cast<VYMessageFile>(message);
            const QSize size = downloaded(message);
            found.append(QStringLiteral("picture %1x%2 from %3%4")
                             .arg(size.width())
                             .arg(size.height())
                             .arg(message->fromid, file && file->remoteUrl.startsWith("http://" + chatAddress + "/")
                                                       ? ""
                                                       : " elsewhere"));
        }
        return found;
    }

    // The kit store's messages of a user as "<conversation>|<out>", sorted.
    static QString storedSummary(int userid)
    {
        QStringList rows =
            sqlite(storePath(QStringLiteral("MQTTIM%1").arg(userid)), "SELECT uid || '|' || out FROM message_v30");
        rows.sort();
        return rows.join(';');
    }

    VYImKit* kit = nullptr;
    std::shared_ptr<RecordingListener> listener = std::make_shared<RecordingListener>();
    std::shared_ptr<RecordingConnectDelegate> connection = std::make_shared<RecordingConnectDelegate>();
};

// The parent's kit. Runs only inside the process that the exchange test below starts.
PEER_TEST_F(StandinMessagingTest, ParentAnswersAndReports)
{
    const QString chat = qEnvironmentVariable(kPeerChat);
    const int brokerPort = qEnvironmentVariableIntValue(kPeerBroker);
    ASSERT_FALSE(chat.isEmpty()) << "run by StandinMessagingTest.TeacherAndParentChatBothWaysThroughTheStandIn";
    signIn(chat, brokerPort, QStringLiteral("limingjz"));
    testsupport::tellPeerParent(QStringLiteral("PEER READY"));

    ASSERT_TRUE(waitUntil([&] { return listener->events().contains("received 班会通知 📢"); }, 20000))
        << qPrintable(listener->events().join(';'));
    send(VYMessageText::initWithChatType(0, kTeacherChat, "收到，谢谢王老师！"));
    send(VYMessageFileImage::initWithChatType(0, kTeacherChat, picture(Qt::darkGreen)));
    send(VYMessageText::initWithChatType(1, kClassGroup, "家长们好"));
    spinFor(1000); // a copy delivered twice would arrive meanwhile
    testsupport::tellPeerParent("PEER EVENTS " + listener->events().join(';'));
    testsupport::tellPeerParent("PEER PICTURES " + receivedPictures(chat).join(';'));
    testsupport::tellPeerParent("PEER STORED " + storedSummary(5001));
}

TEST_F(StandinMessagingTest, TeacherAndParentChatBothWaysThroughTheStandIn)
{
    testsupport::StandinService service;
    KitAddresses at;
    ASSERT_NO_FATAL_FAILURE(start(service, at));
    const QString& chat = at.chat;
    const int brokerPort = at.brokerPort;

    testsupport::PeerProcess peer;
    QProcessEnvironment environment;
    environment.insert(kPeerChat, chat);
    environment.insert(kPeerBroker, QString::number(brokerPort));
    ASSERT_TRUE(peer.start(kPeerTest, environment));
    ASSERT_TRUE(peer.waitForText("PEER READY", 30000)) << peer.output().constData() << peer.errors().constData();

    signIn(chat, brokerPort, kTeacherId);
    send(VYMessageText::initWithChatType(0, kParentChat, "李明家长您好 👋"));
    send(VYMessageFileImage::initWithChatType(0, kParentChat, picture(Qt::darkCyan)));
    send(VYMessageText::initWithChatType(1, kClassGroup, "班会通知 📢"));
    ASSERT_TRUE(waitUntil([&] { return listener->events().contains("received 家长们好"); }, 20000))
        << qPrintable(listener->events().join(';'));
    spinFor(1000);

    ASSERT_TRUE(peer.waitForExit(20000));
    EXPECT_EQ(peer.exitCode(), 0) << peer.output().constData() << peer.errors().constData();

    // Each side sent three and received three, once each, in order; the sender of a group message gets no copy.
    EXPECT_EQ(listener->events(), (QStringList{"sent 1", "sent 1", "sent 1", "received 收到，谢谢王老师！",
                                               "received 2", "received 家长们好"}));
    EXPECT_EQ(peer.reported("PEER EVENTS "),
              "received 李明家长您好 👋;received 2;received 班会通知 📢;sent 1;sent 1;sent 1");
    EXPECT_EQ(receivedPictures(chat), QStringList{"picture 800x400 from 1023_5001"});
    EXPECT_EQ(peer.reported("PEER PICTURES "), "picture 800x400 from 1023_4711");
    EXPECT_EQ(storedSummary(4711), "g10233301|0;g10233301|1;u1023_5001|0;u1023_5001|0;u1023_5001|1;u1023_5001|1");
    EXPECT_EQ(peer.reported("PEER STORED "),
              "g10233301|0;g10233301|1;u1023_4711|0;u1023_4711|0;u1023_4711|1;u1023_4711|1");
    EXPECT_TRUE(listener->allOnMainThread());

    EXPECT_TRUE(service.stop()); // it stops cleanly when its input ends
}

// A second device of the parent: signs in while the first is connected, holds
// the account for a while (two devices that take the connection from each
// other do so about once a second) and reports its connection events.
PEER_TEST_F(StandinMessagingTest, SecondDeviceOfTheParent)
{
    const QString chat = qEnvironmentVariable(kPeerChat);
    const int brokerPort = qEnvironmentVariableIntValue(kPeerBroker);
    ASSERT_FALSE(chat.isEmpty()) << "run by StandinMessagingTest.ANewerSignInOfTheParentKeepsTheAccount";
    signIn(chat, brokerPort, QStringLiteral("limingjz"));
    testsupport::tellPeerParent(QStringLiteral("PEER READY"));
    spinFor(3000);
    testsupport::tellPeerParent("PEER CONNECTION " + connection->events().join(';'));
}

TEST_F(StandinMessagingTest, ANewerSignInOfTheParentKeepsTheAccount)
{
    testsupport::StandinService service;
    KitAddresses at;
    ASSERT_NO_FATAL_FAILURE(start(service, at));
    const QString& chat = at.chat;
    const int brokerPort = at.brokerPort;
    signIn(chat, brokerPort, QStringLiteral("limingjz"));

    testsupport::PeerProcess newer;
    QProcessEnvironment environment;
    environment.insert(kPeerChat, chat);
    environment.insert(kPeerBroker, QString::number(brokerPort));
    ASSERT_TRUE(newer.start(kSecondDeviceTest, environment));
    ASSERT_TRUE(newer.waitForText("PEER READY", 30000)) << newer.output().constData() << newer.errors().constData();

    // This device is told the account is used elsewhere once, and tries no more.
    ASSERT_TRUE(waitUntil([&] { return connection->events().contains("connect 4"); }, 20000))
        << qPrintable(connection->events().join(';'));
    ASSERT_TRUE(newer.waitForExit(20000));
    EXPECT_EQ(newer.exitCode(), 0) << newer.output().constData() << newer.errors().constData();
    const QStringList answers = connection->events().filter(QRegularExpression("^connect "));
    EXPECT_EQ(answers, (QStringList{"connect 0", "connect 4"})) << qPrintable(connection->events().join(';'));
    EXPECT_EQ(newer.reported("PEER CONNECTION "), "connect 0");
}
