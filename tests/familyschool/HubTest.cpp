/*
 * Opens the family-school hub as a teacher or as a parent and checks which tiles it offers and
 * which screen, with which settings, each tapped tile leads to. A test signs in first, then calls
 * showHub, which sets the hub and nav pointers the other helpers use. tapTile goes through the
 * real button, takes the pushed screen off again and hands it back, so several tiles can be tried
 * in a row. The last test covers the strip above the tiles and its red dot, which depend on stored
 * defaults and saved notices.
 */
#include "FamilySchoolTest.h"

#include "familyschool/LoveViewController.h"
#include "familyschool/NewParentMainViewController.h"
#include "familyschool/SendMessageViewController.h"
#include "familyschool/SubParentViewController.h"

#include "albums/AlbumsClassViewController.h"
#include "feed/dongtaiTableViewController.h"
#include "netdisk/appYunPanViewController.h"
#include "news/ZXMainViewController.h"
#include "news/appActivityViewController.h"

#include "services/SqliteDataManager.h"

#include "app/base/NotificationKeys.h"

#include "platform/foundation/UserDefaults.h"
#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/TabBarItem.h"

class HubTest : public FamilySchoolTest {
protected:
    // Sign in before calling this: the tiles differ between a teacher and a parent.
    NewParentMainViewController* showHub()
    {
        hub = new NewParentMainViewController();
        nav = show(hub);
        return hub;
    }
    QStringList tileTitles() const
    {
        QStringList titles;
        for (ItemView* tile : hub->tiles())
            titles << tile->title();
        return titles;
    }
    // Taps the tile with that title; answers the screen it pushed.
    plat::ViewController* tapTile(const QString& title)
    {
        // Takes the first tile with the title. An empty title would find the first blank tile, so
        // the blank one is tapped directly in the test instead.
        for (ItemView* tile : hub->tiles()) {
            if (tile->title() == title) {
                EXPECT_TRUE(tile->button()->tap());
                plat::ViewController* top = nav->topViewController();
                // Goes back without animation so that the hub is on top for the next tap. The
                // caller gets a screen that has already left the stack and reads it right away;
                // null means the tap pushed nothing.
                if (top != hub)
                    nav->popViewControllerAnimated(false);
                return top == hub ? nullptr : top;
            }
        }
        // Marks the test as failed but does not end it, so callers still have to cope with the
        // null.
        ADD_FAILURE() << "no tile " << title.toStdString();
        return nullptr;
    }

    NewParentMainViewController* hub = nullptr;
    plat::NavigationController* nav = nullptr;
};

TEST_F(HubTest, ATeacherGetsTenTilesThatOpenTheirScreens)
{
    signInAsTeacher();
    showHub();
    EXPECT_EQ(hub->title(), "家校互动");
    EXPECT_EQ(hub->tabBarItem()->title(), "家校圈");
    // Twelve tiles in all: ten with a title and two blank ones at the end.
    EXPECT_EQ(tileTitles(), (QStringList{"发互动", "发办公", "亲情号码", "互动收件箱", "办公收件箱", "收藏", "相册",
                                         "云盘", "资讯", "活动", "", ""}));
    QList<int> indexes;
    for (ItemView* tile : hub->tiles())
        indexes << tile->Index;
    // The indexes start at 10, so twelve tiles end at 10 + 11 = 21.
    EXPECT_EQ(indexes.first(), 10);
    EXPECT_EQ(indexes.last(), 21);

    auto* compose = qobject_cast<SendMessageViewController*>(tapTile("发互动"));
    ASSERT_NE(compose, nullptr);
    EXPECT_EQ(compose->sendType, "2");
    EXPECT_EQ(compose->queryType, "2");
    EXPECT_EQ(compose->commandType, "send_box");
    EXPECT_TRUE(compose->hidesBottomBarWhenPushed());
    // The two compose tiles open the same screen and differ in the class they hand over: "2" for
    // 发互动, "1" for 发办公.
    EXPECT_EQ(qobject_cast<SendMessageViewController*>(tapTile("发办公"))->sendType, "1");
    // The hub remembers the class of the tile tapped last; the parent test shows the favourites
    // picking it up.
    EXPECT_EQ(hub->sendType, "1");
    EXPECT_NE(qobject_cast<LoveViewController*>(tapTile("亲情号码")), nullptr);
    auto* inbox = qobject_cast<SubParentViewController*>(tapTile("办公收件箱"));
    ASSERT_NE(inbox, nullptr);
    EXPECT_EQ(inbox->commandType(), "receive_box");
    EXPECT_EQ(inbox->queryType(), "1");
    auto* favourites = qobject_cast<SubParentViewController*>(tapTile("收藏"));
    ASSERT_NE(favourites, nullptr);
    EXPECT_EQ(favourites->commandType(), "fav_box");
    // A teacher's favourites open without a query type, while a parent's get "2".
    EXPECT_TRUE(favourites->queryType().isEmpty());
    EXPECT_NE(qobject_cast<AlbumsClassViewController*>(tapTile("相册")), nullptr);
    EXPECT_NE(qobject_cast<appYunPanViewController*>(tapTile("云盘")), nullptr);
    EXPECT_NE(qobject_cast<ZXMainViewController*>(tapTile("资讯")), nullptr);
    EXPECT_NE(qobject_cast<appActivityViewController*>(tapTile("活动")), nullptr);
    // Blank tiles do nothing.
    hub->tiles().last()->button()->tap();
    // A blank tile still has a button, but tapping it must leave the hub on top.
    EXPECT_EQ(nav->topViewController(), hub);
    EXPECT_TRUE(savePicture("familyschool_hub_teacher"));
}

