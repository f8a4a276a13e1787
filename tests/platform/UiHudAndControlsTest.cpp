/*
 * Taps, drags and HUD calls are made on live widgets here, and the callbacks and state that follow
 * are checked. The fixture shows a window with one white page, and each test hangs its controls on
 * that page, so covering, hiding and coordinates work as on a real screen. Targets, delegates and
 * handlers write to locals of the test, which turns the order of calls into a list that can be
 * compared. The HUD tests build on the same page, with the page as the view the HUDs belong to.
 */
#include "platform/ui/Button.h"
#include "platform/ui/Image.h"
#include "platform/ui/PageControl.h"
#include "platform/ui/ProgressHUD.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/SegmentedControl.h"
#include "platform/ui/Switch.h"
#include "platform/ui/Window.h"
#include "tests/support/AppTest.h"

#include <QPointer>

#include <memory>

using plat::ProgressHUD;

class ControlsTest : public testsupport::AppTest {
protected:
    void SetUp() override
    {
        AppTest::SetUp();
        window = std::make_unique<plat::Window>();
        page = new plat::View(window->rect(), window.get());
        page->setBackgroundColor(QColor(255, 255, 255));
        window->makeKeyAndVisible();
    }
    // The window is the page's parent and the page is the parent of what the tests create, so
    // widgets made with new are not deleted by hand.
    std::unique_ptr<plat::Window> window;
    plat::View* page = nullptr;
};

TEST_F(ControlsTest, ButtonsRunTheirTargetsUnlessDisabledHiddenOrCovered)
{
    auto* button = new plat::Button(QRect(20, 20, 100, 44), page);
    QStringList events;
    button->addTarget([&] { events << "down"; }, plat::ControlEvent::TouchDown);
    // With no event named, the target runs on the lift: one tap gives "down", then "up". The id is
    // kept so that this target alone can be removed later.
    const int id = button->addTarget([&] { events << "up"; });
    EXPECT_TRUE(button->tap());
    EXPECT_EQ(events, (QStringList{"down", "up"}));

    // Each obstacle is undone before the next one is set up, so a refused tap can only come from
    // the one under test.
    button->setEnabled(false);
    EXPECT_FALSE(button->tap());
    button->setEnabled(true);
    button->hide();
    EXPECT_FALSE(button->tap());
    button->show();
    // The cover spans y 0 to 99 and the button y 20 to 63, so the whole button lies beneath it.
    auto* cover = new plat::View(QRect(0, 0, 320, 100), page);
    EXPECT_FALSE(button->tap());
    cover->setUserInteractionEnabled(false); // a view that takes no touches lets them through
    EXPECT_TRUE(button->tap());
    button->removeTarget(id);
    events.clear();
    // Removing one target leaves the other in place: the tap is still taken and only the TouchDown
    // target answers.
    EXPECT_TRUE(button->tap());
    EXPECT_EQ(events, QStringList{"down"});
}

TEST_F(ControlsTest, ButtonShowsWhatItsStateAsksFor)
{
    auto* button = new plat::Button(QRect(20, 20, 100, 44), page);
    button->setTitle(QStringLiteral("登录"));
    button->setTitle(QStringLiteral("已选"), plat::ControlStateSelected);
    button->setTitleColor(QColor(255, 0, 0), plat::ControlStateDisabled);
    EXPECT_EQ(button->currentTitle(), QStringLiteral("登录"));
    button->setSelected(true);
    EXPECT_EQ(button->currentTitle(), QStringLiteral("已选"));
    // Selection is cleared first, so that the state is disabled alone and the selected title
    // cannot be the one found.
    button->setSelected(false);
    button->setEnabled(false);
    EXPECT_EQ(button->currentTitle(), QStringLiteral("登录")); // no disabled title: the normal one
    EXPECT_EQ(button->titleColorForState(button->state()), QColor(255, 0, 0));
}

TEST_F(ControlsTest, SwitchSegmentsAndPagesSendValueChangedOnlyForTaps)
{
    auto* toggle = new plat::Switch(page);
    auto* segments = new plat::SegmentedControl({QStringLiteral("班级"), QStringLiteral("个人")}, page);
    segments->move(0, 100);
    auto* pages = new plat::PageControl(page);
    pages->move(0, 200);
    pages->setNumberOfPages(3);
    int changes = 0;
    for (plat::Control* control : std::initializer_list<plat::Control*>{toggle, segments, pages})
        control->addTarget([&] { ++changes; }, plat::ControlEvent::ValueChanged);

    // Values set from code change the controls but send nothing, which is why the count is still 0
    // after these three calls.
    toggle->setOn(true);
    segments->setSelectedSegmentIndex(0);
    pages->setCurrentPage(7);
    // Pages count from 0, so with three pages the request for 7 is held to the last index, 2.
    EXPECT_EQ(pages->currentPage(), 2);
    EXPECT_EQ(changes, 0);

    EXPECT_TRUE(toggle->tap());
    EXPECT_FALSE(toggle->isOn());
    EXPECT_TRUE(segments->tapSegmentAtIndex(1));
    EXPECT_TRUE(segments->tapSegmentAtIndex(1)); // already selected: no change
    EXPECT_EQ(segments->selectedSegmentIndex(), 1);
    EXPECT_TRUE(pages->tapSide(false));
    EXPECT_EQ(pages->currentPage(), 1);
    // One change each comes from the switch, the first segment tap and the page step from 2 to 1.
    // The second segment tap was taken, hence true, but sent nothing.
    EXPECT_EQ(changes, 3);
}

