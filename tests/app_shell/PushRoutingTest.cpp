/*
 * Feeds push payloads to the launched app and checks where each one leads: a stored notice, a
 * posted notification, an alert, a desktop banner or a presented screen. Payloads enter through
 * the application object, either received or opened, while a few tests call
 * globinfo::launchFromPushInfo() directly on notices written to the store. User defaults, the
 * notice store and the application object are shared, so a test first sets the launch flags,
 * newest ids and app state that its outcome depends on. Observers and the desktop banner service
 * have to exist before the payload or click they are meant to witness.
 */
#include "app/shell/PushRouting.h"
#include "app/base/NotificationKeys.h"
#include "app/base/globinfo.h"
#include "app/shell/vari_ziduAppDelegate.h"
#include "feed/dongtaiTableViewController.h"
#include "im/talkmainViewController.h"
#include "news/TNewsViewController.h"
#include "rewards/MyTaskViewController.h"
#include "services/SqliteDataManager.h"
#include "tests/app_shell/ShellTest.h"

#include "platform/foundation/Bundle.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/push/PushService.h"
#include "platform/ui/Application.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/Button.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Window.h"
#include "tests/support/PrivateSessionBus.h"

#include <QGuiApplication>

// Launches a delegate for each test and offers helpers over the shared defaults and notice store.
// The helpers write state directly, so a test can start from unread notices without any push
// having been routed.
class PushRoutingTest : public ShellTest {
protected:
    void SetUp() override
    {
        ShellTest::SetUp();
        // No guide over the login page: the pushed screens open over it.
        defaults().setObject(plat::Bundle::infoValue("CFBundleVersion"), "show_guide");
        ASSERT_TRUE(testsupport::freshApplication()->launch(&delegate));
        ASSERT_TRUE(server.waitForRequests(3)); // the first activation's polls
        // The count is read once three requests are in, so the wait covers the replies to all
        // requests seen by then. Without it a late poll answer could arrive in the middle of a
        // test.
        ASSERT_TRUE(server.waitForReplies(server.requestCount()));
    }
    static plat::Application* app() { return plat::Application::sharedApplication(); }
    static plat::UserDefaults& defaults() { return plat::UserDefaults::standard(); }
    static SqliteDataManager& store() { return SqliteDataManager::sharedInstance(); }
    // The newest id the server reported for each notice code.
    static void setNewestIds(int id)
    {
        // The tests make a notice unread by pairing a high number here with a lower stored id: 9
        // here against the "0" that markUnread() stores, or 5 against a push with id 1.
        for (const char* code : {"1001", "1002", "1003", "1004", "1011"})
            defaults().setObject(id, code);
    }
    static void markUnread(int code, const QString& note = {})
    {
        store().saveNewNoti({{"code", QString::number(code)}, {"id", "0"}, {"note", note}});
    }
    // News seen up to `id`, not launched from a push, and the app put in the
    // background with its window hidden.
    void putAwayWithNewsSeenUpTo(int id)
    {
        defaults().setObject(id, "1011");
        // Cleared here so that a "1" found later must come from the push under test.
        defaults().setObject(QStringLiteral("0"), KEY_LAUNCH_FROM_PUSH);
        // The window has to start hidden, or the later checks that a banner click makes it visible
        // would prove nothing.
        delegate.window()->hide();
        app()->moveToBackground();
    }
    // Taps the back control of a screen that a push can open.
    static void closeScreen(plat::ViewController* screen)
    {
        // The news screen has its own back button, while the other screens carry theirs as the
        // custom view of the left bar item. A failed ASSERT leaves only this helper, so callers go
        // on and must check for themselves that the screen closed.
        if (auto* news = qobject_cast<TNewsViewController*>(screen)) {
            ASSERT_TRUE(news->backBtn->tap());
            return;
        }
        plat::BarButtonItem* back = screen->navigationItem()->leftBarButtonItem();
        ASSERT_NE(back, nullptr);
        auto* button = qobject_cast<plat::Button*>(back->customView());
        ASSERT_NE(button, nullptr);
        ASSERT_TRUE(button->tap());
    }
    plat::ViewController* presented() const
    {
        // Null while nothing is presented over the root. Screens opened by a push arrive wrapped
        // in a navigation controller, so callers cast the result and look at its top controller.
        return delegate.window()->rootViewController()->presentedViewController();
    }

