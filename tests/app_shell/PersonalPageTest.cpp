/*
 * Checks the personal page that is the root of the fifth tab: its header, its six entries, the
 * screens they open, the dot for unread tasks and the hand-over of a waiting push. Tests sign in,
 * show the page in the fixture's navigation stack and then act through table taps or posted
 * notifications. Unread state lives outside the page, in the notice database and the user
 * defaults, and the page turns it into a dot when a notification arrives or it appears again.
 * Drawing is checked on snapshots of the window, not only through label texts.
 */
#include "app/base/LoginUserUtil.h"
#include "app/base/NotificationKeys.h"
#include "app/shell/EditHeaderTableViewCell.h"
#include "app/shell/EditMyViewTableViewController.h"
#include "app/shell/gerenTableViewController.h"
#include "app/shell/mainTabbarViewcontroller.h"
#include "app/shell/setTableViewController.h"
#include "feed/dongtaiTableViewController.h"
#include "netdisk/MyNetDiskViewController.h"
#include "rewards/MyGiftViewController.h"
#include "rewards/MySignViewController.h"
#include "rewards/MyTaskViewController.h"
#include "services/SqliteDataManager.h"
#include "tests/app_shell/PersonalCentreTest.h"
#include "tests/app_shell/Screenshots.h"

#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/Snapshot.h"
#include "platform/ui/TabBarItem.h"
#include "platform/ui/TableViewCell.h"

#include <QBuffer>

class PersonalPageTest : public PersonalCentreTest {
protected:
    void SetUp() override
    {
        PersonalCentreTest::SetUp();
        // The second operation stands in for routing a waiting push; counting its calls shows
        // whether the page asked for it. The counter belongs to the fixture, so each test starts
        // at 0.
        globinfo::setShellOperations({}, [this] { ++routed; });
    }
    void TearDown() override
    {
        // The stored callback captures this fixture, while the operations are shared by the whole
        // process. It has to go before the fixture does, or a later call would write into a
        // destroyed object.
        globinfo::setShellOperations({}, {});
        PersonalCentreTest::TearDown();
    }
    EditMyViewTableViewController* open()
    {
        signIn();
        // The sign-in reply is also written to the plist before the page is built, so the stored
        // user and the one in memory agree.
        EXPECT_TRUE(LoginUserUtil::writeDictionaryToPlist(teacherReply()));
        return show(new EditMyViewTableViewController(plat::TableViewStyle::Grouped));
    }
    // A task notice stored as read up to `read` while the newest is `newest`.
    static void taskNotice(int read, int newest)
    {
        // ASSERT_TRUE leaves only this helper, not the calling test, and needs it to return void.
        // With read 10 and newest 20 the notice counts as unread.
        ASSERT_TRUE(SqliteDataManager::sharedInstance().saveNewNoti(
            {{"code", "1004"}, {"id", QString::number(read)}, {"note", "新任务"}}));
        plat::UserDefaults::standard().setObject(newest, QStringLiteral("1004"));
    }
    static QList<plat::IndexPath> rowsWithDot(EditMyViewTableViewController* page)
    {
        QList<plat::IndexPath> found;
        // Covers sections 1 and 2 with three rows each. Section 0 holds only the header cell,
        // which has no dot to look for.
        for (int section = 1; section < 3; ++section)
            for (int row = 0; row < 3; ++row)
                if (EditMyViewTableViewController::showsNewTaskDot(
                        page->tableView()->cellForRowAtIndexPath({section, row})))
                    found << plat::IndexPath{section, row};
        return found;
    }

    int routed = 0;
};

