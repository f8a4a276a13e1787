// Two users sign in to chat through their managers and write to each other
// through a routing broker on loopback. The manager and the kit are one per
// process, so the second user is a second run of this test executable: it
// signs in, answers, and reports its stored rows.
#include "ImTest.h"

#include "app/base/LoginUserUtil.h"
#include "app/base/ServerConstants.h"
#include "services/sqliteADO.h"

#include "tests/support/PeerProcess.h"

#include <QProcessEnvironment>

using testsupport::StandInReply;
using testsupport::waitUntil;

namespace {

constexpr const char* kPeerBroker = "VZ_IM_PEER_BROKER";
constexpr const char* kPeerTest = "EndToEndTest.PeerAnswersAndReports";

class EndToEndTest : public ImTest {
protected:
    void SetUp() override
    {
        ImTest::SetUp();
        chat().setIMDelegate(&delegate);
    }

    // What the chat screen does: the row goes out, then it is stored (a
    // text as sent, a picture as being sent).
    ADTChatMessage send(const QString& body, const QImage& image = QImage())
    {
        ADTChatMessage row;
        row.m_contentType = image.isNull() ? ADTChatMessage::kContentText : ADTChatMessage::kContentPicture;
        row.m_strMessageBody = body;
        row.m_image = image;
        row.m_isFromSelf = 1;
        const std::optional<ADTChatMessage> taken = sendThroughManager(row);
        EXPECT_TRUE(taken);
        if (taken)
            row = *taken;
        row.m_messageStatus = image.isNull() ? ADTChatMessage::kStatusDone : ADTChatMessage::kStatusSending;
        EXPECT_TRUE(sqliteADO::insertMessage(row));
        return row;
    }

    static QImage picture(Qt::GlobalColor color)
    {
        QImage image(480, 360, QImage::Format_RGB32);
        image.fill(color);
        return image;
    }

    // A stored row without its thumbnail name (made up by the receiving kit).
    static QString withoutBody(const QString& row)
    {
        QStringList parts = row.split('|');
        if (parts.size() > 5 && parts[1] == "3")
            parts[5] = "<thumbnail>";
        return parts.join('|');
    }
};

} // namespace

// The second user, teacher 5001. Runs only inside the process that the
// exchange test below starts (it needs that test's broker).
PEER_TEST_F(EndToEndTest, PeerAnswersAndReports)
{
    const int brokerPort = qEnvironmentVariableIntValue(kPeerBroker);
    ASSERT_GT(brokerPort, 0) << "run by EndToEndTest.TwoUsersExchangeTextsAndPicturesAsStoredRows";
    qputenv("VARI_ZIDU_BROKER_URL", QStringLiteral("mqtt://127.0.0.1:%1").arg(brokerPort).toUtf8());
    ServerConstants::reload();
    LoginUserUtil::writeDictionaryToPlist(QVariantMap{{"id", 5001}, {"type", 1}, {"access_token", "tok-5001"}});
    chatServer.onPath("/ClientAPI/checkuserpwd", StandInReply::json(loginReply(5001, "1023_5001", "s2")));
    chatServer.onPath("/ClientAPI/uploadfile", StandInReply::json(R"({"result":"upload/b.jpg"})"));
    signIn();
    testsupport::tellPeerParent(QStringLiteral("PEER READY"));

    ASSERT_TRUE(waitUntil([&] { return delegate.received.size() == 2; }, 30000));
    chat().createCoversation(QStringLiteral("1023_4711"), 0);
    send(QStringLiteral("收到 👍"));
    send(QString(), picture(Qt::darkMagenta));
    ASSERT_TRUE(waitUntil([&] { return delegate.sends.size() == 2; }, 20000));
    settle();
    EXPECT_TRUE(delegate.onMain);
    testsupport::tellPeerParent("PEER ROWS " + storedRows().join(';'));
}

TEST_F(EndToEndTest, TwoUsersExchangeTextsAndPicturesAsStoredRows)
{
    broker.setRouting(true);
    chatServer.onPath("/ClientAPI/uploadfile", StandInReply::json(R"({"result":"upload/a.jpg"})"));
    testsupport::PeerProcess peer;
    QProcessEnvironment environment;
    environment.insert(kPeerBroker, QString::number(broker.port()));
    ASSERT_TRUE(peer.start(kPeerTest, environment));
    ASSERT_TRUE(peer.waitForText("PEER READY", 30000)) << peer.output().constData() << peer.errors().constData();

    signIn();
    chat().createCoversation(QStringLiteral("1023_5001"), 0);
    const ADTChatMessage text = send(QStringLiteral("你好，李老师 😀"));
    const ADTChatMessage photo = send(QString(), picture(Qt::darkCyan));
    EXPECT_EQ(storedRow(photo.m_idInDB).section('|', 2, 2), "0");
    ASSERT_TRUE(waitUntil([&] { return delegate.sends.size() == 2; }, 20000));
    ASSERT_TRUE(waitUntil([&] { return delegate.received.size() == 2; }, 30000))
        << peer.output().constData() << peer.errors().constData();

    ASSERT_TRUE(peer.waitForExit(30000));
    EXPECT_EQ(peer.exitCode(), 0) << peer.output().constData() << peer.errors().constData();

    // chat|content type|state|own|opposite|body|media path|duration
    const QString a = QStringLiteral("1023_4711");
    const QString b = QStringLiteral("1023_5001");
    QStringList mine;
    for (const QString& row : storedRows())
        mine << withoutBody(row);
    ASSERT_EQ(mine.size(), 4) << qPrintable(storedRows().join('\n'));
    EXPECT_EQ(mine[0], b + "|1|1|1|" + b + "|你好，李老师 😀||0");
    EXPECT_EQ(mine[1], b + "|3|1|1|" + b + "|<thumbnail>|" + chatServer.baseUrl() + "upload/a.jpg|0");
    EXPECT_EQ(mine[2], b + "|1|3|0|" + b + "|收到 👍||0");
    EXPECT_TRUE(mine[3].startsWith(b + "|3|3|0|" + b + "|<thumbnail>|http://127.0.0.1:")) << mine[3].toStdString();
    EXPECT_TRUE(mine[3].endsWith("/upload/b.jpg|0")) << mine[3].toStdString();
    QStringList theirs;
    for (const QString& row : peer.reported("PEER ROWS ").split(';'))
        theirs << withoutBody(row);
    ASSERT_EQ(theirs.size(), 4) << peer.output().constData();
    EXPECT_EQ(theirs[0], a + "|1|3|0|" + a + "|你好，李老师 😀||0");
    EXPECT_EQ(theirs[1], a + "|3|3|0|" + a + "|<thumbnail>|" + chatServer.baseUrl() + "upload/a.jpg|0");
    EXPECT_EQ(theirs[2], a + "|1|1|1|" + a + "|收到 👍||0");
    EXPECT_TRUE(theirs[3].startsWith(a + "|3|1|1|" + a + "|<thumbnail>|http://127.0.0.1:")) << theirs[3].toStdString();
    EXPECT_TRUE(delegate.onMain);
    EXPECT_EQ(text.m_chatId, b);
}
