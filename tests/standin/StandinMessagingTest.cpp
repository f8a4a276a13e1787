// Two messaging kits chat through the local stand-in of the service
// (tools/standin/service.py): they sign in over its kit HTTP API, connect to
// its broker front (mosquitto behind it) and exchange a text and a picture
// both ways, one-to-one and in the class group. The kit is one per process,
// so the parent's kit is a second run of this test executable.
#include "tests/kitsupport/KitTestSupport.h"

#include "app/base/DES3Util.h"
#include "imkit/VYImKit.h"
#include "imkit/connection/TGTimer.h"
#include "imkit/messages/VYMessageFileImage.h"
#include "imkit/messages/VYMessageText.h"

#include <QCoreApplication>
#include <QFile>
#include <QImage>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <QUrl>

#include <cstdio>

using testsupport::spinFor;
using testsupport::waitUntil;

namespace {

constexpr const char* kPeerChat = "VZ_STANDIN_CHAT";
constexpr const char* kPeerBroker = "VZ_STANDIN_BROKER";
constexpr const char* kPeerTest = "StandinMessagingTest.DISABLED_ParentAnswersAndReports";

// Seeded: the teacher (user id 4711) and a parent (login name limingjz, user id 5001) of class group 3301.
const QString kTeacherId = QStringLiteral("4711");
const QString kParentId = QStringLiteral("5001");
const QString kClassGroup = QStringLiteral("10233301");

QString reported(const QByteArray& output, const QByteArray& prefix)
{
    for (const QByteArray& line : output.split('\n')) {
        if (line.startsWith(prefix))
            return QString::fromUtf8(line.mid(prefix.size())).trimmed();
    }
    return QStringLiteral("(not reported)");
}

QImage picture(QColor colour)
{
    QImage image(1000, 500, QImage::Format_RGB32);
    image.fill(colour);
    return image;
}

} // namespace

class StandinMessagingTest : public StoreTest {
protected:
    void SetUp() override
    {
        StoreTest::SetUp();
        TGTimer::setClockScale(10);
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
TEST_F(StandinMessagingTest, DISABLED_ParentAnswersAndReports)
{
    const QString chat = qEnvironmentVariable(kPeerChat);
    const int brokerPort = qEnvironmentVariableIntValue(kPeerBroker);
    ASSERT_FALSE(chat.isEmpty()) << "run by StandinMessagingTest.TeacherAndParentChatBothWaysThroughTheStandIn";
    signIn(chat, brokerPort, QStringLiteral("limingjz"));
    std::printf("PEER READY\n");
    std::fflush(stdout);

    ASSERT_TRUE(waitUntil([&] { return listener->events().contains("received 班会通知 📢"); }, 20000))
        << qPrintable(listener->events().join(';'));
    send(VYMessageText::initWithChatType(0, kTeacherId, "收到，谢谢王老师！"));
    send(VYMessageFileImage::initWithChatType(0, kTeacherId, picture(Qt::darkGreen)));
    send(VYMessageText::initWithChatType(1, kClassGroup, "家长们好"));
    spinFor(1000); // a copy delivered twice would arrive meanwhile
    std::printf("PEER EVENTS %s\n", qPrintable(listener->events().join(';')));
    std::printf("PEER PICTURES %s\n", qPrintable(receivedPictures(chat).join(';')));
    std::printf("PEER STORED %s\n", qPrintable(storedSummary(5001)));
    std::fflush(stdout);
}

TEST_F(StandinMessagingTest, TeacherAndParentChatBothWaysThroughTheStandIn)
{
    QTemporaryDir stateDir;
    ASSERT_TRUE(stateDir.isValid());
    QProcess service;
    service.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    service.start(QStringLiteral(VZ_PYTHON3), {testsupport::sourceDir() + "/tools/standin/service.py", "--state-dir",
                                               stateDir.path(), "--reset", "--stop-on-eof"});
    QByteArray serviceOutput;
    ASSERT_TRUE(waitUntil(
        [&] {
            serviceOutput += service.readAllStandardOutput();
            return serviceOutput.contains("\n") && reported(serviceOutput, "standin ready ") != "(not reported)";
        },
        30000))
        << serviceOutput.constData();
    const QJsonObject addresses = QJsonDocument::fromJson(reported(serviceOutput, "standin ready ").toUtf8()).object();
    const QUrl chatUrl(addresses.value("chat").toString());
    const QUrl brokerUrl(addresses.value("broker").toString());
    const QString chat = QStringLiteral("%1:%2").arg(chatUrl.host()).arg(chatUrl.port());
    ASSERT_GT(brokerUrl.port(), 0) << serviceOutput.constData();

    QProcess peer;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(kPeerChat, chat);
    environment.insert(kPeerBroker, QString::number(brokerUrl.port()));
    peer.setProcessEnvironment(environment);
    peer.start(QCoreApplication::applicationFilePath(),
               {"--gtest_also_run_disabled_tests", QStringLiteral("--gtest_filter=%1").arg(kPeerTest)});
    QByteArray output;
    ASSERT_TRUE(waitUntil(
        [&] {
            output += peer.readAllStandardOutput();
            return output.contains("PEER READY");
        },
        30000))
        << output.constData();

    signIn(chat, brokerUrl.port(), kTeacherId);
    send(VYMessageText::initWithChatType(0, kParentId, "李明家长您好 👋"));
    send(VYMessageFileImage::initWithChatType(0, kParentId, picture(Qt::darkCyan)));
    send(VYMessageText::initWithChatType(1, kClassGroup, "班会通知 📢"));
    ASSERT_TRUE(waitUntil([&] { return listener->events().contains("received 家长们好"); }, 20000))
        << qPrintable(listener->events().join(';'));
    spinFor(1000);

    ASSERT_TRUE(waitUntil([&] { return peer.state() == QProcess::NotRunning; }, 20000));
    output += peer.readAllStandardOutput();
    EXPECT_EQ(peer.exitCode(), 0) << output.constData() << peer.readAllStandardError().constData();

    // Each side sent three and received three, once each, in order; the sender of a group message gets no copy.
    EXPECT_EQ(listener->events(), (QStringList{"sent 1", "sent 1", "sent 1", "received 收到，谢谢王老师！",
                                               "received 2", "received 家长们好"}));
    EXPECT_EQ(reported(output, "PEER EVENTS "),
              "received 李明家长您好 👋;received 2;received 班会通知 📢;sent 1;sent 1;sent 1");
    EXPECT_EQ(receivedPictures(chat), QStringList{"picture 800x400 from 5001"});
    EXPECT_EQ(reported(output, "PEER PICTURES "), "picture 800x400 from 4711");
    EXPECT_EQ(storedSummary(4711), "g10233301|0;g10233301|1;u5001|0;u5001|0;u5001|1;u5001|1");
    EXPECT_EQ(reported(output, "PEER STORED "), "g10233301|0;g10233301|1;u4711|0;u4711|0;u4711|1;u4711|1");
    EXPECT_TRUE(listener->allOnMainThread());

    service.closeWriteChannel(); // the service stops when its input ends
    EXPECT_TRUE(service.waitForFinished(10000));
    EXPECT_EQ(service.exitCode(), 0);
}