TEST_F(PersonalPageTest, IsTheFifthTabAndShowsTheUsersNameAccountAndEntries)
{
    {
        // The tab bar lives only in this block, so its own personal page is destroyed before open
        // builds the one under test. value(4) gives null when there are fewer than five tabs,
        // which the ASSERT catches.
        mainTabbarViewcontroller tabs;
        auto* fifth = qobject_cast<plat::NavigationController*>(tabs.viewControllers().value(4));
        ASSERT_NE(fifth, nullptr);
        EXPECT_NE(qobject_cast<EditMyViewTableViewController*>(fifth->topViewController()), nullptr);
    }
    EditMyViewTableViewController* page = open();
    EXPECT_EQ(page->title(), QStringLiteral("我的"));
    EXPECT_EQ(page->tabBarItem()->title(), QStringLiteral("我的"));
    EXPECT_FALSE(page->tabBarItem()->image().isNull());
    EXPECT_FALSE(page->tabBarItem()->selectedImage().isNull());

    plat::TableView* table = page->tableView();
    ASSERT_EQ(table->numberOfSections(), 3);
    EXPECT_EQ(table->numberOfRowsInSection(0), 1);
    auto* header = qobject_cast<EditHeaderTableViewCell*>(table->cellForRowAtIndexPath({0, 0}));
    ASSERT_NE(header, nullptr);
    EXPECT_EQ(header->titleLable->text(), QStringLiteral("王芳")); // the name, never the nickname
    EXPECT_EQ(header->zhanghaoLabel->text(), QStringLiteral("账号 :4711"));
    EXPECT_EQ(header->titleImage->cornerRadius(), 40);
    // Equal cache keys mean that the header shows the very pixmap kept in globinfo, not a similar
    // picture.
    EXPECT_EQ(header->titleImage->image().cacheKey(), globinfo::getInstance().logoimage().cacheKey());
    EXPECT_EQ(table->rectForRowAtIndexPath({0, 0}).height(), 94);

    const QStringList titles{"我的任务", "我的礼品", "我的签到", "我的动态", "我的网盘", "个人设置"};
    for (int i = 0; i < 6; ++i) {
        // Spreads six entries over two sections of three: i = 4 gives section 2, row 1, which must
        // be titled 我的网盘.
        const plat::IndexPath path{1 + i / 3, i % 3};
        plat::TableViewCell* cell = table->cellForRowAtIndexPath(path);
        ASSERT_NE(cell, nullptr) << i;
        EXPECT_EQ(cell->textLabel()->text(), titles[i]);
        EXPECT_FALSE(cell->imageView()->image().isNull()) << i;
        EXPECT_EQ(cell->accessoryType(), plat::TableViewCellAccessoryType::DisclosureIndicator);
        EXPECT_EQ(table->rectForRowAtIndexPath(path).height(), 44);
    }
    EXPECT_TRUE(rowsWithDot(page).isEmpty());
    const QImage picture = plat::snapshot(window.get());
    EXPECT_TRUE(picture.save(screenshotFolder() + "/personal_page.png"));
    // A label can hold the right text and still be covered or clipped, so the text must also leave
    // ink in the snapshot.
    EXPECT_GT(inkOf(picture, header->titleLable), 20);
    // The avatar is a whole circle: its lowest point is drawn, clear of the
    // row's line below it.
    const QRect avatar(header->titleImage->mapTo(window.get(), QPoint()), header->titleImage->size());
    // Widget positions are in logical points but pixelColor takes device pixels. At a ratio of 2,
    // the point (50, 100) is read at (100, 200).
    const qreal scale = picture.devicePixelRatio();
    // QRect::bottom is the last row inside the rectangle, so bottom - 1 lies just within the
    // circle and bottom + 3 just outside it.
    const QColor bottom = picture.pixelColor(QPoint(avatar.center().x(), avatar.bottom() - 1) * scale);
    EXPECT_LT(bottom.lightness(), 235) << "the circle's bottom edge is drawn";
    const QColor below = picture.pixelColor(QPoint(avatar.center().x(), avatar.bottom() + 3) * scale);
    EXPECT_GT(below.lightness(), 235) << "nothing of it below";
    for (int i = 0; i < 6; ++i)
        EXPECT_GT(inkOf(picture, table->cellForRowAtIndexPath({1 + i / 3, i % 3})->textLabel()), 20) << i;
}

TEST_F(PersonalPageTest, TheHeadPictureComesFromTheSignInAddress)
{
    QImage head(90, 90, QImage::Format_RGB32);
    // One flat colour makes the centre pixel enough to recognise the picture, and PNG keeps it
    // exactly, so the comparison below needs no tolerance.
    head.fill(QColor(200, 60, 40));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    ASSERT_TRUE(head.save(&buffer, "PNG"));
    // Holding the reply keeps the download unfinished for as long as the placeholder is being
    // checked.
    server.on("GET", "/header/mid/4711.png", testsupport::StandInReply::text(bytes, "image/png").heldBack());
    const QVariantMap reply{{"headImageUrl_mid", server.baseUrl() + "header/mid/4711.png"}};
    signIn(reply);
    auto* page = show(new EditMyViewTableViewController(plat::TableViewStyle::Grouped));
    // Fetches the cell anew on each call, since the table may replace it when the picture arrives.
    // A missing cell gives a null image, which the wait treats as not yet there.
    auto headerImage = [&] {
        auto* header = qobject_cast<EditHeaderTableViewCell*>(page->tableView()->cellForRowAtIndexPath({0, 0}));
        return header ? header->titleImage->image().toImage() : QImage();
    };
    // The placeholder while the picture is on its way; the picture once it came, on the page shown.
    ASSERT_TRUE(server.waitForRequests(1));
    ASSERT_FALSE(headerImage().isNull());
    EXPECT_NE(headerImage().pixelColor(headerImage().rect().center()), QColor(200, 60, 40));
    server.releaseHeld();
    ASSERT_TRUE(testsupport::waitUntil([&] {
        const QImage shown = headerImage();
        return !shown.isNull() && shown.pixelColor(shown.rect().center()) == QColor(200, 60, 40);
    }));
    const QImage picture = plat::snapshot(window.get());
    EXPECT_TRUE(picture.save(QDir(screenshotFolder()).absoluteFilePath("personal_page_head_loaded.png")));
}

