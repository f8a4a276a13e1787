/*
 * Checks a tab controller whose three tabs each hold a navigation stack: which tab is selected,
 * what the delegate and the controllers hear and in what order, when the bar hides, and what is
 * really painted. SetUp builds and shows the whole tree, then empties the shared log, so a test
 * reads just the events it caused. Later tests grab pictures of the bar or the window, since a tab
 * can be selected and its screen still not be painted. Taps go either straight to the controller
 * or as clicks through the window.
 */
#include "tests/platform/UiTestSupport.h"

#include "platform/ui/Button.h"
#include "platform/ui/NavigationBar.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/TabBar.h"
#include "platform/ui/TabBarController.h"
#include "platform/ui/TabBarItem.h"
#include "platform/ui/Window.h"
#include "tests/support/AppTest.h"
#include "tests/support/Screenshots.h"
#include "tests/support/WindowClicks.h"

#include <memory>

using plat::NavigationController;
using plat::TabBarController;
using plat::ViewController;

class TabBarControllerTest : public testsupport::AppTest {
protected:
    void SetUp() override
    {
        AppTest::SetUp();
        tabs = new TabBarController();
        for (const char* name : {"talk", "friends", "school"}) {
            auto* root = new RecordingController(name, &log);
            roots << root;
            navs << new NavigationController(root);
        }
        // The first two tabs get their titles through the tab bar item, the third through the
        // controller's own title; the bar must show both kinds.
        roots[0]->tabBarItem()->setTitle(QStringLiteral("消息"));
        roots[1]->tabBarItem()->setTitle(QStringLiteral("联系人"));
        roots[2]->setTitle(QStringLiteral("家校圈"));
        tabs->setViewControllers({navs[0], navs[1], navs[2]});
        window = std::make_unique<plat::Window>();
        window->setRootViewController(tabs);
        window->makeKeyAndVisible();
        // Showing the window already brought the first tab's screen up, and its events would
        // otherwise stand at the head of what the tests compare.
        log.clear();
    }

    // Writes down each question and notice with the tab's index. `tabs` must be set before the
    // first tap, as both methods read it. The default of -1 for `refuse` turns no tab down, since
    // a controller among the tabs has an index of 0 or more.
    struct Delegate : plat::TabBarControllerDelegate {
        QStringList calls;
        int refuse = -1;
        TabBarController* tabs = nullptr;
        bool shouldSelectViewController(TabBarController*, ViewController* vc) override
        {
            calls << QStringLiteral("should %1").arg(tabs->viewControllers().indexOf(vc));
            return tabs->viewControllers().indexOf(vc) != refuse;
        }
        void didSelectViewController(TabBarController*, ViewController* vc) override
        {
            calls << QStringLiteral("did %1").arg(tabs->viewControllers().indexOf(vc));
        }
    };

    // Handed to the controllers by address; standing before the window, it is destroyed after it.
    QStringList log;
    TabBarController* tabs = nullptr;
    QList<RecordingController*> roots;
    QList<NavigationController*> navs;
    std::unique_ptr<plat::Window> window;
};

TEST_F(TabBarControllerTest, TabsShowTheirRootsItemsAndBadges)
{
    const QList<plat::TabBarItem*> items = tabs->tabBar()->items();
    ASSERT_EQ(items.size(), 3);
    EXPECT_EQ(items[0]->title(), QStringLiteral("消息"));
    EXPECT_EQ(items[1]->title(), QStringLiteral("联系人"));
    EXPECT_EQ(items[2]->title(), QStringLiteral("家校圈"));
    EXPECT_EQ(tabs->selectedIndex(), 0);
    EXPECT_FALSE(roots[1]->isViewLoaded()); // a tab's screen loads when first shown

    roots[0]->tabBarItem()->setBadgeValue("3");
    // The badge is set on the root's item but read through its navigation controller: both must
    // lead to the same value.
    EXPECT_EQ(tabs->itemForViewController(navs[0])->badgeValue(), "3");
    roots[0]->tabBarItem()->setBadgeValue(QString());
    EXPECT_TRUE(tabs->itemForViewController(navs[0])->badgeValue().isEmpty());
}

