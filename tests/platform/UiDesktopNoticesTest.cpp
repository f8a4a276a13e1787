// A local notice raised, or a push received, while the user is away from
// the window is drawn by the desktop's notification service, and a click on
// it opens it in the app as the phone's banner does. Without a service the
// notice waits in the app.
#include "platform/ui/Application.h"
#include "platform/ui/DesktopNotices.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/Window.h"
#include "tests/support/AppTest.h"
#include "tests/support/PrivateSessionBus.h"
#include "tests/support/SignalCount.h"
#include "tests/support/VoiceFixtures.h"

#include <QGuiApplication>
#include <QImage>
#include <QSet>
#include <QWidget>

#include <functional>
#include <utility>

using plat::Application;

namespace {

class OpenedNotices : public plat::ApplicationDelegate {
public:
    QStringList opened;
    Application::State stateWhenOpened = Application::State::Background;
    // The pushes heard, each with the state it was heard in.
    QList<std::pair<QString, Application::State>> pushes;
    int resigned = 0;
    bool didFinishLaunchingWithOptions(Application*, const QVariantMap&) override { return true; }
    void didReceiveLocalNotification(Application* app, const plat::LocalNotification& n) override
    {
        opened << n.alertBody;
        stateWhenOpened = app->applicationState();
    }
    void didReceiveRemoteNotification(Application* app, const QVariantMap& payload) override
    {
        pushes.append({payload.value("code").toString(), app->applicationState()});
    }
    void applicationWillResignActive(Application*) override { ++resigned; }
};

QVariantMap push(const QString& code, const QString& alert)
{
    return {{"aps", QVariantMap{{"alert", alert}, {"sound", "default"}}}, {"code", code}, {"id", "7"}};
}

plat::LocalNotification notice(const QString& body)
{
    plat::LocalNotification n;
    n.alertBody = body;
    n.alertAction = QStringLiteral("查看");
    return n;
}

// Whether the window comes to have the keyboard focus, as the desktop gives
// it to the window in front.
bool inFront(QWidget& window)
{
    return testsupport::waitUntil([&] { return QGuiApplication::focusWindow() == window.windowHandle(); });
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
        ASSERT_TRUE(inFront(window));
    }
    void TearDown() override
    {
        plat::DesktopNotices::shared().useBusAt(QString());
        AppTest::TearDown();
    }

