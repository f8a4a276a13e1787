#include "app/screens/BaseViewController.h"
#include "app/screens/PushOrDelete.h"
#include "app/screens/basenavigationViewController.h"
#include "tests/support/AppTest.h"

#include "platform/ui/Application.h"
#include "platform/ui/Button.h"
#include "platform/ui/Color.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationBar.h"
#include "platform/ui/Window.h"

#include <QCoreApplication>
#include <QPointer>

#include <memory>

class BaseScreensTest : public testsupport::AppTest {
protected:
    void show(plat::ViewController* root)
    {
        nav = new basenavigationViewController(root);
        window = std::make_unique<plat::Window>();
        window->setRootViewController(nav);
        window->makeKeyAndVisible();
    }

    std::unique_ptr<plat::Window> window;
    basenavigationViewController* nav = nullptr;
};

TEST_F(BaseScreensTest, ABaseScreenDrawsItsOwnBarWithTheTitleAndHidesThePlatformBarWhileShown)
{
    auto* plain = new plat::ViewController();
    show(plain);
    EXPECT_FALSE(nav->isNavigationBarHidden());
    EXPECT_EQ(nav->navigationBar()->titleColor(), plat::Color::white());
    EXPECT_EQ(nav->navigationBar()->barTintColor(), plat::Color::rgb(96, 205, 246));

    auto* page = new BaseViewController();
    page->setTitle(QStringLiteral("班级动态")); // before its view exists
    nav->pushViewController(page, false);
    EXPECT_TRUE(nav->isNavigationBarHidden());
    ASSERT_NE(page->titleLabel, nullptr);
    EXPECT_EQ(page->titleLabel->text(), QStringLiteral("班级动态"));
    page->setTitle(QStringLiteral("详情"));
    EXPECT_EQ(page->titleLabel->text(), QStringLiteral("详情"));
    EXPECT_EQ(page->title(), QStringLiteral("详情"));

    // The bar lies under the status bar on this system generation.
    EXPECT_EQ(page->navigationBG->frame(), QRect(0, 0, 320, 64));
    EXPECT_EQ(page->navigationBG->backgroundColor(), plat::Color::rgb(96, 205, 246));
    EXPECT_EQ(page->backBtn->frame(), QRect(0, 20, 51, 41));
    // Its arrow keeps its size and sits where the insets move it.
    EXPECT_TRUE(page->backBtn->imageView()->isVisibleTo(page->backBtn));
    EXPECT_EQ(page->backBtn->imageView()->frame(), QRect(20, 10, 21, 21));
    EXPECT_EQ(page->titleLabel->frame(), QRect(20, 25, 280, 34));
    EXPECT_EQ(page->titleLabel->parentWidget(), page->view());
    EXPECT_EQ(page->m_rightBtn, nullptr);
    EXPECT_EQ(page->supportedInterfaceOrientations(), 2);
    EXPECT_FALSE(page->shouldAutorotate());
    EXPECT_EQ(plat::Application::sharedApplication()->statusBarStyle(),
              plat::Application::StatusBarStyle::LightContent);

    // Base screen to base screen keeps the platform bar hidden.
    auto* second = new BaseViewController();
    nav->pushViewController(second, false);
    EXPECT_TRUE(nav->isNavigationBarHidden());

    // Its back button pops; a swipe from the left edge pops too; back on a
    // screen with the platform's bar, that bar shows again.
    ASSERT_TRUE(second->backBtn->tap());
    EXPECT_EQ(nav->topViewController(), page);
    EXPECT_TRUE(nav->isNavigationBarHidden());
    ASSERT_TRUE(nav->swipeFromLeftEdge());
    EXPECT_EQ(nav->topViewController(), plain);
    EXPECT_FALSE(nav->isNavigationBarHidden());

    // The first page of a presented stack closes the stack.
    auto* presented = new BaseViewController();
    plain->presentViewController(new plat::NavigationController(presented), false);
    ASSERT_NE(plain->presentedViewController(), nullptr);
    ASSERT_TRUE(presented->backBtn->tap());
    QCoreApplication::processEvents();
    EXPECT_EQ(plain->presentedViewController(), nullptr);
    EXPECT_EQ(nav->topViewController(), plain);
}

TEST_F(BaseScreensTest, AScreenIsPushedOntoTheStackOrDeletedWhenThereIsNone)
{
    auto* root = new plat::ViewController();
    show(root);
    auto* next = new plat::ViewController();
    EXPECT_TRUE(pushOrDelete(root, next, false));
    EXPECT_EQ(nav->topViewController(), next);

    // A screen shown alone has no stack: what it made for one goes away.
    plat::ViewController alone;
    QPointer<plat::ViewController> orphan = new plat::ViewController();
    EXPECT_FALSE(pushOrDelete(&alone, orphan, false));
    EXPECT_NE(orphan, nullptr) << "still there for the rest of the caller's event";
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(orphan, nullptr);
    EXPECT_FALSE(pushOrDelete(root, nullptr));
    EXPECT_EQ(nav->topViewController(), next);
}
