#include "app/base/NotificationKeys.h"
#include "app/shell/EditMyViewTableViewController.h"
#include "app/shell/LoginPageViewController.h"
#include "app/shell/mainTabbarViewcontroller.h"
#include "familyschool/NewParentMainViewController.h"
#include "im/IMServerManager.h"
#include "im/friendmainViewController.h"
#include "im/talkmainViewController.h"
#include "news/AppViewController.h"
#include "services/SqliteDataManager.h"
#include "services/sqliteADO.h"
#include "tests/app_shell/Screenshots.h"
#include "tests/app_shell/ShellTest.h"
#include "tests/support/WindowClicks.h"

#include "platform/foundation/UserDefaults.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Button.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Snapshot.h"
#include "platform/ui/TabBar.h"
#include "platform/ui/TabBarItem.h"
#include "platform/ui/TextField.h"
#include "platform/ui/Window.h"
#include "tests/support/Waits.h"

#include <QFile>
#include <QMap>
#include <QPointer>

#include <memory>

using testsupport::StandInReply;

// Adds a visible window to the signed-in shell, with a plain controller as the root that signIn()
// presents over.
class TabBarTest : public ShellTest {
protected:
    void SetUp() override
    {
        // Comes first, so that the server addresses and the login record are in place before any
        // controller is made.
        ShellTest::SetUp();
        window = std::make_unique<plat::Window>();
        window->setRootViewController(new plat::ViewController());
        window->makeKeyAndVisible();
    }
    void TearDown() override
    {
        // The window goes before the base takes down its set-up; left to the destructor, it and
        // its controllers would outlive that.
        window.reset();
        ShellTest::TearDown();
    }
    // What a login does: the tab bar is presented over the window's root.
    mainTabbarViewcontroller* signIn()
    {
        auto* tabs = new mainTabbarViewcontroller();
        // Called again in one test, this presents over the earlier tab bar, which has become the
        // root by then.
        window->rootViewController()->presentViewController(tabs, true);
        return tabs;
    }

    std::unique_ptr<plat::Window> window;
};

TEST_F(TabBarTest, AfterSignInFiveTabsReplaceTheLoginAndContactsSync)
{
    mainTabbarViewcontroller* tabs = signIn();
    // The tab bar takes over as root instead of staying presented, so no login page is left below
    // it.
    EXPECT_EQ(window->rootViewController(), tabs);
    EXPECT_EQ(tabs->presentingViewController(), nullptr);

    const QList<plat::ViewController*> stacks = tabs->viewControllers();
    ASSERT_EQ(stacks.size(), 5);
    QStringList titles;
    for (plat::ViewController* stack : stacks) {
        titles << tabs->itemForViewController(stack)->title();
        EXPECT_NE(qobject_cast<plat::NavigationController*>(stack), nullptr);
    }
    EXPECT_EQ(titles, (QStringList{QStringLiteral("消息"), QStringLiteral("联系人"), QStringLiteral("家校圈"),
                                   QStringLiteral("学习"), QStringLiteral("我的")}));
    // Nothing has been pushed yet, so the top controller of each stack is its root page.
    auto rootOf = [&](int index) {
        return qobject_cast<plat::NavigationController*>(stacks.at(index))->topViewController();
    };
    EXPECT_NE(qobject_cast<talkmainViewController*>(rootOf(0)), nullptr);
    EXPECT_NE(qobject_cast<friendmainViewController*>(rootOf(1)), nullptr);
    EXPECT_NE(qobject_cast<NewParentMainViewController*>(rootOf(2)), nullptr);
    EXPECT_NE(qobject_cast<AppViewController*>(rootOf(3)), nullptr);
    EXPECT_NE(qobject_cast<EditMyViewTableViewController*>(rootOf(4)), nullptr);
    EXPECT_EQ(tabs->selectedIndex(), 0);
    plat::TabBarItem* item = tabs->itemForViewController(stacks.at(0));
    EXPECT_EQ(item->titleColor(), QColor(0x66, 0x6d, 0x77));
    EXPECT_EQ(item->selectedTitleColor(), QColor(0x23, 0xba, 0xff));
    EXPECT_FALSE(item->image().isNull());

    // Presenting the tab bar is enough to send both requests; nothing is tapped. Type "0" marks
    // this contact sync, while the fetch of a single pushed group uses "2".
    ASSERT_TRUE(testsupport::waitUntil([&] { return requestsOf("iclass_group_list").size() == 1; }));
    EXPECT_EQ(requestsOf("iclass_group_list").first().field("type"), "0");
    ASSERT_TRUE(testsupport::waitUntil([&] { return requestsOf("getmaxid").size() == 1; }));
    EXPECT_EQ(requestsOf("getmaxid").first().field("sendorigin"), "a03");

    // Posting calls the observers before it returns, so the index can be read at once. Counted
    // from 0, index 3 is the fourth tab, 学习.
    plat::NotificationCenter::defaultCenter().postNotificationName(loadtomyview);
    EXPECT_EQ(tabs->selectedIndex(), 3);
}

