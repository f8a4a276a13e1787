// A press that moves past the touch slop is a drag of the innermost scroll
// view that can scroll that way, whatever it went down on; a press that
// stays put is a tap. Everything here is driven by mouse events sent
// through the window.
#include "platform/ui/Button.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/SectionIndexBar.h"
#include "platform/ui/TextField.h"
#include "platform/ui/TextView.h"
#include "platform/ui/Touches.h"
#include "platform/ui/View.h"
#include "platform/ui/Window.h"
#include "tests/support/AppTest.h"
#include "tests/support/WindowClicks.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPushButton>
#include <QSlider>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QtTest/QTest>

#include <functional>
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

TEST(TouchSlopTest, AMoveIsPastTheSlopFromTenPointsOnAsFarAsItGoes)
{
    const struct {
        QPoint moved;
        bool beyond;
    } cases[] = {
        {{0, 0}, false},  {{6, 5}, false},    {{0, -9}, false},           {{10, 0}, true},
        {{-7, -8}, true}, {{46341, 0}, true}, {{-100000, -100000}, true}, {{100000, -100000}, true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(plat::isBeyondTouchSlop(c.moved), c.beyond) << c.moved.x() << "," << c.moved.y();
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

// The app moving the content under a finger (a list going to its newest
// row, a pager turned by code) is where the drag goes on from: the next
// move moves it by that move alone, and the release settles from there. A
// change of the content's size that leaves the offset is no such move.
TEST_F(DragTest, AnOffsetTheAppSetsDuringADragIsWhereTheDragGoesOnFrom)
{
    auto* list = new plat::ScrollView(QRect(0, 320, 320, 200), window.get());
    list->setContentSize(QSize(320, 2000));
    list->show();
    struct Case {
        const char* name;
        plat::ScrollView* view;
        QPoint start;
        QPoint firstMove;
        // What the app does while the finger is down (none: a plain drag).
        std::function<void()> app;
        QPoint nextMove;
        QPoint held;    // after the next move
        QPoint settled; // after the release
    };
    const QList<Case> cases{
        {"plain drag", list, {0, 1000}, {0, 150}, nullptr, {0, 30}, {0, 820}, {0, 820}},
        {"list moved",
         list,
         {0, 1000},
         {0, 150},
         [&] { list->setContentOffset(QPoint(0, 1800)); },
         {0, 30},
         {0, 1770},
         {0, 1770}},
        {"list grew",
         list,
         {0, 1000},
         {0, 150},
         [&] { list->setContentSize(QSize(320, 3000)); },
         {0, 30},
         {0, 820},
         {0, 820}},
        {"pager turned",
         pager,
         {0, 0},
         {-100, 0},
         [&] { pager->setContentOffset(QPoint(640, 0)); },
         {-20, 0},
         {660, 0},
         {640, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        list->setContentSize(QSize(320, 2000));
        c.view->setContentOffset(c.start);
        // Slow moves: the release throws nothing on.
        testsupport::WindowDrag finger(c.view, QPoint(40, 150));
        ASSERT_TRUE(finger.isDown());
        finger.moveBy(c.firstMove, 8, 200);
        ASSERT_TRUE(c.view->isDragging());
        EXPECT_EQ(c.view->contentOffset(), c.start - c.firstMove);
        if (c.app)
            c.app();
        finger.moveBy(c.nextMove, 4, 200);
        EXPECT_EQ(c.view->contentOffset(), c.held);
        finger.release();
        EXPECT_FALSE(c.view->isDragging());
        EXPECT_EQ(c.view->contentOffset(), c.settled);
    }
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

namespace {

// Where a slider's handle is drawn, in the slider's coordinates.
QRect handleOf(QSlider* slider)
{
    QStyleOptionSlider option;
    option.initFrom(slider);
    option.orientation = slider->orientation();
    option.minimum = slider->minimum();
    option.maximum = slider->maximum();
    option.sliderPosition = slider->sliderPosition();
    option.sliderValue = slider->value();
    option.upsideDown = (slider->orientation() == Qt::Horizontal)
                            ? (slider->invertedAppearance() != (slider->layoutDirection() == Qt::RightToLeft))
                            : !slider->invertedAppearance();
    option.subControls = QStyle::SC_SliderHandle;
    return slider->style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderHandle, slider);
}

QSlider* makeSlider(Qt::Orientation orientation, const QRect& frame, QWidget* parent)
{
    auto* slider = new QSlider(orientation, parent);
    slider->setRange(0, 100);
    // Both start at the top or left end.
    slider->setInvertedAppearance(orientation == Qt::Vertical);
    slider->setGeometry(frame);
    slider->show();
    return slider;
}

// Records the selections of a text view and the links tapped in it.
class LinkRecorder : public plat::TextViewDelegate {
public:
    QStringList opened;
    bool shouldInteractWithURL(plat::TextView*, const QUrl& url, const plat::Range&) override
    {
        opened << url.toString();
        return false;
    }
};

// A widget of its own that takes presses and writes down how each touch
// ended.
class TouchLog : public QWidget {
public:
    using QWidget::QWidget;
    QStringList ends;

protected:
    bool event(QEvent* event) override
    {
        if (event->type() == plat::TouchCancelEvent::eventType()) {
            ends << "cancelled";
            event->accept();
            return true;
        }
        return QWidget::event(event);
    }
    void mousePressEvent(QMouseEvent* event) override { event->accept(); }
    void mouseReleaseEvent(QMouseEvent* event) override
    {
        ends << QStringLiteral("released at %1,%2").arg(event->position().x()).arg(event->position().y());
    }
};

// A vertical list holding widgets that follow the finger themselves: the
// two sliders, a section index strip, a text view, and a row that takes
// taps. Twins of the sliders stand outside the list, for the values the
// same drags give where no scroll view could take them, in a window of
// their own.
class KeptDragTest : public testsupport::AppTest {
protected:
    void SetUp() override
    {
        AppTest::SetUp();
        window = std::make_unique<plat::Window>();
        window->makeKeyAndVisible();
        list = new plat::ScrollView(QRect(0, 0, 320, 480), window.get());
        list->setContentSize(QSize(320, 1600));
        upright = makeSlider(Qt::Vertical, QRect(20, 20, 30, 220), list);
        across = makeSlider(Qt::Horizontal, QRect(70, 20, 200, 30), list);
        strip = new plat::SectionIndexBar(list);
        strip->setTitles({"A", "B", "C", "D", "E", "F", "G", "H"});
        strip->setFrame(QRect(290, 60, 24, 200));
        strip->setOnChoose([this](int index) { chosen << strip->titles().at(index); });
        text = new plat::TextView(QRect(60, 260, 220, 110), list);
        text->setEditable(false);
        text->setText(QStringLiteral("Line one of a text to select.\nLine two of the same text.\nLine three."));
        row = new plat::View(QRect(0, 380, 320, 60), list);
        row->addTapHandler([this] { chosen << "row"; });
        twins = std::make_unique<QWidget>();
        twins->setGeometry(400, 0, 320, 300);
        uprightTwin = makeSlider(Qt::Vertical, QRect(20, 20, 30, 220), twins.get());
        acrossTwin = makeSlider(Qt::Horizontal, QRect(70, 20, 200, 30), twins.get());
        twins->show();
    }

    std::unique_ptr<plat::Window> window;
    std::unique_ptr<QWidget> twins;
    plat::ScrollView* list = nullptr;
    QSlider* upright = nullptr;
    QSlider* across = nullptr;
    QSlider* uprightTwin = nullptr;
    QSlider* acrossTwin = nullptr;
    plat::SectionIndexBar* strip = nullptr;
    plat::TextView* text = nullptr;
    plat::View* row = nullptr;
    QStringList chosen;
};

// The finger's way: segments of (offset, steps), 50 ms a step.
using Way = QList<QPair<QPoint, int>>;

// Held still for `holdMs` first; with a holdMs of -1 the press is the
// second of a double click.
void drag(QWidget* from, const QPoint& at, const Way& way, int holdMs = 0)
{
    testsupport::WindowDrag finger(from, at, holdMs < 0);
    ASSERT_TRUE(finger.isDown());
    if (holdMs > 0)
        testsupport::spinFor(holdMs);
    for (const auto& [by, steps] : way)
        finger.moveBy(by, steps, 50);
}

} // namespace

// A slider's handle, the index strip, and a text view that began selecting
// keep the finger; a plain drag elsewhere still scrolls the list and a
// press that stays put is still a tap.
TEST_F(KeptDragTest, AWidgetThatFollowsTheFingerKeepsItsDragFromTheList)
{
    // A slider's drag gives inside the list what it gives outside.
    struct SliderCase {
        const char* what;
        QSlider* slider;
        QSlider* twin;
        Way way;
    };
    const SliderCase sliders[] = {
        {"a vertical slider's handle dragged down", upright, uprightTwin, {{{0, 130}, 13}}},
        {"a horizontal slider's handle dragged sideways", across, acrossTwin, {{{120, 0}, 12}}},
        {"a horizontal slider's handle started slightly downward", across, acrossTwin, {{{3, 12}, 2}, {{120, 0}, 12}}},
    };
    for (const SliderCase& c : sliders) {
        SCOPED_TRACE(c.what);
        list->setContentOffset(QPoint(0, 0));
        c.slider->setValue(0);
        c.twin->setValue(0);
        drag(c.twin, handleOf(c.twin).center(), c.way);
        drag(c.slider, handleOf(c.slider).center(), c.way);
        EXPECT_GT(c.twin->value(), 40);
        EXPECT_EQ(c.slider->value(), c.twin->value());
        EXPECT_EQ(list->contentOffset(), QPoint(0, 0));
        EXPECT_FALSE(c.slider->isSliderDown());
    }

    struct Case {
        const char* what;
        QWidget* from;
        QPoint at;
        Way way;
        int holdMs;
        QPoint listOffset;
        QStringList chosen;
        bool selects;
    };
    const Case cases[] = {
        {"the index strip slid down its letters",
         strip,
         {12, 47},
         {{{0, 75}, 10}},
         0,
         {0, 0},
         {"A", "B", "C", "D", "E", "F"},
         false},
        {"the text held still, then dragged", text, {20, 12}, {{{0, 40}, 8}}, 700, {0, 0}, {}, true},
        {"the text double-clicked, then dragged", text, {20, 12}, {{{0, 40}, 8}}, -1, {0, 0}, {}, true},
        {"up the text without holding", text, {20, 12}, {{{0, -100}, 10}}, 0, {0, 100}, {}, false},
        {"up a slider's groove", upright, {15, 200}, {{{0, -100}, 10}}, 0, {0, 100}, {}, false},
        {"up a row", row, {30, 20}, {{{0, -100}, 10}}, 0, {0, 100}, {}, false},
        {"a row, within the slop", row, {30, 20}, {{{5, 4}, 3}}, 0, {0, 0}, {"row"}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        list->setContentOffset(QPoint(0, 0));
        text->setSelectedRange(plat::Range{0, 0});
        chosen.clear();
        drag(c.from, c.at, c.way, c.holdMs);
        EXPECT_EQ(list->contentOffset(), c.listOffset);
        EXPECT_EQ(chosen, c.chosen);
        EXPECT_EQ(text->selectedRange().length > 0, c.selects) << text->selectedRange().length;
    }
}

// A touch the list takes over is cancelled for what had its press, in a
// way it can tell from a lift: no release comes, a link under the finger is
// not opened, a text keeps its cursor, and a button of Qt's own is not
// clicked. The same presses lifted where they went down are taps.
TEST_F(KeptDragTest, ATouchTheListTakesIsCancelledNotReleased)
{
    LinkRecorder links;
    text->setDelegate(&links);
    text->setText(QStringLiteral("Link at the start of a text.\nMore text.\nAnd more."));
    text->addLink(plat::Range{0, 4}, QUrl(QStringLiteral("https://example.com/a")));
    auto* log = new TouchLog(list);
    log->setGeometry(60, 60, 200, 60);
    log->show();
    auto* qtButton = new QPushButton(QStringLiteral("Qt"), list);
    qtButton->setGeometry(60, 130, 200, 40);
    qtButton->show();
    int clicks = 0;
    QObject::connect(qtButton, &QPushButton::clicked, [&clicks] { ++clicks; });
    auto* field = new plat::TextField(QRect(60, 180, 200, 40), list);
    field->setText(QStringLiteral("hello world"));
    field->setCursorPosition(2);
    QApplication::processEvents();

    struct Case {
        const char* what;
        QWidget* from;
        QPoint at;
    };
    const Case cases[] = {
        {"on the link", text, {8, 12}},
        {"on a widget that knows cancels", log, {100, 30}},
        {"on a button of Qt's own", qtButton, {100, 20}},
        {"on a text field, away from its cursor", field, {150, 20}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        list->setContentOffset(QPoint(0, 0));
        ASSERT_TRUE(testsupport::dragThroughWindow(c.from, c.at, QPoint(0, -100), 10, 50));
        EXPECT_EQ(list->contentOffset(), QPoint(0, 100));
    }
    EXPECT_EQ(links.opened, QStringList());
    EXPECT_EQ(text->selectedRange().length, 0);
    EXPECT_EQ(log->ends, QStringList{"cancelled"});
    EXPECT_EQ(clicks, 0);
    EXPECT_FALSE(qtButton->isDown());
    EXPECT_EQ(field->selectedRange(), (plat::Range{2, 0}));

    // Taps.
    list->setContentOffset(QPoint(0, 0));
    ASSERT_TRUE(testsupport::clickThroughWindow(text, QPoint(8, 12)));
    ASSERT_TRUE(testsupport::clickThroughWindow(log, QPoint(100, 30)));
    ASSERT_TRUE(testsupport::clickThroughWindow(qtButton, QPoint(100, 20)));
    EXPECT_EQ(links.opened, QStringList{"https://example.com/a"});
    EXPECT_EQ(log->ends, (QStringList{"cancelled", "released at 100,30"}));
    EXPECT_EQ(clicks, 1);
}