    // A member because launch() is given its address in SetUp() and the test bodies go on using
    // its window afterwards.
    vari_ziduAppDelegate delegate;
};

// Each row sends one payload through the app. Codes from the 1000 range leave a mark in either
// state but set the launch flag only in the background: "1004" there gives mark 1004 and flag "1",
// whereas "1001" while active gives mark 1001 and flag "0".
TEST_F(PushRoutingTest, EachCodeIsRoutedByItsTextAndGroupPushesActOnlyWhileActive)
{
    struct Case {
        const char* name;
        // A QVariant, so that a row can give the code as text, as a number or not at all; "1001"
        // and 1001 must have the same outcome.
        QVariant code;
        bool active;
        int markCode;      // 0: no mark stored
        bool fromPushFlag; // KEY_LAUNCH_FROM_PUSH afterwards
        const char* group; // the group notification posted, if any
    };
    const QList<Case> cases{
        {"dynamics while active", QStringLiteral("1001"), true, 1001, false, nullptr},
        {"dynamics as a number", 1001, true, 1001, false, nullptr},
        {"task in the background", QStringLiteral("1004"), false, 1004, true, nullptr},
        {"new task in the background", QStringLiteral("1002"), false, 1002, true, nullptr},
        {"new group while active", QStringLiteral("2001"), true, 0, false, UPDATE_CONTACTS_NEW_GROUP},
        {"new group in the background", QStringLiteral("2001"), false, 0, false, nullptr},
        {"group dissolved", QStringLiteral("2002"), true, 0, false, GROUP_DISSOLVE_IDENTIFIER},
        {"group dissolved too", 2003, true, 0, false, GROUP_DISSOLVE_IDENTIFIER},
        {"dissolved in the background", QStringLiteral("2003"), false, 0, false, nullptr},
        {"unknown code", QStringLiteral("3001"), true, 0, false, nullptr},
        {"no code", QVariant(), true, 0, false, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The state changes before the resets below, so anything the transition itself records or
        // stores is wiped before the payload arrives.
        if (c.active)
            app()->returnToForeground();
        else
            app()->moveToBackground();
        // Recorded calls would otherwise carry over, and a "handleNotification" from an earlier
        // row would fail the rows that expect none.
        plat::PushService::shared().resetForTesting();
        defaults().setObject(QStringLiteral("0"), KEY_LAUNCH_FROM_PUSH);
        // Marks outlive a row: the 1001 stored by the first one would break the group rows, which
        // expect no mark under any of the five codes.
        ASSERT_TRUE(store().execSql("DELETE FROM newNotiMsgTable"));
        // Created anew for each row and before the payload is delivered, so the counts start at
        // zero and cover just this push.
        Posts unread(KEY_FORCE_UNREAD_NUM), newGroup(UPDATE_CONTACTS_NEW_GROUP), dissolved(GROUP_DISSOLVE_IDENTIFIER);
        QVariantMap payload{{"aps", QVariantMap{{"alert", "通知"}}},
                            {"id", 42},
                            {"note", "备注"},
                            {"extension1", "e1"},
                            {"extension2", "e2"}};
        // A null code leaves the key out of the payload altogether, which is what the "no code"
        // row tests.
        if (!c.code.isNull())
            payload.insert("code", c.code);

        app()->receiveRemoteNotification(payload);

        EXPECT_EQ(defaults().stringForKey(KEY_LAUNCH_FROM_PUSH), c.fromPushFlag ? "1" : "0");
        EXPECT_EQ(unread.count(), c.markCode ? 1 : 0);
        EXPECT_EQ(plat::PushService::shared().recordedCallNames().contains("handleNotification"), c.markCode != 0);
        if (c.markCode) {
            const auto mark = store().notiMsgWithType(c.markCode);
            // Must be an ASSERT, since the lines below dereference the optional.
            ASSERT_TRUE(mark.has_value());
            // The payload holds the number 42; comparing as text keeps the check independent of
            // the type the store hands back.
            EXPECT_EQ(mark->value("id").toString(), "42");
            EXPECT_EQ(mark->value("note").toString(), QStringLiteral("备注"));
            EXPECT_EQ(mark->value("extension2").toString(), "e2");
        } else {
            for (int code : {1001, 1002, 1003, 1004, 1011})
                EXPECT_FALSE(store().notiMsgWithType(code).has_value());
        }
        // Turned into a QString so that the comparisons below go by text and not by pointer. A row
        // without a group matches neither name, so both counts are expected to be 0.
        const QString group = c.group ? QString::fromLatin1(c.group) : QString();
        EXPECT_EQ(newGroup.count(), group == UPDATE_CONTACTS_NEW_GROUP ? 1 : 0);
        EXPECT_EQ(dissolved.count(), group == GROUP_DISSOLVE_IDENTIFIER ? 1 : 0);
        // Listeners must receive the whole payload, not just its code. The loop has nothing to
        // check in rows where no group notification is posted.
        for (const QVariant& object : newGroup.objects + dissolved.objects)
            EXPECT_EQ(object.toMap(), payload);
    }
}

// The trigger is the unread news in the store, not the code of the arriving push, so a dynamics
// push raises the news notice as well.
TEST_F(PushRoutingTest, WhileNewsIsUnreadEveryNoticeRaisesTheLocalNewsNotice)
{
    defaults().setObject(5, "1011");
    app()->moveToBackground();
    const QVariantMap news{{"code", "1011"}, {"id", "1"}};
    app()->receiveRemoteNotification(news);
    const QVariantMap dynamics{{"code", "1001"}, {"id", "1"}};
    app()->receiveRemoteNotification(dynamics);

    // In the background the notices wait for the user, with the action "查看".
    const auto waiting = app()->deliveredLocalNotifications();
    // Two pushes give two notices, each carrying its own payload as userInfo, so the second one
    // holds the dynamics payload although it announces news.
    ASSERT_EQ(waiting.size(), 2);
    EXPECT_EQ(waiting.at(0).alertAction, QStringLiteral("查看"));
    EXPECT_TRUE(waiting.at(0).alertBody.isEmpty());
    EXPECT_EQ(waiting.at(0).userInfo, news);
    EXPECT_EQ(waiting.at(1).userInfo, dynamics);

    // Opening one: the flag is set, the notice goes and the messages tab hears of it.
    Posts localNews(KEY_NEWS_LOCAL_NOTIFICATION);
    app()->openLocalNotification(waiting.at(0));
    EXPECT_EQ(localNews.count(), 1);
    // The same constant serves as the name of the posted notification and as the key of the stored
    // flag.
    EXPECT_EQ(defaults().stringForKey(KEY_NEWS_LOCAL_NOTIFICATION), "1");
    EXPECT_EQ(app()->deliveredLocalNotifications().size(), 1);

    // While active the notice arrives at once; with news read, none is raised.
    app()->receiveRemoteNotification(dynamics);
    // Opening the notice above has made the app active, so this one is routed without being
    // opened: the count goes from 1 to 2 and nothing is added to the delivered list.
    EXPECT_EQ(localNews.count(), 2);
    // Marks the news as read, which removes the condition for the notice: the same dynamics push
    // now leaves the count at 2.
    store().setNotiToMaxIdWith(1011);
    app()->receiveRemoteNotification(dynamics);
    EXPECT_EQ(localNews.count(), 2);
    // The one left is the dynamics notice from the background phase, which was never opened.
    EXPECT_EQ(app()->deliveredLocalNotifications().size(), 1);
}

TEST_F(PushRoutingTest, TheNewsNoticeWhileAwayIsADesktopBannerWhoseClickTakesTheBannersRoute)
{
    testsupport::DesktopBanners banners;
    ASSERT_TRUE(banners.ready()) << "dbus-daemon or the test's notification service did not start";
    testsupport::NoticeService& service = banners.service();
    putAwayWithNewsSeenUpTo(5);

    // This payload has no "aps" alert, so the single banner expected here is that of the local
    // news notice.
    app()->receiveRemoteNotification({{"code", "1011"}, {"id", "1"}});
    ASSERT_TRUE(testsupport::waitUntil([&] { return service.notices.size() == 1; }));
    EXPECT_EQ(service.notices.first().summary, QStringLiteral("家校互动"));
    // Desktop notification actions are a flat list of key and label pairs; "default" is the key
    // invoked by clicking the banner itself.
    EXPECT_EQ(service.notices.first().actions, (QStringList{"default", QStringLiteral("查看")}));

    // The click routes it as a tapped banner: the messages tab hears of the news.
    Posts localNews(KEY_NEWS_LOCAL_NOTIFICATION);
    service.click(service.notices.first().id);
    ASSERT_TRUE(testsupport::waitUntil([&] { return localNews.count() == 1; }));
    EXPECT_TRUE(delegate.window()->isVisible());
    EXPECT_EQ(app()->applicationState(), plat::Application::State::Active);
    EXPECT_EQ(defaults().stringForKey(KEY_NEWS_LOCAL_NOTIFICATION), "1");
    EXPECT_TRUE(app()->deliveredLocalNotifications().isEmpty());
}

// Here the window is minimised and moveToBackground() is never called, so the banner has to follow
// from the window's state. The alert or screen must appear only after the click has restored the
// window.
TEST_F(PushRoutingTest, APushWhileTheWindowIsMinimisedIsABannerWhoseClickShowsWhereItLeads)
{
    testsupport::DesktopBanners banners;
    ASSERT_TRUE(banners.ready()) << "dbus-daemon or the test's notification service did not start";
    testsupport::NoticeService& service = banners.service();
    talkmainViewController tab; // the loaded messages tab routes what waits
    setNewestIds(9);
    plat::Window* window = delegate.window();
    struct Case {
        const char* name;
        QVariantMap payload;
        const char* alert; // what the click shows in an alert
        bool newsShown;
    };
    const QList<Case> cases{
        {"a new task",
         {{"aps", QVariantMap{{"alert", QStringLiteral("您有新任务")}}},
          {"code", "1002"},
          {"id", ""},
          {"note", QStringLiteral("明天交作文")}},
         "您有新任务|明天交作文|OK",
         false},
        {"pushed news",
         {{"aps", QVariantMap{{"alert", QStringLiteral("您有一条新闻推送")}}},
          {"code", "1011"},
          {"id", "3"},
          {"extension1", "1"}},
         "<none>",
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        window->showNormal();
        window->activateWindow();
        // Focus changes arrive asynchronously. The row must begin with a focused window, because
        // regaining focus is what later shows that the click worked.
        ASSERT_TRUE(testsupport::waitUntil([&] { return QGuiApplication::focusWindow() == window->windowHandle(); }));
        // Banners pile up over the rows, so each row waits for one more than it found: if the
        // first ends with 1, the second waits for 2.
        const qsizetype shown = service.notices.size();

        window->showMinimized();
        app()->receiveRemoteNotification(c.payload);
        ASSERT_TRUE(testsupport::waitUntil([&] { return service.notices.size() == shown + 1; }));
        EXPECT_EQ(service.notices.last().summary, QStringLiteral("家校互动"));
        EXPECT_EQ(service.notices.last().body, c.payload.value("aps").toMap().value("alert").toString());
        EXPECT_EQ(takeAlert(), "<none>") << "nothing is raised behind the minimised window";
        EXPECT_EQ(presented(), nullptr);

        service.click(service.notices.last().id);
        ASSERT_TRUE(testsupport::waitUntil(
            [&] { return !window->isMinimized() && QGuiApplication::focusWindow() == window->windowHandle(); }));
        EXPECT_EQ(takeAlert(), QString::fromUtf8(c.alert));
        auto* stack = qobject_cast<plat::NavigationController*>(presented());
        // With nothing presented the cast yields null and the left side is false, which is what
        // the task row expects.
        EXPECT_EQ(stack && qobject_cast<TNewsViewController*>(stack->topViewController()), c.newsShown);
        // Clears the screen for the next row, which requires that nothing is presented before its
        // click.
        if (presented())
            presented()->dismissViewControllerAnimated(false);
    }
}

TEST_F(PushRoutingTest, InTheBackgroundAPushedNewsIsOneBannerWhoseClickOpensTheNewsNoticeItRaised)
{
    testsupport::DesktopBanners banners;
    ASSERT_TRUE(banners.ready()) << "dbus-daemon or the test's notification service did not start";
    testsupport::NoticeService& service = banners.service();
    putAwayWithNewsSeenUpTo(5);

    // Heard at once in the background; the news notice it raises waits
    // behind the push's own banner instead of showing a second one.
    app()->receiveRemoteNotification(
        {{"aps", QVariantMap{{"alert", QStringLiteral("您有一条新闻推送")}}}, {"code", "1011"}, {"id", "1"}});
    EXPECT_EQ(defaults().stringForKey(KEY_LAUNCH_FROM_PUSH), "1");
    // The news notice has been raised and is waiting, although only the push's own banner may
    // appear on the desktop.
    ASSERT_EQ(app()->deliveredLocalNotifications().size(), 1);
    ASSERT_TRUE(testsupport::waitUntil([&] { return service.notices.size() == 1; }));
    EXPECT_EQ(service.notices.first().body, QStringLiteral("您有一条新闻推送"));

    Posts localNews(KEY_NEWS_LOCAL_NOTIFICATION);
    // The click lands on the push's banner, yet it must also open the waiting news notice: one
    // post is heard and the delivered list becomes empty.
    service.click(service.notices.first().id);
    ASSERT_TRUE(testsupport::waitUntil([&] { return localNews.count() == 1; }));
    EXPECT_TRUE(delegate.window()->isVisible());
    EXPECT_EQ(app()->applicationState(), plat::Application::State::Active);
    EXPECT_TRUE(app()->deliveredLocalNotifications().isEmpty());
    // The list keeps every banner shown, so a size of 1 at the end rules out a second one at any
    // time during the test.
    EXPECT_EQ(service.notices.size(), 1);
}

TEST_F(PushRoutingTest, TaskAlertsShowOnceWhateverTheFlagsWhileScreensWaitForAPushLaunch)
{
    setNewestIds(9);
    markUnread(1001);
    markUnread(1002, QStringLiteral("完成本周阅读任务"));
    markUnread(1003, QStringLiteral("签到任务已完成"));
    defaults().setObject(QStringLiteral("0"), KEY_LAUNCH_FROM_PUSH);
    defaults().setObject(QStringLiteral("0"), KEY_LAUNCH_FROM_PUSH_APPNOTRUNNING);

    globinfo::launchFromPushInfo();
    // Alerts are taken one at a time and in order: the new task (1002) comes before the finished
    // one (1003), each with its stored note as the message.
    EXPECT_EQ(takeAlert(), QStringLiteral("您有新任务|完成本周阅读任务|OK"));
    EXPECT_EQ(takeAlert(), QStringLiteral("任务完成|签到任务已完成|OK"));
    EXPECT_EQ(takeAlert(), "<none>");
    EXPECT_EQ(presented(), nullptr);
    EXPECT_TRUE(store().isHasNewNoti(1001)); // waits for a push launch

    // A second call finds the alerts read.
    globinfo::launchFromPushInfo();
    EXPECT_EQ(takeAlert(), "<none>");
}

TEST_F(PushRoutingTest, AfterAPushLaunchTheWaitingScreenOpensInItsOwnStackAndEveryNoticeIsRead)
{
    struct Case {
        int code;
        const char* flag;
    };
    // The rows use both launch flags, since either one alone must be enough to open the waiting
    // screen.
    for (const Case& c : {Case{1001, KEY_LAUNCH_FROM_PUSH}, Case{1004, KEY_LAUNCH_FROM_PUSH_APPNOTRUNNING},
                          Case{1011, KEY_LAUNCH_FROM_PUSH}}) {
        SCOPED_TRACE(c.code);
        if (presented())
            presented()->dismissViewControllerAnimated(false);
        setNewestIds(9);
        markUnread(c.code);
        defaults().setObject(QStringLiteral("0"), KEY_LAUNCH_FROM_PUSH);
        defaults().setObject(QStringLiteral("0"), KEY_LAUNCH_FROM_PUSH_APPNOTRUNNING);
        // Overwrites one of the two zeros just written, so exactly one flag is set in each row.
        defaults().setObject(QStringLiteral("1"), c.flag);

        globinfo::launchFromPushInfo();

        EXPECT_FALSE(store().isHasNewNoti(c.code));
        auto* stack = qobject_cast<plat::NavigationController*>(presented());
        ASSERT_NE(stack, nullptr);
        EXPECT_EQ(stack->modalTransitionStyle(), plat::ViewController::ModalTransitionStyle::CrossDissolve);
        plat::ViewController* screen = stack->topViewController();
        EXPECT_TRUE(screen->hidesBottomBarWhenPushed());
        if (c.code == 1001) {
            auto* feed = qobject_cast<dongtaiTableViewController*>(screen);
            ASSERT_NE(feed, nullptr);
            EXPECT_EQ(feed->userimid(), "4711");
            EXPECT_EQ(feed->myType(), "0");
            EXPECT_EQ(feed->restorationIdentifier(), "RootController");
        } else if (c.code == 1004) {
            EXPECT_NE(qobject_cast<MyTaskViewController*>(screen), nullptr);
        } else {
            EXPECT_NE(qobject_cast<TNewsViewController*>(screen), nullptr);
        }
        // Routing leaves the flags alone; closing the screen takes its stack
        // away and clears both, so later notices open nothing by themselves.
        EXPECT_EQ(defaults().stringForKey(c.flag), "1");
        closeScreen(screen);
        ASSERT_TRUE(testsupport::waitUntil([&] { return presented() == nullptr; }));
        // Both flags are checked although the row set just one, because closing must leave neither
        // able to open a screen later.
        EXPECT_EQ(defaults().stringForKey(KEY_LAUNCH_FROM_PUSH), "0");
        EXPECT_EQ(defaults().stringForKey(KEY_LAUNCH_FROM_PUSH_APPNOTRUNNING), "0");
    }
}

TEST_F(PushRoutingTest, WithoutAPushLaunchTheOpenedScreensGoBackInTheirStack)
{
    defaults().setObject(QStringLiteral("0"), KEY_LAUNCH_FROM_PUSH);
    defaults().setObject(QStringLiteral("0"), KEY_LAUNCH_FROM_PUSH_APPNOTRUNNING);
    struct Case {
        const char* name;
        plat::ViewController* screen;
        int screensLeft; // the feed goes back one screen, the others to the root
    };
    const QList<Case> cases{
        {"feed", new dongtaiTableViewController(), 2},
        {"task list", new MyTaskViewController(), 1},
        {"news history",
         SpeRefreshAndLoadViewController::create<TNewsViewController>(plat::TableViewStyle::Plain, true, true, false),
         1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto* stack = new plat::NavigationController(new plat::ViewController());
        // This middle controller tells the two ways back apart. From three screens, going back one
        // leaves 2 and going to the root leaves 1; without it both would leave 1.
        stack->pushViewController(new plat::ViewController(), false);
        delegate.window()->rootViewController()->presentViewController(stack, false);
        stack->pushViewController(c.screen, false);
        // A feed with the push identifier but no flag set goes back too.
        c.screen->setRestorationIdentifier(QStringLiteral("RootController"));
        closeScreen(c.screen);
        ASSERT_TRUE(testsupport::waitUntil([&] { return stack->viewControllers().size() == c.screensLeft; }));
        // The stack must still be up: without a launch flag the back control pops inside it
        // instead of dismissing it.
        EXPECT_EQ(presented(), stack);
        stack->dismissViewControllerAnimated(false);
        // The next row presents its stack on the same root controller, so this one has to be gone
        // first.
        ASSERT_TRUE(testsupport::waitUntil([&] { return presented() == nullptr; }));
    }
    EXPECT_EQ(defaults().stringForKey(KEY_LAUNCH_FROM_PUSH), "0");
}

TEST_F(PushRoutingTest, ANoticeOpenedFromTheBackgroundIsShownByALoadedTab)
{
    // A tab page recounts on KEY_FORCE_UNREAD_NUM and, while the flag is set,
    // shows what waits.
    talkmainViewController tab;
    setNewestIds(9);
    app()->moveToBackground();
    // Opened, not just received, so the flag is set and the loaded tab shows the alert with no
    // banner click in between. Id 3 is below the newest id 9, which keeps the notice unread until
    // then.
    app()->openRemoteNotification({{"code", "1002"}, {"id", "3"}, {"note", QStringLiteral("新任务来了")}});
    EXPECT_EQ(defaults().stringForKey(KEY_LAUNCH_FROM_PUSH), "1");
    EXPECT_EQ(takeAlert(), QStringLiteral("您有新任务|新任务来了|OK"));
    EXPECT_FALSE(store().isHasNewNoti(1002));
    EXPECT_EQ(takeAlert(), "<none>");
}
