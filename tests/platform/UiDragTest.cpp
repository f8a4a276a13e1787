// A press that moves past the touch slop is a drag of the innermost scroll
// view that can scroll that way, whatever it went down on; a press that
// stays put is a tap. Everything here is driven by mouse events sent
// through the window.
#include "platform/ui/Button.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/View.h"
#include "platform/ui/Window.h"
#include "tests/support/AppTest.h"
#include "tests/support/WindowClicks.h"

#include <memory>

namespace {

// A pager of three pages, each taking taps, with a button on the first and
// a view on the second that takes long presses too.
class DragTest : public testsupport::AppTest {
protected:
    void SetUp() override
    {
        AppTest::SetUp();
        window = std::make_unique<plat::Window>();
        window->makeKeyAndVisible();
        pager = new plat::ScrollView(QRect(0, 100, 320, 200), window.get());
        pager->setPagingEnabled(true);
        pager->setContentSize(QSize(3 * 320, 200));
        for (int i = 0; i < 3; ++i) {
            auto* page = new plat::View(QRect(i * 320, 0, 320, 200), pager);
            page->addTapHandler([this, i] { events << QStringLiteral("tap %1").arg(i); });
            pages << page;
        }
        button = new plat::Button(QRect(100, 60, 120, 44), pages[0]);
        button->addTarget([this] { events << "button"; });
        held = new plat::View(QRect(100, 60, 120, 80), pages[1]);
        held->addTapHandler([this] { events << "held tap"; });
        held->setLongPressHandler([this](const QPoint&) { events << "long press"; }, 200);
    }

    std::unique_ptr<plat::Window> window;
    plat::ScrollView* pager = nullptr;
    QList<plat::View*> pages;
    plat::Button* button = nullptr;
    plat::View* held = nullptr;
    QStringList events;
};

} // namespace

TEST_F(DragTest, ADragOnTappableContentPagesAndATapIsAPressThatDidNotMove)
{
    struct Case {
        const char* what;
        bool onButton;
        QPoint by;
        int steps;
        int msPerStep; // -1: as fast as events come
        int page;
        QStringList events;
    };
    const Case cases[] = {
        {"slow, past half a page", false, {-200, 0}, 20, 50, 1, {}},
        {"slow, short of half a page", false, {-120, 0}, 12, 100, 0, {}},
        {"a quick flick", false, {-60, 0}, 3, -1, 1, {}},
        {"from the button, slow", true, {-200, 0}, 20, 50, 1, {}},
        {"from the button, a flick", true, {-60, 0}, 3, -1, 1, {}},
        {"within the slop", false, {6, 5}, 3, 50, 0, {"tap 0"}},
        {"within the slop on the button", true, {-6, 5}, 3, 50, 0, {"button"}},
        // The pager cannot scroll upwards and nothing behind it can: the
        // finger moved, so it is no tap, and nothing scrolls.
        {"across the pager's way", false, {0, -60}, 6, 50, 0, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        pager->setContentOffset(QPoint(0, 0));
        events.clear();
        QWidget* from = c.onButton ? static_cast<QWidget*>(button) : pages[0];
        const QPoint at = c.onButton ? button->rect().center() : QPoint(40, 100);
        ASSERT_TRUE(testsupport::dragThroughWindow(from, at, c.by, c.steps, c.msPerStep));
        EXPECT_EQ(pager->contentOffset(), QPoint(c.page * 320, 0));
        EXPECT_EQ(events, c.events);
        EXPECT_FALSE(button->isHighlighted());
        EXPECT_FALSE(pager->isDragging());
    }
}

TEST_F(DragTest, TheContentFollowsTheFingerAndAButtonLetGoOfIsNoLongerHighlighted)
{
    testsupport::WindowDrag drag(button, button->rect().center());
    ASSERT_TRUE(drag.isDown());
    EXPECT_TRUE(button->isHighlighted());
    drag.moveBy(QPoint(-4, 0), 2, 50);
    EXPECT_TRUE(button->isHighlighted()) << "within the slop the button keeps the touch";
    EXPECT_EQ(pager->contentOffset(), QPoint(0, 0));
    drag.moveBy(QPoint(-96, 0), 8, 50);
    EXPECT_FALSE(button->isHighlighted());
    EXPECT_TRUE(pager->isDragging());
    EXPECT_EQ(pager->contentOffset(), QPoint(100, 0)) << "from where the finger went down";
    // Back over the button and lifted there: still no press of it.
    drag.moveBy(QPoint(100, 0), 8, 50);
    EXPECT_EQ(pager->contentOffset(), QPoint(0, 0));
    drag.release();
    EXPECT_TRUE(events.isEmpty()) << events.join(", ").toStdString();
    EXPECT_FALSE(pager->isDragging());
}

TEST_F(DragTest, AFingerThatMovesIsNoLongPressAndOneHeldStillIs)
{
    pager->setContentOffset(QPoint(320, 0));
    {
        testsupport::WindowDrag drag(held, QPoint(60, 40));
        drag.moveBy(QPoint(-30, 0), 3, 50);
        testsupport::spinFor(400); // twice the long press's time, finger down
    }
    EXPECT_TRUE(events.isEmpty()) << events.join(", ").toStdString();
    EXPECT_EQ(pager->contentOffset(), QPoint(320, 0)) << "a short slow drag springs back";

    // The same finger held still first: a long press, which keeps the touch.
    {
        testsupport::WindowDrag drag(held, QPoint(60, 40));
        testsupport::spinFor(400);
        drag.moveBy(QPoint(-100, 0), 5, 50);
    }
    EXPECT_EQ(events, QStringList{"long press"});
    EXPECT_EQ(pager->contentOffset(), QPoint(320, 0));
}

TEST_F(DragTest, TheInnermostScrollViewThatCanScrollTheFingersWayTakesTheDrag)
{
    // The pager as the head of a vertical list of rows that take taps.
    auto* list = new plat::ScrollView(QRect(0, 0, 320, 480), window.get());
    list->setContentSize(QSize(320, 1200));
    list->addSubview(pager);
    pager->setFrame(QRect(0, 0, 320, 200));
    auto* row = new plat::View(QRect(0, 200, 320, 60), list);
    row->addTapHandler([this] { events << "row"; });

    struct Case {
        const char* what;
        QWidget* from;
        QPoint by;
        QPoint pagerOffset;
        QPoint listOffset;
    };
    const Case cases[] = {
        {"sideways on the pager", pages[0], {-200, 0}, {320, 0}, {0, 0}},
        {"up on the pager", pages[0], {0, -100}, {0, 0}, {0, 100}},
        {"up from the pager's button", button, {5, -100}, {0, 0}, {0, 100}},
        {"up on a row", row, {0, -100}, {0, 0}, {0, 100}},
        {"sideways on a row", row, {-100, 0}, {0, 0}, {0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        pager->setContentOffset(QPoint(0, 0));
        list->setContentOffset(QPoint(0, 0));
        events.clear();
        ASSERT_TRUE(testsupport::dragThroughWindow(c.from, QPoint(30, 20), c.by, 10, 100));
        EXPECT_EQ(pager->contentOffset(), c.pagerOffset);
        EXPECT_EQ(list->contentOffset(), c.listOffset);
        EXPECT_TRUE(events.isEmpty()) << events.join(", ").toStdString();
    }
    // Taps still reach both.
    events.clear();
    ASSERT_TRUE(testsupport::clickThroughWindow(row, QPoint(30, 20)));
    ASSERT_TRUE(testsupport::clickThroughWindow(button, QPoint(30, 20)));
    EXPECT_EQ(events, (QStringList{"row", "button"}));
}
