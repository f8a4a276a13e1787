/*
 * Drives a navigation controller through pushes and left-edge swipes, checking both the swipe's
 * answer and the stack it leaves behind.
 */
#include "platform/ui/NavigationController.h"
#include "platform/ui/Window.h"
#include "tests/support/AppTest.h"

class PopGestureTest : public testsupport::AppTest {};

TEST_F(PopGestureTest, ASwipeFromTheLeftEdgePopsTheTopScreenUnlessTurnedOff)
{
    auto* root = new plat::ViewController();
    auto* nav = new plat::NavigationController(root);
    plat::Window window;
    window.setRootViewController(nav);
    window.makeKeyAndVisible();

    EXPECT_FALSE(nav->swipeFromLeftEdge()); // nothing to go back to
    auto* second = new plat::ViewController();
    nav->pushViewController(second, false);
    // Hiding the bar shows that the swipe does not depend on it.
    nav->setNavigationBarHidden(true);
    EXPECT_TRUE(nav->swipeFromLeftEdge());
    EXPECT_EQ(nav->topViewController(), root);

    nav->pushViewController(new plat::ViewController(), false);
    nav->setInteractivePopGestureEnabled(false);
    EXPECT_FALSE(nav->swipeFromLeftEdge());
    // The refused swipe leaves both the root and the pushed screen in place.
    EXPECT_EQ(nav->viewControllers().size(), 2);
}
