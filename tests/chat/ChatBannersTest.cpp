// Chat messages that come while the user is away from the window (minimised,
// behind another program's window) are desktop banners, one per chat, and a
// click on one brings the window forward with that chat open.
#include "tests/chat/ChatScreenTestSupport.h"
#include "tests/chat/PeerMessages.h"

#include "app/screens/ScreenEntries.h"
#include "imkit/messages/VYMessageFileImage.h"
#include "imkit/messages/VYMessageText.h"
#include "services/ADTIMContacter.h"
#include "services/ADTIMGroup.h"
#include "tests/support/PrivateSessionBus.h"
#include "tests/support/SignalCount.h"

#include "platform/ui/Application.h"

#include <QGuiApplication>

#include <gtest/gtest.h>

using testsupport::MqttTestBroker;
using testsupport::waitUntil;

namespace {

const QString kMe = QStringLiteral("1023_501");
const QString kTeacher = QStringLiteral("1023_7");
const QString kMother = QStringLiteral("1023_8");
const QString kGroup = QStringLiteral("102351023");

class LaunchedApp : public plat::ApplicationDelegate {
public:
    bool didFinishLaunchingWithOptions(plat::Application*, const QVariantMap&) override { return true; }
};

using chattest::fromPeer;
using chattest::wire;

QByteArray text(const QString& from, const QString& to, const QString& body, qint32 chatType = 0)
{
    auto message = fromPeer<VYMessageText>(from, to, chatType);
    message->messageText = body;
    return wire(*message);
}

} // namespace

class ChatBannersTest : public ChatScreenTest {
protected:
    void SetUp() override
    {
        ChatScreenTest::SetUp();
        ASSERT_TRUE(banners.ready()) << "dbus-daemon or the test's notification service did not start";
        app = testsupport::freshApplication();
        app->launch(&launched);
        plat::UserNotificationSettings alerts;
        alerts.types = plat::UserNotificationSettings::Alert;
        app->registerUserNotificationSettings(alerts);
        ASSERT_TRUE(waitUntil([&] { return inFront(); }));
        // The chat screen as the shell makes it for the screens below it.
        ScreenEntries::makers().chat = [](const ADTChatMessage& row) { return new ChatMainViewController(row); };

        // The people and the group as the contact sync stored them.
        ADTIMGroup group;
        group.m_strGroupId = kGroup;
        group.m_strId = QStringLiteral("51023");
        group.m_strGroupName = QStringLiteral("三年级二班家长群");
        ASSERT_TRUE(SqliteDataManager::sharedInstance().saveGroupToDB(group));
        for (const auto& [id, name] :
             {std::pair{kTeacher, QStringLiteral("王老师")}, std::pair{kMother, QStringLiteral("李妈妈")}}) {
            ADTIMContacter member;
            member.m_strGroupId = group.m_strId;
            member.m_strId = id;
            member.m_strName = name;
            ASSERT_TRUE(SqliteDataManager::sharedInstance().saveContactToDB(member));
        }
    }

    void TearDown() override
    {
        // Later tests of the run find an application nobody launched.
        testsupport::freshApplication();
        ScreenEntries::makers().chat = nullptr;
        ChatScreenTest::TearDown();
    }

    bool inFront() const { return QGuiApplication::focusWindow() == window->windowHandle(); }

    void receive(const QByteArray& payload)
    {
        ASSERT_FALSE(payload.isEmpty());
        broker.send(MqttTestBroker::publish("u/m/" + kMe.toUtf8(), payload, 1, ++mid));
    }

    testsupport::DesktopBanners banners;
    LaunchedApp launched;
    plat::Application* app = nullptr;
    quint16 mid = 0;
};

TEST_F(ChatBannersTest, AwayEachChatIsOneBannerWhoseClickBringsTheWindowWithThatChat)
{
    testsupport::NoticeService& service = banners.service();
    testsupport::SignalCount attention(app, &plat::Application::userAttentionRequested);
    testsupport::SignalCount forward(app, &plat::Application::windowBroughtForward);
    signIn();

    // While the user looks at the window a message raises nothing.
    receive(text(kTeacher, kMe, QStringLiteral("在吗")));
    ASSERT_TRUE(waitUntil([&] { return storedRows(kTeacher).size() == 1; }));

    window->showMinimized();
    ASSERT_TRUE(waitUntil([&] { return app->isUserAway(); }));
    receive(text(kTeacher, kMe, QStringLiteral("明天带作业本")));
    ASSERT_TRUE(waitUntil([&] { return service.notices.size() == 1; }));
    const testsupport::NoticeService::Notice teacher = service.notices.first();
    EXPECT_EQ(teacher.summary, QStringLiteral("王老师"));
    EXPECT_EQ(teacher.body, QStringLiteral("明天带作业本"));
    EXPECT_EQ(teacher.replacesId, 0u);
    EXPECT_EQ(attention.size(), 1);

    // The chat's next message takes the banner's place, as the list says it.
    QImage thumbnail(40, 30, QImage::Format_RGB32);
    thumbnail.fill(Qt::darkCyan);
    auto picture = fromPeer<VYMessageFileImage>(kTeacher, kMe);
    picture->thumbnailPath = homePath() + "/thumb.jpg";
    ASSERT_TRUE(thumbnail.save(picture->thumbnailPath));
    picture->thumbmnailWidth = picture->width = 40;
    picture->thumbnailHeight = picture->height = 30;
    picture->remoteUrl = QStringLiteral("http://files/upload/b.jpg");
    receive(wire(*picture));
    ASSERT_TRUE(waitUntil([&] { return service.notices.size() == 2; }));
    EXPECT_EQ(service.notices.at(1).replacesId, teacher.id);
    EXPECT_EQ(service.notices.at(1).id, teacher.id);
    EXPECT_EQ(service.notices.at(1).summary, QStringLiteral("王老师"));
    EXPECT_EQ(service.notices.at(1).body, QStringLiteral("[图片]"));

    // What the user sent from another device raises nothing; another chat
    // has its own banner. (The kit hands messages over in order: the own
    // one was handled before the group's banner came.)
    receive(text(kMe, kTeacher, QStringLiteral("收到")));
    receive(text(kMother, kGroup, QStringLiteral("各位家长好"), 1));
    ASSERT_TRUE(waitUntil([&] { return service.notices.size() == 3; }));
    const testsupport::NoticeService::Notice group = service.notices.at(2);
    EXPECT_EQ(group.summary, QStringLiteral("三年级二班家长群"));
    EXPECT_EQ(group.body, QStringLiteral("李妈妈:各位家长好"));
    EXPECT_EQ(group.replacesId, 0u);
    EXPECT_NE(group.id, teacher.id);
    EXPECT_EQ(storedRows(kTeacher).size(), 4);

    // The click on the teacher's banner: the window comes forward with her
    // chat open; back at the window, the group's banner goes.
    service.click(teacher.id);
    ASSERT_TRUE(waitUntil([&] { return !window->isMinimized() && inFront(); }));
    EXPECT_EQ(forward.size(), 1);
    ASSERT_TRUE(waitUntil([&] { return nav->presentedViewController() != nullptr; }));
    auto* opened = qobject_cast<ChatMainViewController*>(nav->presentedViewController());
    ASSERT_NE(opened, nullptr);
    EXPECT_EQ(opened->chatId(), kTeacher);
    ASSERT_TRUE(waitUntil([&] { return service.closed.contains(group.id); }));
    EXPECT_FALSE(service.closed.contains(teacher.id));
    EXPECT_EQ(attention.size(), 3);
    window->grab().save(testsupport::screenshotFolder() + "/chat_opened_from_banner.png");
}
