/*
 * Checks which view a touch reaches, how presses split into taps and long presses, where the edit
 * menu appears and how it runs an item, and whether pictures stay sharp at double scale. Touches
 * are simulated with tapAt and pressAt, and the handlers note their calls in local variables. The
 * picture test compares pixels with a reference instead.
 */
#include "platform/ui/Image.h"
#include "platform/ui/Label.h"
#include "platform/ui/MenuController.h"
#include "platform/ui/Snapshot.h"
#include "platform/ui/View.h"
#include "platform/ui/Window.h"
#include "tests/support/AppTest.h"

#include <QPainter>
#include <QSvgRenderer>

#include <memory>

namespace {

// A view whose right half lets touches through.
class HalfView : public plat::View {
public:
    using plat::View::View;
    // At a width of 320 the limit is 160: x 50 is inside, 250 is not, and neither is 160 itself.
    bool pointInside(const QPoint& point) const override { return point.x() < width() / 2; }
};

class TouchAndMenuTest : public testsupport::AppTest {
protected:
    void SetUp() override
    {
        AppTest::SetUp();
        window = std::make_unique<plat::Window>();
        window->makeKeyAndVisible();
    }
    std::unique_ptr<plat::Window> window;
};

} // namespace

TEST_F(TouchAndMenuTest, ATapAtAPointReachesTheViewThereOrWhatLiesBelow)
{
    auto* below = new plat::View(QRect(0, 100, 320, 100), window.get());
    // Covers its parent completely, so only pointInside decides who gets the tap; each of the two
    // taps runs one handler, not both.
    auto* half = new HalfView(QRect(0, 0, 320, 100), below);
    QStringList taps;
    below->addTapHandler([&] { taps << "below"; });
    half->addTapHandler([&] { taps << "half"; });
    EXPECT_TRUE(plat::tapAt(below, QPoint(50, 50)));
    EXPECT_TRUE(plat::tapAt(below, QPoint(250, 50)));
    EXPECT_EQ(taps, (QStringList{"half", "below"}));
    EXPECT_FALSE(plat::tapAt(window.get(), QPoint(-5, -5)));
}

TEST_F(TouchAndMenuTest, ALongPressFiresOnceHeldLongEnoughAndIsNoTap)
{
    auto* view = new plat::View(QRect(0, 100, 320, 100), window.get());
    QStringList events;
    view->addTapHandler([&] { events << "tap"; });
    view->setLongPressHandler([&](const QPoint& at) { events << QStringLiteral("long %1,%2").arg(at.x()).arg(at.y()); },
                              300);
    // Against a limit of 300, a hold of 50 ends as a tap and one of 450 as a long press, which
    // reports the point in the view's own coordinates and adds no tap.
    ASSERT_TRUE(plat::pressAt(view, QPoint(20, 30), 50));
    ASSERT_TRUE(plat::pressAt(view, QPoint(20, 30), 450));
    EXPECT_EQ(events, (QStringList{"tap", "long 20,30"}));

    // A label takes touches once it has a long press.
    auto* label = new plat::Label(QRect(0, 300, 320, 40), window.get());
    label->setUserInteractionEnabled(true);
    bool held = false;
    label->setLongPressHandler([&](const QPoint&) { held = true; }, 100);
    ASSERT_TRUE(plat::pressAt(label, QPoint(10, 10), 250));
    EXPECT_TRUE(held);
}

TEST_F(TouchAndMenuTest, TheEditMenuShowsItsItemsAboveTheSpotAndRunsTheChosenOne)
{
    auto* view = new plat::View(QRect(0, 200, 320, 100), window.get());
    plat::MenuController& menu = plat::MenuController::sharedMenuController();
    QStringList chosen;
    menu.setMenuItems({{"复制", [&] { chosen << "复制"; }}, {"收藏", [&] { chosen << "收藏"; }}});
    // An empty rectangle marks a single spot in the view's coordinates. With the view's top at
    // 200, its y of 10 is 210 in the window, the line the bar must end above.
    menu.setTargetRect(QRect(160, 10, 0, 0), view);
    // While hidden, the menu accepts no choice; the list checked at the end shows that nothing was
    // run here.
    EXPECT_FALSE(menu.tapMenuItem(0));
    menu.setMenuVisible(true);
    ASSERT_TRUE(menu.isMenuVisible());
    const QRect bar = menu.menuView()->frame();
    EXPECT_LT(bar.bottom(), 210);
    EXPECT_NEAR(bar.center().x(), 160, 2);
    ASSERT_TRUE(menu.tapMenuItem(1));
    EXPECT_EQ(chosen, QStringList{"收藏"});
    EXPECT_FALSE(menu.isMenuVisible());
}

TEST_F(TouchAndMenuTest, PicturesAtTwiceTheScaleAreDrawnSharp)
{
    // A drawing drawn through drawNamed at 2x equals one rendered at its
    // full pixel size, where a blown-up picture would be blurred.
    auto* view = new plat::View(QRect(0, 0, 40, 40), window.get());
    view->setBackgroundColor(Qt::white);
    const QImage twice = plat::snapshot(view, 2);
    ASSERT_EQ(twice.size(), QSize(80, 80));
    EXPECT_EQ(twice.devicePixelRatio(), 2.0);

    // With a ratio of 2 the 80 by 80 pixels measure 40 by 40 for the painter, so the same target
    // rectangle fills this image and the small one.
    QImage drawn(80, 80, QImage::Format_ARGB32_Premultiplied);
    drawn.setDevicePixelRatio(2);
    drawn.fill(Qt::white);
    QPainter painter(&drawn);
    ASSERT_TRUE(plat::Image::drawNamed(painter, "star", QRectF(0, 0, 40, 40)));
    EXPECT_FALSE(plat::Image::drawNamed(painter, "no such picture", QRectF(0, 0, 40, 40)));
    painter.end();
    QImage small(40, 40, QImage::Format_ARGB32_Premultiplied);
    small.fill(Qt::white);
    QPainter smallPainter(&small);
    plat::Image::drawNamed(smallPainter, "star", QRectF(0, 0, 40, 40));
    smallPainter.end();
    const QImage blown = small.scaled(80, 80, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    QImage reference(80, 80, QImage::Format_ARGB32_Premultiplied);
    reference.fill(Qt::white);
    QPainter referencePainter(&reference);
    QSvgRenderer(QStringLiteral(":/bundle/images/star.svg")).render(&referencePainter, QRectF(0, 0, 80, 80));
    referencePainter.end();
    auto difference = [&](const QImage& image) {
        long sum = 0;
        for (int y = 0; y < 80; ++y)
            for (int x = 0; x < 80; ++x)
                sum += std::abs(qGray(image.pixel(x, y)) - qGray(reference.pixel(x, y)));
        return sum;
    };
    // Allows less than 1600 in total, a quarter of a gray level per pixel on average. The second
    // check shows that the measure can tell sharp from blurred: the enlarged picture must be over
    // four times as far off.
    EXPECT_LT(difference(drawn), 80 * 80 / 4);
    EXPECT_GT(difference(blown), 4 * difference(drawn));
}