TEST_F(PersonalPageTest, EachRowOpensItsScreenWithTheTabBarHidden)
{
    EditMyViewTableViewController* page = open();
    struct Case {
        plat::IndexPath row;
        const char* screen;
    };
    // The names come from the classes' own meta objects, so renaming a screen cannot leave a stale
    // string here.
    const QList<Case> cases{{{0, 0}, gerenTableViewController::staticMetaObject.className()},
                            {{1, 0}, MyTaskViewController::staticMetaObject.className()},
                            {{1, 1}, MyGiftViewController::staticMetaObject.className()},
                            {{1, 2}, MySignViewController::staticMetaObject.className()},
                            {{2, 0}, dongtaiTableViewController::staticMetaObject.className()},
                            {{2, 1}, MyNetDiskViewController::staticMetaObject.className()},
                            {{2, 2}, setTableViewController::staticMetaObject.className()}};
    for (const Case& c : cases) {
        ASSERT_TRUE(page->tableView()->tapRowAtIndexPath(c.row)) << c.screen;
        plat::ViewController* opened = nav->topViewController();
        ASSERT_NE(opened, page) << c.screen;
        // Comparing class names demands the exact class, where a qobject_cast would also accept a
        // subclass.
        EXPECT_STREQ(opened->metaObject()->className(), c.screen);
        EXPECT_TRUE(opened->hidesBottomBarWhenPushed()) << c.screen;
        // The feed screen needs to be told whose posts to show: the signed-in account 4711, with
        // type 1.
        if (auto* feed = qobject_cast<dongtaiTableViewController*>(opened)) {
            EXPECT_EQ(feed->userimid(), "4711");
            EXPECT_EQ(feed->myType(), "1");
        }
        nav->popViewControllerAnimated(false);
        // The tapped row must lose its highlight on return, or it would still look chosen while
        // the next one is tapped.
        EXPECT_TRUE(page->tableView()->indexPathsForSelectedRows().isEmpty());
    }
}

TEST_F(PersonalPageTest, TheTaskRowAloneCarriesOneDotUntilTheTaskListIsOpened)
{
    EditMyViewTableViewController* page = open();
    taskNotice(10, 20);
    // Posts the same notification three times to show that a repeated update does not stack a
    // further dot on the row.
    for (int i = 0; i < 3; ++i)
        plat::NotificationCenter::defaultCenter().postNotificationName(KEY_FORCE_UNREAD_NUM);
    EXPECT_EQ(rowsWithDot(page), (QList<plat::IndexPath>{{1, 0}}));
    EXPECT_EQ(page->tableView()->cellForRowAtIndexPath({1, 0})->contentView()->findChildren<plat::ImageView*>().size(),
              2); // its picture and one dot

    ASSERT_TRUE(page->tableView()->tapRowAtIndexPath({1, 0}));
    // Opening the list is what marks the notice as read, so the stored state is checked before the
    // page comes back and redraws its rows.
    EXPECT_FALSE(SqliteDataManager::sharedInstance().isHasNewNoti(EditMyViewTableViewController::TaskNoticeCode));
    nav->popViewControllerAnimated(false);
    EXPECT_TRUE(rowsWithDot(page).isEmpty());
}

TEST_F(PersonalPageTest, AnUnreadNumberNoticeRoutesAWaitingPushOnlyWhenLaunchedFromOne)
{
    open();
    // The empty string stands for a flag that was never stored and is skipped below; "0" is
    // stored. Neither may route anything.
    for (const char* flag : {"", "0"}) {
        if (*flag)
            plat::UserDefaults::standard().setObject(QString::fromLatin1(flag), KEY_LAUNCH_FROM_PUSH);
        plat::NotificationCenter::defaultCenter().postNotificationName(KEY_FORCE_UNREAD_NUM);
        EXPECT_EQ(routed, 0) << flag;
    }
    // Only the value 1 lets the notice through, and a single notice must route exactly once.
    plat::UserDefaults::standard().setObject(QStringLiteral("1"), KEY_LAUNCH_FROM_PUSH);
    plat::NotificationCenter::defaultCenter().postNotificationName(KEY_FORCE_UNREAD_NUM);
    EXPECT_EQ(routed, 1);
}
