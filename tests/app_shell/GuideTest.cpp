/*
 * Shows the guide over an empty controller and checks when it is due, how its pages turn and what
 * closes it. present puts the guide up, and each test then moves the scroll view, by calls or by
 * mouse events through the window, or presses the start button. Whether the guide is still up is
 * read from the controller below it, and whether it was seen from the show_guide value in the user
 * defaults, which must equal the bundle's version text.
 */
#include "app/shell/GuideViewController.h"
#include "tests/app_shell/Screenshots.h"
#include "tests/support/AppTest.h"
#include "tests/support/Waits.h"
#include "tests/support/WindowClicks.h"

#include "platform/foundation/Bundle.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/Button.h"
#include "platform/ui/PageControl.h"
#include "platform/ui/Snapshot.h"
#include "platform/ui/Window.h"

#include <QPointer>

#include <memory>

class GuideTest : public testsupport::AppTest {
protected:
    void present()
    {
        window = std::make_unique<plat::Window>();
        below = new plat::ViewController();
        window->setRootViewController(below);
        window->makeKeyAndVisible();
        guide = new GuideViewController();
        below->presentViewController(guide, false);
    }
    static QString version() { return plat::Bundle::infoValue("CFBundleVersion").toString(); }

    std::unique_ptr<plat::Window> window;
    plat::ViewController* below = nullptr;
    // A QPointer, since closing the guide may delete it; it then reads as null.
    QPointer<GuideViewController> guide;
};

TEST_F(GuideTest, TheGuideIsDueUnlessThisVersionsTextIsStored)
{
    ASSERT_FALSE(version().isEmpty());
    struct Case {
        QVariant stored;
        bool due;
    };
    // A null value stands for a guide never seen. The version stored as a number does not count as
    // seen; the same version as text does.
    for (const Case& c : {Case{QVariant(), true}, Case{QVariant(version().toDouble()), true},
                          Case{QVariant(QStringLiteral("0.9")), true}, Case{QVariant(version()), false}}) {
        plat::UserDefaults::standard().setObject(c.stored, "show_guide");
        EXPECT_EQ(GuideViewController::needShowYinDao(), c.due) << qPrintable(c.stored.toString());
    }
    EXPECT_EQ(GuideViewController::imageNamesForScreenHeight(568),
              (QStringList{"guide1-h568", "guide2-h568", "guide3-h568"}));
    EXPECT_EQ(GuideViewController::imageNamesForScreenHeight(480), (QStringList{"guide1", "guide2", "guide3"}));
}

TEST_F(GuideTest, SwipingPastTheLastPictureFadesTheGuideAndClosesItForThisVersion)
{
    present();
    plat::ScrollView* scroll = guide->scrollView();
    // Four pages for three pictures: the last page is empty, and reaching it closes the guide.
    EXPECT_EQ(scroll->contentSize(), QSize(4 * 320, 568));
    EXPECT_EQ(guide->pageControl()->numberOfPages(), 3);

    const QImage first = plat::snapshot(window.get());
    EXPECT_TRUE(first.save(screenshotFolder() + "/guide_page1.png"));

    scroll->drag(QPoint(-320, 0));
    EXPECT_EQ(guide->pageControl()->currentPage(), 1);
    scroll->drag(QPoint(-320, 0));
    EXPECT_EQ(guide->pageControl()->currentPage(), 2);
    EXPECT_TRUE(plat::snapshot(window.get()).save(screenshotFolder() + "/guide_page3.png"));

    // Part way onto the empty page and back: the fade stays where it got to.
    scroll->setContentOffset(QPoint(2 * 320 + 80, 0));
    // 80 of the 320 points onto the empty page is a quarter, so the alpha is 1 - 80 / 320 = 0.75.
    EXPECT_DOUBLE_EQ(guide->alphaView()->alpha(), 0.75);
    scroll->setContentOffset(QPoint(2 * 320, 0));
    EXPECT_DOUBLE_EQ(guide->alphaView()->alpha(), 0.75);
    // Coming back from part of the way stores nothing.
    EXPECT_TRUE(GuideViewController::needShowYinDao());

    // From 640 a full page leads to 960, the empty page.
    scroll->drag(QPoint(-320, 0));
    EXPECT_EQ(below->presentedViewController(), nullptr);
    EXPECT_FALSE(GuideViewController::needShowYinDao());
    // Written to storage at once: a fresh read of the file sees it.
    plat::UserDefaults stored(plat::UserDefaults::standard().path());
    EXPECT_EQ(stored.objectForKey("show_guide"), QVariant(version()));
}