TEST_F(TabBarTest, NewestNoticeIdsAreStoredUnderTheirTypeOnlyFromASuccessfulReply)
{
    struct Case {
        const char* name;
        QByteArray reply;
        // An invalid QVariant here means that the key must stay unset.
        QVariant stored1001;
        QVariant stored1011;
        int posts;
    };
    // The result counts as success both as 1 and as "1". A refusal stores nothing and posts
    // nothing: the 99 must not turn up under 1001. A success without usable ids stores nothing
    // either, but still posts once.
    const QList<Case> cases{
        {"ids", R"({"result":1,"maxids":{"1001":57,"1011":"12"}})", 57, "12", 1},
        {"result as text", R"({"result":"1","maxids":{"1001":58}})", 58, QVariant(), 1},
        {"refused", R"({"result":0,"maxids":{"1001":99}})", QVariant(), QVariant(), 0},
        {"no ids", R"({"result":1})", QVariant(), QVariant(), 1},
        {"ids not a dictionary", R"({"result":1,"maxids":[1,2]})", QVariant(), QVariant(), 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Without this, the 58 stored by the second case would still be there in the refused one
        // and look like its result.
        plat::UserDefaults::standard().removeObjectForKey("1001");
        plat::UserDefaults::standard().removeObjectForKey("1011");
        server.onCommand("getmaxid", StandInReply::json(c.reply));
        // Requests pile up over the cases, so the wait below is for one more than were already
        // there.
        const int before = int(requestsOf("getmaxid").size());
        // Made anew for each case and ahead of signIn(), so that the count covers this reply
        // alone.
        Posts unread(KEY_FORCE_UNREAD_NUM);
        signIn();
        ASSERT_TRUE(server.waitForCommandHandled("getmaxid", before + 1));
        EXPECT_EQ(plat::UserDefaults::standard().objectForKey("1001"), c.stored1001);
        EXPECT_EQ(plat::UserDefaults::standard().objectForKey("1011"), c.stored1011);
        EXPECT_EQ(unread.count(), c.posts);
    }
}

TEST_F(TabBarTest, AnAccountUsedElsewhereBringsTheLoginPageBackOnceAndASignInReplacesTheTabBar)
{
    // The account notice is posted twice in a row, as when several replies report it; the second
    // must add neither a login page nor an alert.
    mainTabbarViewcontroller* tabs = signIn();
    plat::NotificationCenter& center = plat::NotificationCenter::defaultCenter();
    center.postNotificationName(KEY_RELOGIN_ACCOUNT_USED);
    center.postNotificationName(KEY_RELOGIN_ACCOUNT_USED);

    // A QPointer turns null should the login page be deleted when the new tab bar replaces the old
    // screens.
    QPointer<LoginPageViewController> login = qobject_cast<LoginPageViewController*>(tabs->presentedViewController());
    ASSERT_NE(login, nullptr);
    // A second login page would have been presented over the first one.
    EXPECT_EQ(login->presentedViewController(), nullptr);
    EXPECT_EQ(takeAlert(), QStringLiteral("提示|当前登录状态失效，请您重新登录！|OK"));
    EXPECT_EQ(takeAlert(), "<none>");
    EXPECT_TRUE(LoginUserUtil::isSignedOut());
    // Nothing stored is cleared.
    EXPECT_EQ(LoginUserUtil::userId(), "4711");

    QFile reply(testsupport::sourceDir() + "/tests/app_base/fixtures/login_reply_teacher.json");
    ASSERT_TRUE(reply.open(QIODevice::ReadOnly));
    server.onCommand("login_sync", StandInReply::json(reply.readAll()));
    login->userName->setText("wanglaoshi");
    login->pwd->setText("pw");
    ASSERT_TRUE(login->loginButton->tap());
    // The old root is a tab bar too, so its type alone would end the wait at once; it must also be
    // a different object.
    ASSERT_TRUE(testsupport::waitUntil([&] {
        auto* root = qobject_cast<mainTabbarViewcontroller*>(window->rootViewController());
        return root && root != tabs;
    }));
    EXPECT_FALSE(LoginUserUtil::isSignedOut());
    EXPECT_EQ(plat::AlertView::current(), nullptr);
}

TEST_F(TabBarTest, APushedNewGroupIsAnnouncedAndStoredWithOnlyItsCurrentMembers)
{
    struct Case {
        const char* name;
        QByteArray reply;
        QStringList members; // empty: the group is not stored
    };
    // In the first case userid 5 is expected back as member 1023_5. The group is looked up as
    // 102388, while its contact rows are kept under the plain 88. The other two replies succeed
    // but bring no member or no group, and nothing of them may be stored.
    const QList<Case> cases{
        {"with a member",
         R"({"code":"0","value":"","list":[{"id":"88","name":"新群","classid":"c1","type":1,"role":1,
            "count":1,"memberlist":[{"userid":"5","remoteid":"7","name":"李华","usertype":3,"role":1,"groupType":1}]}]})",
         {"1023_5"}},
        {"without members",
         R"({"code":"0","value":"","list":[{"id":"88","name":"新群","classid":"c1","type":1,
            "role":1,"count":0,"memberlist":[]}]})",
         {}},
        {"no group", R"({"code":"0","value":"","list":[]})", {}},
    };
    // The sync after sign-in uses the same command with type "0"; only the fetches of a single
    // group are counted here.
    auto groupFetches = [&] {
        QList<testsupport::StandInRequest> found;
        for (const auto& request : requestsOf("iclass_group_list"))
            if (request.field("type") == "2")
                found << request;
        return found;
    };
    signIn();
    // The first sync has to be over before rows are seeded, or its late reply could mix with them.
    ASSERT_TRUE(server.waitForCommandHandled("iclass_group_list"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // All cases use group 88, so a row stored by the first would make the later ones look
        // stored too.
        sqliteADO::clearGroupTableWithGroupId("102388");
        sqliteADO::clearContactTableWithGroupId("88");
        // This member is in none of the replies. It must vanish when the group is stored and stay
        // when it is not.
        ADTIMContacter earlier;
        earlier.m_strGroupId = "88";
        earlier.m_strId = "1023_old";
        SqliteDataManager::sharedInstance().saveContactToDB(earlier);
        server.onCommand("iclass_group_list", StandInReply::json(c.reply));
        const int before = int(groupFetches().size());

        // The id is posted as the number 88 and must reach the server as the text "88".
        plat::NotificationCenter::defaultCenter().postNotificationName(
            UPDATE_CONTACTS_NEW_GROUP,
            QVariantMap{{"aps", QVariantMap{{"alert", "你已加入新群"}}}, {"id", 88}, {"code", "2001"}});
        // The alert carries the pushed text and is up as soon as the post returns, without waiting
        // for the group's reply.
        EXPECT_EQ(takeAlert(), QStringLiteral("提示|你已加入新群|确定"));
        ASSERT_TRUE(testsupport::waitUntil([&] { return groupFetches().size() == before + 1; }));
        const auto request = groupFetches().last();
        EXPECT_EQ(request.field("groupid"), "88");
        EXPECT_EQ(request.field("userid"), "4711");
        // A request seen by the server says nothing about the database, which can change only
        // after the reply, so the replies are waited for as well.
        ASSERT_TRUE(server.waitForReplies(server.requestCount()));

        const auto group = sqliteADO::queryGroupWith("102388");
        EXPECT_EQ(group.has_value(), !c.members.isEmpty());
        QStringList members;
        for (const ADTIMContacter& member : sqliteADO::queryAllContactFromDBWith("88"))
            members << member.m_strId;
        // The comparison is of the whole list: in the first case 1023_5 must stand alone, with
        // 1023_old gone.
        EXPECT_EQ(members, c.members.isEmpty() ? QStringList{"1023_old"} : c.members);
    }
}

