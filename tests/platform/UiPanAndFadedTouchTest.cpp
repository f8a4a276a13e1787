#include "platform/ui/Button.h"
#include "platform/ui/PanGestureRecognizer.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/SectionIndexBar.h"
#include "platform/ui/View.h"
#include "platform/ui/ViewAnimation.h"
#include "platform/ui/Window.h"
#include "tests/support/AnimationClock.h"
#include "tests/support/AppTest.h"
#include "tests/support/Waits.h"
#include "tests/support/WindowClicks.h"

#include <QApplication>
#include <QSlider>
#include <QStyle>
#include <QStyleOptionSlider>

#include <memory>

using Pan = plat::PanGestureRecognizer;

namespace {

class TouchTargetsTest : public testsupport::AppTest {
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

TEST_F(TouchTargetsTest, AViewFadedOutOrHiddenLetsTouchesThroughToWhatLiesBelow)
{
    // A title bar with a button laid over a view that takes taps.
    auto* below = new plat::View(QRect(0, 0, 320, 200), window.get());
    auto* bar = new plat::View(QRect(0, 20, 320, 44), window.get());
    auto* button = new plat::Button(QRect(20, 4, 36, 36), bar);
    QStringList hits;
    below->addTapHandler([&] { hits << "below"; });
    button->addTarget([&] { hits << "button"; });

    const struct {
        const char* what;
        qreal alpha;
        bool hidden;
        bool interaction;
        const char* reached;
    } cases[] = {
        {"shown", 1, false, true, "button"},
        {"half faded", 0.5, false, true, "button"},
        {"just visible", 0.01, false, true, "button"},
        {"nearly gone", 0.009, false, true, "below"},
        {"faded out", 0, false, true, "below"},
        {"back again", 1, false, true, "button"},
        {"hidden", 1, true, true, "below"},
        {"without interaction", 1, false, false, "below"},
    };
    for (const auto& c : cases) {
        bar->setAlpha(c.alpha);
        bar->setHidden(c.hidden);
        bar->setUserInteractionEnabled(c.interaction);
        // Giving the faded bar its touches back does not make it a target.
        EXPECT_EQ(bar->isUserInteractionEnabled(), c.interaction) << c.what;
        // Through the display, as a finger on the screen...
        hits.clear();
        ASSERT_TRUE(testsupport::clickThroughWindow(window.get(), button->mapTo(window.get(), QPoint(18, 18))));
        EXPECT_EQ(hits, QStringList{c.reached}) << c.what;
        // ...and through the kit's own hit test.
        hits.clear();
        ASSERT_TRUE(plat::tapAt(window.get(), button->mapTo(window.get(), QPoint(18, 18))));
        EXPECT_EQ(hits, QStringList{c.reached}) << c.what << " (hit test)";
        EXPECT_EQ(button->tap(), QString(c.reached) == "button") << c.what;
        EXPECT_EQ(plat::isReachableByTouch(button), QString(c.reached) == "button") << c.what;
    }
}

namespace {

// A panel with a button and a scrolling list in it, and a pan on the panel.
class PanTest : public TouchTargetsTest {
protected:
    void SetUp() override
    {
        TouchTargetsTest::SetUp();
        panel = new plat::View(QRect(0, 200, 320, 368), window.get());
        button = new plat::Button(QRect(0, 0, 320, 44), panel);
        button->addTarget([this] { reports << "tap"; });
        list = new plat::ScrollView(QRect(0, 100, 320, 200), panel);
        list->setContentSize(QSize(320, 800));
        pan = new Pan(panel, [this](Pan* p) {
            const QPointF t = p->translationInView(window.get());
            reports << QStringLiteral("%1 %2,%3").arg(int(p->state())).arg(t.x()).arg(t.y());
            if (p->state() == Pan::State::Ended)
                velocity = p->velocityInView(window.get());
        });
    }
    static QString report(Pan::State state, int x, int y)
    {
        return QStringLiteral("%1 %2,%3").arg(int(state)).arg(x).arg(y);
    }