TEST_F(GuideTest, TheGuidePicturesFillThePhoneScreenWithReadableText)
{
    present();
    // Scaled to 320 by 568 so that the points below fit whatever the snapshot's size.
    const QImage shot = plat::snapshot(window.get()).scaled(320, 568);
    // The picture covers the screen (no white left over) and its title text
    // is drawn in white on the coloured page.
    EXPECT_NE(QColor(shot.pixel(5, 5)), QColor(Qt::white));
    EXPECT_NE(QColor(shot.pixel(315, 560)), QColor(Qt::white));
    int whiteText = 0;
    for (int y = 360; y < 420; ++y)
        for (int x = 40; x < 280; ++x)
            if (qGray(shot.pixel(x, y)) > 245)
                ++whiteText;
    // The area holds 240 * 60 = 14400 points; above 245 of 255 counts as white, which lets in
    // slightly blended letter edges.
    EXPECT_GT(whiteText, 200);
    // The start button waits on the last page.
    guide->scrollView()->setContentOffset(QPoint(2 * 320, 0));
    ASSERT_TRUE(guide->startButton()->tap());
    EXPECT_EQ(below->presentedViewController(), nullptr);
    EXPECT_FALSE(GuideViewController::needShowYinDao());
}

TEST_F(GuideTest, TheMouseTurnsThePagesAndTheStartButtonTakesOnlyAStillPress)
{
    present();
    plat::ScrollView* scroll = guide->scrollView();
    // Two quick flicks to the last picture.
    for (int i = 0; i < 2; ++i)
        ASSERT_TRUE(testsupport::dragThroughWindow(scroll, QPoint(200, 300), QPoint(-60, 0), 3));
    // Each flick covers 60 of 320 points, under a fifth of a page, so its speed must turn the
    // page.
    EXPECT_EQ(guide->pageControl()->currentPage(), 2);

    // Dragged back slowly from the start button: the second picture again,
    // and the guide stays.
    plat::Button* start = guide->startButton();
    // The drag begins on the button, yet it must scroll the pages: the button loses its highlight
    // and does not close the guide.
    ASSERT_TRUE(testsupport::dragThroughWindow(start, start->rect().center(), QPoint(200, 0), 20, 50));
    EXPECT_EQ(scroll->contentOffset().x(), 320);
    EXPECT_EQ(guide->pageControl()->currentPage(), 1);
    EXPECT_FALSE(start->isHighlighted());
    EXPECT_EQ(below->presentedViewController(), guide);

    ASSERT_TRUE(testsupport::dragThroughWindow(scroll, QPoint(200, 300), QPoint(-60, 0), 3));
    EXPECT_EQ(guide->pageControl()->currentPage(), 2);
    EXPECT_TRUE(plat::snapshot(window.get()).save(screenshotFolder() + "/guide_page3_by_mouse.png"));
    // A hand moves a little while pressing: 5 points across and 3 up still count as a press.
    ASSERT_TRUE(testsupport::dragThroughWindow(start, start->rect().center(), QPoint(5, -3), 2, 50));
    EXPECT_TRUE(testsupport::waitUntil([&] { return below->presentedViewController() == nullptr; }));
    EXPECT_FALSE(GuideViewController::needShowYinDao());
}