TEST_F(TabBarTest, PictureOfTheTabBarWithItsFiveTabs)
{
    signIn();
    // Replies still on their way could change the page while it is being grabbed.
    ASSERT_TRUE(testsupport::waitForHttpIdle());
    const QImage picture = window->grab().toImage();
    picture.save(screenshotFolder() + "/tab_bar.png");
    // The cells below rely on this width: 320 over five tabs gives 64 each.
    ASSERT_EQ(picture.size().width(), 320);
    // Each fifth of the bar at the bottom holds its picture and title.
    const int barTop = picture.height() - 49;
    for (int tab = 0; tab < 5; ++tab) {
        SCOPED_TRACE(tab);
        // Leaves 4 pixels free on both sides, so that a neighbour's drawing is not counted. Tab 2
        // covers x from 132 to 187.
        const QRect cell(tab * 64 + 4, barTop + 2, 56, 45);
        int drawn = 0;
        // bottom() and right() of a QRect are its last pixels, still inside it, hence the <=.
        for (int y = cell.top(); y <= cell.bottom(); ++y)
            for (int x = cell.left(); x <= cell.right(); ++x)
                if (qGray(picture.pixel(x, y)) < 200)
                    ++drawn;
        EXPECT_GT(drawn, 40);
    }
}

TEST_F(TabBarTest, EveryTabIsDrawnAgainWhenTheTabBarBringsItBack)
{
    mainTabbarViewcontroller* tabs = signIn();
    plat::TabBar* bar = tabs->tabBar();
    // The bands are compared pixel by pixel further down, so no late reply may alter a page
    // between two visits.
    ASSERT_TRUE(testsupport::waitForHttpIdle());
    // The top band of the window holds the page's coloured navigation bar
    // and title; a page left hidden leaves the tab bar controller's plain
    // white there.
    QImage whole;
    // Also renews whole, the picture saved in each step, so it has to run before the save.
    auto topBand = [&] {
        whole = window->grab().toImage();
        return whole.copy(0, 0, 320, 64);
    };
    auto drawnPixels = [](const QImage& band) {
        int drawn = 0;
        for (int y = 0; y < band.height(); ++y)
            for (int x = 0; x < band.width(); ++x)
                drawn += qGray(band.pixel(x, y)) < 235 ? 1 : 0;
        return drawn;
    };
    QMap<int, QImage> firstVisit;
    // The first five steps visit each tab once and record its band. The others come back from both
    // sides and by jumps such as 4 to 0, so a page is shown again after different neighbours.
    const QList<int> order{0, 1, 2, 3, 4, 0, 1, 2, 3, 4, 3, 2, 1, 0, 4, 0};
    int step = 0;
    for (int tab : order) {
        SCOPED_TRACE(QStringLiteral("step %1, tab %2").arg(step).arg(tab).toStdString());
        // A click at the tab's place in the window, not a call that sets the index, so the bar's
        // own hit handling is covered as well.
        ASSERT_TRUE(testsupport::clickThroughWindow(bar, bar->rectForTab(tab).center()));
        ASSERT_EQ(tabs->selectedIndex(), tab);
        const QImage band = topBand();
        whole.save(screenshotFolder() + QStringLiteral("/tab_again_%1_%2.png").arg(step, 2, 10, QChar('0')).arg(tab));
        // A tab's root page has no back arrow: the bar's left end is plain.
        int light = 0;
        // Looks at 40 by 36 pixels at the left end. One pixel lighter than 240 is enough to fail,
        // be it from an arrow or from a page left white.
        for (int y = 24; y < 60; ++y)
            for (int x = 4; x < 44; ++x)
                light += qGray(band.pixel(x, y)) > 240 ? 1 : 0;
        EXPECT_EQ(light, 0);
        // The band has 320 * 64 = 20480 pixels, so more than 10240 must be darker than the
        // near-white limit of 235.
        EXPECT_GT(drawnPixels(band), band.width() * band.height() / 2);
        // The first visit sets the measure; each later one must match it exactly, which also
        // catches a page that is drawn only in part.
        if (!firstVisit.contains(tab))
            firstVisit[tab] = band;
        else
            EXPECT_EQ(band, firstVisit[tab]);
        ++step;
    }
}