    plat::View* panel = nullptr;
    plat::Button* button = nullptr;
    plat::ScrollView* list = nullptr;
    Pan* pan = nullptr;
    QStringList reports;
    QPointF velocity;
};

} // namespace

TEST_F(PanTest, AFingerDraggedOnTheViewOrItsButtonPansAndIsNoTap)
{
    // Up by 100 in ten steps of 10 ms, starting on the button.
    ASSERT_TRUE(testsupport::dragThroughWindow(button, QPoint(160, 22), QPoint(0, -100), 10, 10));
    ASSERT_EQ(reports.size(), 11) << reports.join(" | ").toStdString();
    EXPECT_EQ(reports.first(), report(Pan::State::Began, 0, -10));
    EXPECT_EQ(reports.at(5), report(Pan::State::Changed, 0, -60));
    EXPECT_EQ(reports.last(), report(Pan::State::Ended, 0, -100));
    EXPECT_NEAR(velocity.y(), -1000, 50) << "100 points in 100 ms";
    EXPECT_NEAR(velocity.x(), 0, 1);
    EXPECT_EQ(pan->state(), Pan::State::Possible);
    EXPECT_FALSE(button->isHighlighted());

    // A tap stays a tap; so does a finger that moves less than the distance.
    reports.clear();
    ASSERT_TRUE(testsupport::clickThroughWindow(button, QPoint(160, 22)));
    ASSERT_TRUE(testsupport::dragThroughWindow(button, QPoint(160, 22), QPoint(6, 6), 3));
    EXPECT_EQ(reports, (QStringList{"tap", "tap"}));

    // The list inside scrolls by itself.
    reports.clear();
    ASSERT_TRUE(testsupport::dragThroughWindow(list, QPoint(160, 150), QPoint(0, -100), 10, 10));
    EXPECT_TRUE(reports.isEmpty()) << reports.join(" | ").toStdString();
}

// What keeps its drags from a scroll view keeps them from a pan too: a
// slider's held handle and an index strip. A drag from a slider's groove
// pans.
TEST_F(PanTest, AWidgetThatFollowsTheFingerKeepsItsDragFromThePan)
{
    auto* slider = new QSlider(Qt::Horizontal, panel);
    slider->setRange(0, 100);
    slider->setGeometry(20, 50, 280, 30);
    slider->show();
    auto* strip = new plat::SectionIndexBar(panel);
    strip->setTitles({"A", "B", "C", "D", "E", "F"});
    strip->setFrame(QRect(296, 100, 24, 200));
    QStringList chosen;
    strip->setOnChoose([&](int index) { chosen << strip->titles().at(index); });
    QApplication::processEvents();

    QStyleOptionSlider option;
    option.initFrom(slider);
    option.orientation = Qt::Horizontal;
    option.maximum = 100;
    const QRect handle = slider->style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderHandle, slider);
    ASSERT_TRUE(testsupport::dragThroughWindow(slider, handle.center(), QPoint(150, 4), 10, 20));
    EXPECT_GT(slider->value(), 40);
    // The titles stand centred in the strip's height: A from 55 to 70.
    ASSERT_TRUE(testsupport::dragThroughWindow(strip, QPoint(12, 62), QPoint(0, 75), 10, 20));
    EXPECT_EQ(chosen, (QStringList{"A", "B", "C", "D", "E", "F"}));
    EXPECT_TRUE(reports.isEmpty()) << reports.join(" | ").toStdString();

    slider->setValue(0);
    ASSERT_TRUE(testsupport::dragThroughWindow(slider, QPoint(260, 15), QPoint(0, 40), 4, 20));
    EXPECT_EQ(reports.last(), report(Pan::State::Ended, 0, 40));
}

TEST_F(PanTest, SettingTheTranslationBackReportsOnlyTheNewDistance)
{
    QList<qreal> steps;
    delete pan;
    pan = new Pan(panel, [&](Pan* p) {
        steps << p->translationInView(panel).y();
        p->setTranslation(QPointF(), panel);
    });
    ASSERT_TRUE(testsupport::dragThroughWindow(panel, QPoint(160, 60), QPoint(0, 80), 4, 20));
    EXPECT_EQ(steps, (QList<qreal>{20, 20, 20, 20, 0}));
}

TEST_F(TouchTargetsTest, AViewSlidesToItsNewFrameAndThenCompletes)
{
    // The slide's time is the test's: a machine that stalls makes it jump
    // no further.
    testsupport::AnimationClock clock;
    auto* view = new plat::View(QRect(0, 500, 320, 100), window.get());
    bool done = false;
    plat::animateFrame(view, QRect(0, 100, 320, 100), 200, plat::AnimationCurve::EaseOut, [&] { done = true; });
    EXPECT_TRUE(plat::isAnimating(view));
    EXPECT_EQ(view->frame().y(), 500) << "no jump";
    ASSERT_TRUE(testsupport::drainMainQueue()); // the slide is under way
    QList<int> seen;
    for (int step = 0; step < 4; ++step) {
        clock.advance(50);
        seen << view->frame().y();
    }
    EXPECT_TRUE(done);
    EXPECT_EQ(view->frame(), QRect(0, 100, 320, 100));
    EXPECT_TRUE(std::is_sorted(seen.rbegin(), seen.rend()) && seen.first() < 500 && seen.at(2) > 100)
        << "passes the places between, upwards: " << testing::PrintToString(seen);
    EXPECT_LT(seen.at(1) - seen.at(2), seen.first() - seen.at(1)) << "easing out";

    // A second slide takes over from the first, which never completes.
    int completions = 0;
    plat::animateFrame(view, QRect(0, 400, 320, 100), 200, plat::AnimationCurve::Linear, [&] { ++completions; });
    plat::animateFrame(view, QRect(0, 300, 320, 100), 0, plat::AnimationCurve::Linear, [&] { completions += 10; });
    EXPECT_EQ(view->frame().y(), 300);
    EXPECT_EQ(completions, 10);
    EXPECT_FALSE(plat::isAnimating(view));
}