TEST_F(ControlsTest, PagingScrollViewSettlesOnPagesAndTellsWhenItStopped)
{
    struct Recorder : plat::ScrollViewDelegate {
        QStringList calls;
        void scrollViewWillBeginDragging(plat::ScrollView*) override { calls << "begin"; }
        // The flag says whether a settling move follows; only then is the "stopped" entry
        // expected.
        void scrollViewDidEndDragging(plat::ScrollView*, bool decelerate) override
        {
            calls << (decelerate ? "end, decelerating" : "end");
        }
        void scrollViewDidEndDecelerating(plat::ScrollView* s) override
        {
            calls << QStringLiteral("stopped at %1").arg(s->contentOffset().x());
        }
    } recorder;
    auto* scroll = new plat::ScrollView(QRect(0, 0, 320, 150), page);
    scroll->setPagingEnabled(true);
    scroll->setContentSize(QSize(320 * 3, 150));
    scroll->setDelegate(&recorder);
    // Made without a parent: addSubview puts it in the scroll view, where its frame is read in
    // content coordinates. At offset 0 these equal the widget's own geometry.
    auto* second = new plat::View(QRect(320, 0, 320, 150));
    scroll->addSubview(second);
    EXPECT_EQ(second->geometry().left(), 320);

    // A drag of 100 is less than half of the 320 wide page, so it is the flick that carries the
    // content to the next page.
    EXPECT_TRUE(scroll->drag(QPoint(-100, 0), true)); // a flick to the left
    EXPECT_EQ(scroll->contentOffset(), QPoint(320, 0));
    EXPECT_EQ(second->frame().left(), 320);            // frames stay in content coordinates
    EXPECT_EQ(second->geometry().left(), 0);           // ... and the page is in sight
    EXPECT_TRUE(scroll->drag(QPoint(-320, 0), false)); // a slow drag exactly one page on
    EXPECT_EQ(scroll->contentOffset(), QPoint(640, 0));
    // The second drag goes from 320 to exactly 640, already a page edge, so it ends without
    // decelerating and without a second "stopped" entry.
    EXPECT_EQ(recorder.calls, (QStringList{"begin", "end, decelerating", "stopped at 320", "begin", "end"}));

    // Past the end the content springs back.
    scroll->drag(QPoint(-200, 0), false);
    // The content is 960 wide and the view 320, which makes 640 the largest offset; dragging on by
    // 200 ends there again.
    EXPECT_EQ(scroll->contentOffset(), QPoint(640, 0));
}

class ProgressHUDTest : public ControlsTest {};

TEST_F(ProgressHUDTest, AHudHiddenAfterItsDelayIsRemoved)
{
    // QPointer turns null when the HUD is deleted, so the wait below can watch for the deletion
    // without touching a dead object.
    QPointer<ProgressHUD> hud = ProgressHUD::showHUDAddedTo(page, true);
    hud->setMode(ProgressHUD::Mode::Text);
    hud->setLabelText(QStringLiteral("清理完毕"));
    hud->setMargin(10);
    hud->setYOffset(150);
    EXPECT_EQ(ProgressHUD::HUDForView(page), hud);
    EXPECT_EQ(hud->panelRect().center().y(), page->rect().center().y() + 150);
    bool completed = false;
    hud->setCompletionHandler([&] { completed = true; });
    hud->hide(true, 0.05);
    // hide with a delay returns at once, and the HUD stays up until the 0.05 seconds are over.
    EXPECT_TRUE(hud->isShowing());
    ASSERT_TRUE(testsupport::waitUntil([&] { return hud.isNull(); }));
    // The handler must have run by the time the HUD is gone, so no further wait is made for it.
    EXPECT_TRUE(completed);
    EXPECT_EQ(ProgressHUD::HUDForView(page), nullptr);
}

TEST_F(ProgressHUDTest, ASpinningHudHoldsTouchesAMessageLetsThemThrough)
{
    auto* button = new plat::Button(QRect(20, 400, 100, 44), page);
    ProgressHUD* waiting = ProgressHUD::showHUDAddedTo(page, true);
    waiting->setLabelText(QStringLiteral("正在登录..."));
    EXPECT_FALSE(button->tap());

    ProgressHUD* message = ProgressHUD::showHUDAddedTo(page, true);
    message->setMode(ProgressHUD::Mode::Text);
    EXPECT_EQ(ProgressHUD::allHUDsForView(page).size(), 2);
    EXPECT_EQ(ProgressHUD::HUDForView(page), message);
    EXPECT_FALSE(button->tap()); // the spinning one is still there

    EXPECT_TRUE(ProgressHUD::hideHUDForView(page, true)); // the newest: the message
    // The closing HUD stops counting as soon as it is told to hide, even with animation: the older
    // one is found without waiting.
    EXPECT_EQ(ProgressHUD::HUDForView(page), waiting);
    waiting->hide(true);
    // Touches pass again straight after hide, too. With no HUD left, the next hideHUDForView has
    // nothing to close and returns false.
    EXPECT_TRUE(button->tap());
    EXPECT_FALSE(ProgressHUD::hideHUDForView(page, true));
}