TEST_F(TabBarControllerTest, TappingATabAsksAndTellsTheDelegate)
{
    Delegate delegate;
    delegate.tabs = tabs;
    delegate.refuse = 2;
    tabs->setDelegate(&delegate);

    EXPECT_TRUE(tabs->tapTabAtIndex(1));
    EXPECT_EQ(tabs->selectedIndex(), 1);
    // The new screen loads first, then both are told of the coming change and both again after it,
    // the leaving one first each time.
    EXPECT_EQ(log, (QStringList{"friends.viewDidLoad", "talk.viewWillDisappear", "friends.viewWillAppear",
                                "talk.viewDidDisappear", "friends.viewDidAppear"}));
    // True does not mean that the tab changed: the delegate refuses 2, so there is a `should 2`
    // without a `did 2`.
    EXPECT_TRUE(tabs->tapTabAtIndex(2));
    EXPECT_EQ(tabs->selectedIndex(), 1); // refused
    EXPECT_EQ(delegate.calls, (QStringList{"should 1", "did 1", "should 2"}));

    // Choosing tabs in code does not ask the delegate.
    delegate.calls.clear();
    // `refuse` is still 2, so the change to tab 2 succeeds just because the delegate is left out.
    tabs->setSelectedIndex(2);
    EXPECT_EQ(tabs->selectedIndex(), 2);
    EXPECT_TRUE(delegate.calls.isEmpty());
}

TEST_F(TabBarControllerTest, APushedScreenCanHideTheTabBarUntilItIsPopped)
{
    const QRect withBar(0, 0, 320, 568 - 49);
    EXPECT_EQ(navs[0]->view()->geometry(), withBar);

    auto* detail = new RecordingController("detail", &log);
    detail->setHidesBottomBarWhenPushed(true);
    navs[0]->pushViewController(detail, true);
    EXPECT_TRUE(tabs->isTabBarHidden());
    EXPECT_EQ(navs[0]->view()->geometry(), QRect(0, 0, 320, 568));
    EXPECT_FALSE(tabs->tapTabAtIndex(1)); // the bar is not there to tap

    // Tapping the selected tab goes back to the root of its stack.
    navs[0]->popViewControllerAnimated(false);
    EXPECT_FALSE(tabs->isTabBarHidden());
    EXPECT_EQ(navs[0]->view()->geometry(), withBar);
    // This screen does not ask to hide the bar, so the tab can be tapped with two controllers on
    // the stack; the tap leaves one.
    navs[0]->pushViewController(new RecordingController("other", &log), false);
    EXPECT_TRUE(tabs->tapTabAtIndex(0));
    EXPECT_EQ(navs[0]->viewControllers().size(), 1);
}

namespace {

QPixmap filled(const QColor& color)
{
    QPixmap picture(30, 30);
    picture.fill(color);
    return picture;
}

// Pixels of a tab's title drawn mostly in one channel: `channel` 0 red, 2 blue.
int tintedPixels(const QImage& image, const QRect& region, int channel)
{
    int count = 0;
    for (int y = region.top(); y <= region.bottom(); ++y) {
        for (int x = region.left(); x <= region.right(); ++x) {
            const QColor c = image.pixelColor(x, y);
            const int lead = channel == 0 ? c.red() : c.blue();
            const int other = channel == 0 ? c.blue() : c.red();
            // On white, pure red leads by 255 and a half-covered edge pixel (255, 128, 128) by
            // 127, so both count; a faint one (255, 200, 200) leads by 55 and does not. White,
            // grey and pure green lead by 0.
            if (lead - other > 60)
                ++count;
        }
    }
    return count;
}

} // namespace

TEST_F(TabBarControllerTest, TabsDrawTheirPictureAndTitleColourOfTheirState)
{
    for (int i : {0, 1}) {
        plat::TabBarItem* item = roots[i]->tabBarItem();
        item->setImage(filled(Qt::green));
        item->setSelectedImage(filled(Qt::blue));
        item->setTitleColor(QColor(0, 0, 255));
        item->setSelectedTitleColor(QColor(255, 0, 0));
    }
    plat::TabBar* bar = tabs->tabBar();
    const auto pictureAt = [&](const QImage& image, int tab) {
        return image.pixelColor(bar->rectForTab(tab).center().x(), 4 + 15);
    };
    // The title line under the picture (which ends at 34).
    const auto titleOf = [&](int tab) {
        // Starting at 36 keeps the picture out: the blue of a selected tab's picture would
        // otherwise be counted as blue title pixels.
        return QRect(bar->rectForTab(tab).left(), 36, bar->rectForTab(tab).width(), 12);
    };

    QImage image = bar->grab().toImage();
    EXPECT_EQ(pictureAt(image, 0), QColor(Qt::blue));
    EXPECT_EQ(pictureAt(image, 1), QColor(Qt::green));
    EXPECT_GT(tintedPixels(image, titleOf(0), 0), 5);
    EXPECT_EQ(tintedPixels(image, titleOf(0), 2), 0);
    EXPECT_GT(tintedPixels(image, titleOf(1), 2), 5);
    EXPECT_EQ(tintedPixels(image, titleOf(1), 0), 0);

    tabs->setSelectedIndex(1);
    image = bar->grab().toImage();
    EXPECT_EQ(pictureAt(image, 0), QColor(Qt::green));
    EXPECT_EQ(pictureAt(image, 1), QColor(Qt::blue));
    EXPECT_GT(tintedPixels(image, titleOf(1), 0), 5);
    EXPECT_GT(tintedPixels(image, titleOf(0), 2), 5);
}