TEST_F(HubTest, AParentGetsSevenTilesAndFavouritesCarryTheLastClass)
{
    signInAsParent();
    showHub();
    // Nine tiles here, seven with a title and two blank.
    EXPECT_EQ(tileTitles(), (QStringList{"收件箱", "发互动", "收藏", "相册", "云盘", "资讯", "活动", "", ""}));
    auto* favourites = qobject_cast<SubParentViewController*>(tapTile("收藏"));
    ASSERT_NE(favourites, nullptr);
    EXPECT_EQ(favourites->queryType(), "2");
    // Empty because no tile that sets a class has been tapped yet. The order of the taps matters:
    // the inbox below sets "2", and the second visit to the favourites then carries it.
    EXPECT_TRUE(favourites->sendType().isEmpty());
    auto* inbox = qobject_cast<SubParentViewController*>(tapTile("收件箱"));
    ASSERT_NE(inbox, nullptr);
    EXPECT_EQ(inbox->queryType(), "2");
    EXPECT_EQ(qobject_cast<SubParentViewController*>(tapTile("收藏"))->sendType(), "2");
    EXPECT_TRUE(savePicture("familyschool_hub_parent"));
}

TEST_F(HubTest, TheRedDotShowsWhileAClassNoticeIsUnreadAndTheStripOpensTheFeed)
{
    signInAsTeacher();
    // Set up before the hub opens, since the dot is expected at once. In both rounds the number
    // stored under the code is higher than the id of the saved notice: 9 against 5 here, 10
    // against 9 below.
    plat::UserDefaults::standard().setObject(9, "1001");
    ASSERT_TRUE(SqliteDataManager::sharedInstance().saveNewNoti({{"code", "1001"}, {"id", "5"}, {"note", "班级动态"}}));
    showHub();
    ASSERT_NE(hub->redDot(), nullptr);
    EXPECT_FALSE(plat::isViewHidden(hub->redDot()));
    EXPECT_TRUE(savePicture("familyschool_hub_red_dot"));

    ASSERT_TRUE(hub->stripButton()->tap());
    auto* feed = qobject_cast<dongtaiTableViewController*>(nav->topViewController());
    ASSERT_NE(feed, nullptr);
    EXPECT_EQ(feed->userimid(), "4711");
    EXPECT_EQ(feed->myType(), "0");
    nav->popViewControllerAnimated(false);
    // Opening the feed through the strip is what clears the dot; it is checked after coming back.
    EXPECT_TRUE(plat::isViewHidden(hub->redDot()));

    // A newer notice brings the dot back when the unread counts change.
    plat::UserDefaults::standard().setObject(10, "1001");
    ASSERT_TRUE(SqliteDataManager::sharedInstance().saveNewNoti({{"code", "1001"}, {"id", "9"}}));
    plat::NotificationCenter::defaultCenter().postNotificationName(KEY_FORCE_UNREAD_NUM);
    // Checked right after the post with no waiting, so the hub has to update the dot while the
    // notification is being delivered.
    EXPECT_FALSE(plat::isViewHidden(hub->redDot()));
    // Only one strip at a time.
    int strips = 0;
    for (QWidget* child : hub->scroll->subviews())
        strips += child == hub->topView.data() ? 1 : 0;
    EXPECT_EQ(strips, 1);
}
