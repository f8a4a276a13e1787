// A local notice raised while the window is away is drawn by the desktop's
// notification service, and a click on it opens it in the app as the
// phone's banner does. Without a service the notice waits in the app.
#include "platform/ui/Application.h"
#include "platform/ui/DesktopNotices.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/Window.h"
#include "tests/support/AppTest.h"
#include "tests/support/PrivateSessionBus.h"
#include "tests/support/VoiceFixtures.h"

#include <QGuiApplication>
#include <QImage>

using plat::Application;

namespace {

class OpenedNotices : public plat::ApplicationDelegate {
public:
    QStringList opened;
    Application::State stateWhenOpened = Application::State::Background;
    bool didFinishLaunchingWithOptions(Application*, const QVariantMap&) override { return true; }
    void didReceiveLocalNotification(Application* app, const plat::LocalNotification& n) override
    {
        opened << n.alertBody;
        stateWhenOpened = app->applicationState();
    }
};

plat::LocalNotification notice(const QString& body)
{
    plat::LocalNotification n;
    n.alertBody = body;
    n.alertAction = QStringLiteral("查看");
    return n;
}

int linesContaining(const voicetest::LogCapture& log, const QString& text)
{
    int count = 0;
    for (const QString& line : log.lines())
        count += line.contains(text) ? 1 : 0;
    return count;
}

} // namespace

class DesktopNoticesTest : public testsupport::AppTest {
protected:
    void SetUp() override
    {
        AppTest::SetUp();
        app->launch(&delegate);
        plat::UserNotificationSettings alerts;
        alerts.types = plat::UserNotificationSettings::Alert | plat::UserNotificationSettings::Badge;
        app->registerUserNotificationSettings(alerts);
        window.setRootViewController(new plat::ViewController);
        window.makeKeyAndVisible();
        // The window's activation reaches the app on the loop: let it, so it
        // does not bring the app back once the test has put it away.
        ASSERT_TRUE(
            testsupport::waitUntil([] { return QGuiApplication::applicationState() == Qt::ApplicationActive; }));
    }
    void TearDown() override
    {
        plat::DesktopNotices::shared().useBusAt(QString());
        AppTest::TearDown();
    }

    // The user puts the window away.
    void putAway()
    {
        window.hide();
        app->moveToBackground();
        ASSERT_EQ(app->applicationState(), Application::State::Background);
    }

    OpenedNotices delegate;
    Application* app = testsupport::freshApplication();
    plat::Window window;
};

TEST_F(DesktopNoticesTest, ANoticeWhileAwayIsABannerWhoseClickOpensIt)
{
    testsupport::PrivateSessionBus bus;
    ASSERT_FALSE(bus.address().isEmpty()) << "dbus-daemon did not start";
    testsupport::NoticeService service(bus.address());
    ASSERT_TRUE(service.registered());
    plat::DesktopNotices::shared().useBusAt(bus.address());

    // While the app is active the notice goes to it at once: no banner.
    app->presentLocalNotificationNow(notice(QStringLiteral("当面")));
    EXPECT_EQ(delegate.opened, QStringList{QStringLiteral("当面")});

    putAway();
    app->presentLocalNotificationNow(notice(QStringLiteral("王老师布置了新作业")));
    ASSERT_TRUE(testsupport::waitUntil([&] { return service.notices.size() == 1; }));
    const testsupport::NoticeService::Notice banner = service.notices.first();
    EXPECT_EQ(banner.summary, QStringLiteral("家校互动"));
    EXPECT_EQ(banner.appName, QStringLiteral("家校互动"));
    EXPECT_EQ(banner.body, QStringLiteral("王老师布置了新作业"));
    EXPECT_EQ(banner.actions, (QStringList{"default", QStringLiteral("查看")}));
    const QImage icon(banner.icon);
    EXPECT_EQ(icon.size(), QSize(128, 128)) << banner.icon.toStdString();
    EXPECT_EQ(delegate.opened.size(), 1);
    ASSERT_EQ(app->deliveredLocalNotifications().size(), 1);

    // The click: the window comes forward and the app hears of the notice
    // as of a tapped banner, before it is active again.
    service.click(banner.id);
    ASSERT_TRUE(testsupport::waitUntil([&] { return delegate.opened.size() == 2; }));
    EXPECT_EQ(delegate.opened.last(), QStringLiteral("王老师布置了新作业"));
    EXPECT_EQ(delegate.stateWhenOpened, Application::State::Inactive);
    EXPECT_EQ(app->applicationState(), Application::State::Active);
    EXPECT_TRUE(window.isVisible());
    EXPECT_TRUE(app->deliveredLocalNotifications().isEmpty());
}

TEST_F(DesktopNoticesTest, WithoutAServiceTheNoticeWaitsInTheAppAndTheLogSaysSoOnce)
{
    const QString said = QStringLiteral("no desktop notification service");
    struct Case {
        const char* name;
        bool busRuns;
    };
    for (const Case& c : {Case{"a bus without the service", true}, Case{"no bus at all", false}}) {
        SCOPED_TRACE(c.name);
        testsupport::PrivateSessionBus bus;
        plat::DesktopNotices::shared().useBusAt(c.busRuns ? bus.address() : "unix:path=" + homePath() + "/no-bus");
        voicetest::LogCapture log;
        putAway();
        app->presentLocalNotificationNow(notice(QStringLiteral("第一条")));
        ASSERT_TRUE(testsupport::waitUntil([&] { return log.contains(said); }));
        app->presentLocalNotificationNow(notice(QStringLiteral("第二条")));
        ASSERT_EQ(app->deliveredLocalNotifications().size(), 2);

        // Opening them from the app, as today.
        delegate.opened.clear();
        for (const plat::LocalNotification& n : app->deliveredLocalNotifications())
            app->openLocalNotification(n);
        EXPECT_EQ(delegate.opened, (QStringList{QStringLiteral("第一条"), QStringLiteral("第二条")}));
        EXPECT_EQ(app->applicationState(), Application::State::Active);
        EXPECT_EQ(linesContaining(log, said), 1);
    }
}