// What the window shows in the middle of the content area: the colour of the
// screen on top, or the containers' white when it was left hidden.
static QColor middleOf(plat::Window* window)
{
    const QImage picture = window->grab().toImage();
    return picture.pixelColor(picture.width() / 2, picture.height() / 2);
}

TEST_F(TabBarControllerTest, ContainersShowAScreenAgainWhenItComesBack)
{
    // None is white, so a screen left hidden cannot pass for one that is shown.
    const QList<QColor> colours{QColor(200, 40, 40), QColor(40, 160, 40), QColor(40, 40, 200)};
    for (int i = 0; i < 3; ++i)
        roots[i]->view()->setBackgroundColor(colours[i]);
    plat::TabBar* bar = tabs->tabBar();

    // Tabs, through the tab bar, in both orders and each twice.
    for (int tab : {1, 2, 0, 1, 2, 1, 0, 2, 0}) {
        // From tab 0 the list makes each of the six moves between two different tabs at least once
        // and ends on tab 0, where the navigation steps below expect to start.
        SCOPED_TRACE(tab);
        ASSERT_TRUE(testsupport::clickThroughWindow(bar, bar->rectForTab(tab).center()));
        EXPECT_EQ(middleOf(window.get()), colours[tab]);
        // The pixel shows what is painted, the hit test what gets the touch; something see-through
        // left on top would pass the first check and fail this one.
        QWidget* touched = plat::hitTest(window.get(), window->rect().center());
        EXPECT_TRUE(touched == roots[tab]->view() || roots[tab]->view()->isAncestorOf(touched));
        EXPECT_TRUE(roots[tab]->view()->isVisible());
    }

    // A navigation stack: push, pop through the back button, push again.
    auto* pushed = new RecordingController("pushed", &log);
    pushed->view()->setBackgroundColor(QColor(230, 200, 0));
    navs[0]->pushViewController(pushed, false);
    EXPECT_EQ(middleOf(window.get()), QColor(230, 200, 0));
    plat::Button* back = navs[0]->navigationBar()->backButton();
    ASSERT_NE(back, nullptr);
    ASSERT_TRUE(testsupport::clickThroughWindow(back, back->rect().center()));
    EXPECT_EQ(middleOf(window.get()), colours[0]);
    auto* again = new RecordingController("again", &log);
    again->view()->setBackgroundColor(QColor(0, 200, 200));
    navs[0]->pushViewController(again, false);
    navs[0]->popViewControllerAnimated(false);
    EXPECT_EQ(middleOf(window.get()), colours[0]);

    // A presented stack over the tabs, dismissed, and presented again.
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        auto* modalRoot = new RecordingController("modal", &log);
        modalRoot->view()->setBackgroundColor(QColor(120, 0, 120));
        auto* modal = new NavigationController(modalRoot);
        tabs->presentViewController(modal, false);
        EXPECT_EQ(middleOf(window.get()), QColor(120, 0, 120));
        modal->dismissViewControllerAnimated(false);
        EXPECT_EQ(middleOf(window.get()), colours[0]);
        // Going to tab 2 and back shows that the dismissed stack takes no more clicks, and leaves
        // tab 0 selected for the next round.
        ASSERT_TRUE(testsupport::clickThroughWindow(bar, bar->rectForTab(2).center()));
        EXPECT_EQ(middleOf(window.get()), colours[2]);
        ASSERT_TRUE(testsupport::clickThroughWindow(bar, bar->rectForTab(0).center()));
        EXPECT_EQ(middleOf(window.get()), colours[0]);
    }
    window->grab().save(testsupport::screenshotFolder() + "/platform_containers_again.png");
}