    // The window is in front again, as the user brings it back.
    void lookAgain()
    {
        window.showNormal();
        window.activateWindow();
        ASSERT_TRUE(inFront(window));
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
    testsupport::DesktopBanners banners;
    ASSERT_TRUE(banners.ready()) << "dbus-daemon or the test's notification service did not start";
    testsupport::NoticeService& service = banners.service();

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

TEST_F(DesktopNoticesTest, APushWhileTheUserLooksElsewhereIsABannerWhoseClickTakesTheTappedBannersRoute)
{
    testsupport::DesktopBanners banners;
    ASSERT_TRUE(banners.ready()) << "dbus-daemon or the test's notification service did not start";
    testsupport::NoticeService& service = banners.service();
    QWidget otherProgram;
    otherProgram.resize(200, 100);

    // While the user looks at the window the push reaches the app at once.
    lookAgain();
    app->receiveRemoteNotification(push("1001", QStringLiteral("班级圈有新动态")));
    ASSERT_EQ(delegate.pushes.size(), 1);
    EXPECT_EQ(delegate.pushes.first().second, Application::State::Active);

    struct Case {
        const char* name;
        std::function<void()> lookAway;
    };
    const QList<Case> cases{
        {"minimised", [&] { window.showMinimized(); }},
        {"behind another window",
         [&] {
             otherProgram.show();
             otherProgram.activateWindow();
             ASSERT_TRUE(inFront(otherProgram));
         }},
        {"hidden", [&] { window.hide(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        lookAgain();
        delegate.pushes.clear();
        delegate.resigned = 0;
        const qsizetype shown = service.notices.size();

        c.lookAway();
        app->receiveRemoteNotification(push("1002", QStringLiteral("您有新任务")));
        ASSERT_TRUE(testsupport::waitUntil([&] { return service.notices.size() == shown + 1; }));
        const testsupport::NoticeService::Notice banner = service.notices.last();
        EXPECT_EQ(banner.summary, QStringLiteral("家校互动"));
        EXPECT_EQ(banner.body, QStringLiteral("您有新任务"));
        // Nothing acts on it behind the user's back, and the chat stays on.
        EXPECT_TRUE(delegate.pushes.isEmpty());
        EXPECT_EQ(delegate.resigned, 0);
        EXPECT_EQ(app->applicationState(), Application::State::Active);

        // The click: the window comes forward and the app hears of the push
        // as of a tapped banner, before it is active again.
        service.click(banner.id);
        ASSERT_TRUE(testsupport::waitUntil([&] { return delegate.pushes.size() == 1; }));
        EXPECT_EQ(delegate.pushes.first(), std::make_pair(QStringLiteral("1002"), Application::State::Inactive));
        EXPECT_EQ(app->applicationState(), Application::State::Active);
        ASSERT_TRUE(inFront(window));
        EXPECT_TRUE(window.isVisible());
        EXPECT_FALSE(window.isMinimized());
    }
}

TEST_F(DesktopNoticesTest, APushWhoseBannerWasNotClickedArrivesWhenTheUserLooksAgain)
{
    testsupport::DesktopBanners banners;
    ASSERT_TRUE(banners.ready()) << "dbus-daemon or the test's notification service did not start";
    testsupport::NoticeService& service = banners.service();
    lookAgain();

    window.showMinimized();
    app->receiveRemoteNotification(push("1002", QStringLiteral("您有新任务")));
    app->receiveRemoteNotification(push("1004", QStringLiteral("您的任务有新进展")));
    ASSERT_TRUE(testsupport::waitUntil([&] { return service.notices.size() == 2; }));
    EXPECT_TRUE(delegate.pushes.isEmpty());

    // Back at the window: both arrive, in order, and their banners go.
    lookAgain();
    ASSERT_TRUE(testsupport::waitUntil([&] { return delegate.pushes.size() == 2; }));
    EXPECT_EQ(delegate.pushes.at(0), std::make_pair(QStringLiteral("1002"), Application::State::Active));
    EXPECT_EQ(delegate.pushes.at(1), std::make_pair(QStringLiteral("1004"), Application::State::Active));
    ASSERT_TRUE(testsupport::waitUntil([&] { return service.closed.size() == 2; }));
    EXPECT_EQ(service.closed, (QList<uint>{service.notices.at(0).id, service.notices.at(1).id}));

    // A push without a text to show is heard at once, as before.
    window.showMinimized();
    app->receiveRemoteNotification({{"code", "2001"}});
    EXPECT_EQ(delegate.pushes.size(), 3);
    EXPECT_EQ(service.notices.size(), 2);
}

TEST_F(DesktopNoticesTest, EveryBannerClickBringsTheWindowForward)
{
    testsupport::DesktopBanners banners;
    ASSERT_TRUE(banners.ready()) << "dbus-daemon or the test's notification service did not start";
    testsupport::NoticeService& service = banners.service();
    testsupport::SignalCount forward(app, &Application::windowBroughtForward);
    bool chatOpened = false;
    struct Case {
        const char* name;
        std::function<void()> lookAway;
        std::function<void()> raise; // a banner of that kind
    };
    const QList<Case> cases{
        {"a local notice, the window hidden", [&] { putAway(); },
         [&] { app->presentLocalNotificationNow(notice(QStringLiteral("王老师布置了新作业"))); }},
        {"a push, the window minimised", [&] { window.showMinimized(); },
         [&] { app->receiveRemoteNotification(push("1002", QStringLiteral("您有新任务"))); }},
        {"a push heard in the background", [&] { putAway(); },
         [&] { app->receiveRemoteNotification(push("1001", QStringLiteral("班级圈有新动态"))); }},
        {"a chat's banner, the window minimised", [&] { window.showMinimized(); },
         [&] {
             EXPECT_TRUE(app->showThreadBanner("1023_7", QStringLiteral("王老师"), QStringLiteral("在吗"),
                                               [&] { chatOpened = true; }));
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (app->applicationState() == Application::State::Background) {
            window.show();
            app->returnToForeground();
        }
        lookAgain();
        const qsizetype shown = service.notices.size();
        const qsizetype broughtForward = forward.size();
        c.lookAway();
        c.raise();
        ASSERT_TRUE(testsupport::waitUntil([&] { return service.notices.size() == shown + 1; }));

        service.click(service.notices.last().id);
        ASSERT_TRUE(testsupport::waitUntil([&] { return forward.size() == broughtForward + 1; }));
        ASSERT_TRUE(inFront(window));
        EXPECT_TRUE(window.isVisible());
        EXPECT_FALSE(window.isMinimized());
        EXPECT_EQ(app->applicationState(), Application::State::Active);
    }
    EXPECT_TRUE(chatOpened);
}

TEST_F(DesktopNoticesTest, AThreadsBannerIsShownOnlyWhileTheUserIsAwayAndGoesWhenTheUserComesBack)
{
    testsupport::DesktopBanners banners;
    ASSERT_TRUE(banners.ready()) << "dbus-daemon or the test's notification service did not start";
    testsupport::NoticeService& service = banners.service();
    testsupport::SignalCount attention(app, &Application::userAttentionRequested);
    lookAgain();
    EXPECT_FALSE(app->showThreadBanner("1023_7", QStringLiteral("王老师"), QStringLiteral("在吗"), {}));
    EXPECT_EQ(attention.size(), 0);

    window.showMinimized();
    EXPECT_TRUE(app->showThreadBanner("1023_7", QStringLiteral("王老师"), QStringLiteral("在吗"), {}));
    // The next one of the thread, asked for before the service answered the
    // first: still one banner, with the newest text.
    EXPECT_TRUE(app->showThreadBanner("1023_7", QStringLiteral("王老师"), QStringLiteral("[语音]"), {}));
    EXPECT_TRUE(app->showThreadBanner("102351023", QStringLiteral("家长群"), QStringLiteral("李妈妈:好"), {}));
    ASSERT_TRUE(testsupport::waitUntil([&] { return service.notices.size() == 3; }));
    EXPECT_EQ(attention.size(), 3);
    QStringList seen;
    for (const auto& n : service.notices)
        seen << QStringLiteral("%1 %2 %3").arg(n.id).arg(n.replacesId).arg(n.body);
    EXPECT_EQ(seen,
              (QStringList{QStringLiteral("1 0 在吗"), QStringLiteral("2 0 李妈妈:好"), QStringLiteral("1 1 [语音]")}));

    // Back at the window without a click: both go.
    lookAgain();
    ASSERT_TRUE(testsupport::waitUntil([&] { return service.closed.size() == 2; }));
    EXPECT_EQ(QSet<uint>(service.closed.cbegin(), service.closed.cend()), (QSet<uint>{1, 2}));
}
