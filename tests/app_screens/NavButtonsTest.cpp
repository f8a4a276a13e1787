/*
 * Checks that a navigation bar button shown outside its container's bounds can still be pressed
 * there. The first test covers the container's widened touch area alone; the second builds the
 * right and back items through ViewUtil, places them in a real window and presses the shifted
 * button near its edge.
 */
#include "app/screens/NavButtonContainer.h"
#include "app/screens/ViewUtil.h"
#include "tests/support/AppTest.h"

#include "platform/ui/BarButtonItem.h"
#include "platform/ui/Button.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationBar.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Window.h"

#include <QCoreApplication>
#include <QMouseEvent>

TEST(NavButtonContainerTest, TheTouchAreaReachesTheMarginsBeyondTheBounds)
{
    NavButtonContainer container(QRect(0, 0, 50, 30));
    EXPECT_EQ(container.leftMargin(), 0);
    EXPECT_EQ(container.rightMargin(), 0);
    container.setLeftMargin(5);
    container.setRightMargin(15);
    struct Case {
        QPointF point;
        bool inside;
    };
    // With a width of 50 the area runs from x = -5 to 50 + 15 = 65, the left edge included. The
    // margins widen it only sideways, so y = 30.5 is outside a height of 30.
    for (const Case& c : {Case{{-5, 10}, true}, Case{{-5.5, 10}, false}, Case{{64.9, 29}, true},
                          Case{{65.5, 10}, false}, Case{{20, 30.5}, false}}) {
        EXPECT_EQ(container.pointInside(c.point), c.inside) << c.point.x() << "," << c.point.y();
    }
}

class NavButtonsTest : public testsupport::AppTest {};

TEST_F(NavButtonsTest, TheRightButtonShowsFifteenFurtherRightAndItsRightmostPartStillPressesIt)
{
    int pressed = 0;
    plat::BarButtonItem* item = ViewUtil::rightBarButtonItemWithTitle(
        QStringLiteral("发送"), [&] { ++pressed; }, QRect(0, 0, 50, 30));
    auto* container = qobject_cast<NavButtonContainer*>(item->customView());
    ASSERT_NE(container, nullptr);
    EXPECT_EQ(container->rightMargin(), 15);
    // A bounds origin of -15 draws the content 15 further right: 0 - (-15) = 15.
    EXPECT_EQ(container->boundsOrigin(), QPoint(-15, 0));
    auto* button = container->findChild<plat::Button*>();
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->currentTitle(), QStringLiteral("发送"));
    EXPECT_EQ(button->titleColorForState(plat::ControlStateNormal), QColor(255, 255, 255));
    EXPECT_FALSE(button->currentBackgroundImage().isNull());
    // Shown 15 to the right of the container's own place.
    EXPECT_EQ(button->mapTo(container, QPoint(0, 0)), QPoint(15, 0));

    auto* screen = new plat::ViewController();
    screen->navigationItem()->setRightBarButtonItem(item);
    screen->navigationItem()->setLeftBarButtonItem(ViewUtil::backButtonItemWithTarget([] {}));
    plat::Window window;
    window.setRootViewController(new plat::NavigationController(screen));
    window.makeKeyAndVisible();
    // A finger on the button's rightmost part.
    const QPoint rightmost(button->width() - 2, button->height() / 2);
    const QPointF global = button->mapToGlobal(QPointF(rightmost));
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(rightmost), global, Qt::LeftButton, Qt::LeftButton, {});
    QMouseEvent release(QEvent::MouseButtonRelease, QPointF(rightmost), global, Qt::LeftButton, Qt::NoButton, {});
    // Events sent directly to the button skip the search for the view under the finger, so the
    // hitTest check below is needed to show that a real touch would arrive here.
    QCoreApplication::sendEvent(button, &press);
    QCoreApplication::sendEvent(button, &release);
    EXPECT_EQ(pressed, 1);
    EXPECT_EQ(plat::hitTest(&window, button->mapTo(&window, rightmost)), button);

    // Unlike the right item, the back item has the button itself as its custom view, with no
    // container around it.
    auto* back = qobject_cast<plat::Button*>(screen->navigationItem()->leftBarButtonItem()->customView());
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->size(), QSize(30, 30));
    EXPECT_FALSE(back->currentImage().isNull());
}
