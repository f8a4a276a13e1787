/*
 * Checks the short messages laid over a page or window: their text, place and wrapping, and the
 * moment they go. The fixture puts the delay clock under manual control, so a test advances it by
 * milliseconds and then drains the main queue to let a due removal run. Messages are held through
 * QPointer, which turns null once the object is destroyed, so "gone" here means deleted and not
 * merely hidden.
 */
#include "app/screens/GlowboxHelper.h"
#include "app/screens/Glowbox_Add.h"
#include "app/screens/PubllicMaskViewHelper.h"
#include "tests/support/AppTest.h"

#include "platform/dispatch/DelayClock.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/ProgressHUD.h"
#include "platform/ui/Window.h"
#include "tests/support/Waits.h"

#include <QPointer>

#include <memory>

namespace {

// The texts a HUD shows: its main label and its detail label.
QStringList labelsOf(plat::ProgressHUD* hud)
{
    // Empty labels are left out, so comparing with a one-element list also proves that no second
    // text is shown.
    QStringList texts;
    for (auto* label : hud->findChildren<plat::Label*>())
        if (!label->text().isEmpty())
            texts << label->text();
    return texts;
}

} // namespace

class ShortMessagesTest : public testsupport::AppTest {
protected:
    // How long a message shows is measured on a clock the test moves.
    void SetUp() override
    {
        AppTest::SetUp();
        plat::DelayClock::setManual(true);
        window = std::make_unique<plat::Window>();
        // The page is created as a child of the window and kept as a bare pointer; the fixture
        // does not delete it itself.
        page = new plat::View(window->rect(), window.get());
        window->makeKeyAndVisible();
    }
    std::unique_ptr<plat::Window> window;
    plat::View* page = nullptr;
};

TEST_F(ShortMessagesTest, AOneLineMessageSitsBelowTheCentreAndGoesAfterOneSecond)
{
    const QString longText = QString(60, QChar(0x5B57)); // far wider than the screen
    GlowboxHelper::showMsg(longText, page);
    QPointer<plat::ProgressHUD> hud = plat::ProgressHUD::HUDForView(page);
    ASSERT_TRUE(hud);
    EXPECT_TRUE(hud->isShowing());
    EXPECT_EQ(hud->mode(), plat::ProgressHUD::Mode::Text);
    EXPECT_EQ(hud->labelText(), longText);
    EXPECT_NEAR(hud->panelRect().center().y(), page->rect().center().y() + 150, 1);
    // One line, cut to the panel.
    auto* label = hud->findChildren<plat::Label*>().first();
    EXPECT_LE(label->width(), hud->panelRect().width());
    EXPECT_EQ(label->displayedLines(label->width()).size(), 1);

    // The two steps bracket the deadline: at 999 ms the message must still be there, at 1000 ms it
    // must be gone. Draining before the first check proves that no early removal was waiting in
    // the queue.
    plat::DelayClock::advance(999);
    ASSERT_TRUE(testsupport::drainMainQueue());
    EXPECT_TRUE(hud && hud->isShowing());
    plat::DelayClock::advance(1);
    ASSERT_TRUE(testsupport::drainMainQueue());
    EXPECT_TRUE(hud.isNull());
}

TEST_F(ShortMessagesTest, TipsWrapStackAndKeepTheirOwnTimes)
{
    const QString longText = QStringLiteral("网络不给力，请检查网络设置后再试一次，谢谢您的耐心等待");
    PubllicMaskViewHelper::showTipViewWith(longText, page, 0);
    // The third argument is the time in seconds, the last one a vertical offset from the centre:
    // -40 puts this tip 40 above it.
    PubllicMaskViewHelper::showTipViewWith(QStringLiteral("已发送"), page, 1, -40);
    const QList<plat::ProgressHUD*> huds = plat::ProgressHUD::allHUDsForView(page);
    ASSERT_EQ(huds.size(), 2);
    QPointer<plat::ProgressHUD> wrapped = huds[0];
    QPointer<plat::ProgressHUD> moved = huds[1];
    EXPECT_EQ(wrapped->detailsLabelText(), longText);
    EXPECT_GE(wrapped->panelRect().height(), 80);
    EXPECT_GE(wrapped->panelRect().width(), 80);
    auto* details = wrapped->findChildren<plat::Label*>().last();
    EXPECT_GT(details->displayedLines(details->width()).size(), 1);
    EXPECT_NEAR(moved->panelRect().center().y(), page->rect().center().y() - 40, 1);
    EXPECT_GE(moved->panelRect().height(), 40);

    // Zero seconds: gone right away; the other one stays its second.
    plat::DelayClock::advance(0);
    // Even a delay of zero is carried out through the queue, so the tip goes only when the queue
    // is drained.
    ASSERT_TRUE(testsupport::drainMainQueue());
    EXPECT_TRUE(wrapped.isNull());
    plat::DelayClock::advance(999);
    ASSERT_TRUE(testsupport::drainMainQueue());
    EXPECT_FALSE(moved.isNull());
    plat::DelayClock::advance(1);
    ASSERT_TRUE(testsupport::drainMainQueue());
    EXPECT_TRUE(moved.isNull());

    PubllicMaskViewHelper::showTipViewWithWhenChattingWithCenter(QStringLiteral("录音时间太短"), QPoint(10, 10), 1);
    plat::ProgressHUD* chatting = plat::ProgressHUD::HUDForView(window.get());
    ASSERT_NE(chatting, nullptr);
    // The message belongs to the window and sits at its centre, wherever the given point lies. A
    // distance of 2 allows one pixel of rounding on each axis.
    EXPECT_LE((chatting->panelRect().center() - window->rect().center()).manhattanLength(), 2);
    EXPECT_EQ(labelsOf(chatting), QStringList{QStringLiteral("录音时间太短")});
}

TEST_F(ShortMessagesTest, ASuccessWithoutAViewCoversTheWindowWithItsIconAndOutlivesThePage)
{
    Glowbox_Add::showSuccess(QStringLiteral("保存成功"));
    QPointer<plat::ProgressHUD> hud = plat::ProgressHUD::HUDForView(window.get());
    ASSERT_TRUE(hud);
    EXPECT_EQ(hud->mode(), plat::ProgressHUD::Mode::CustomView);
    EXPECT_EQ(hud->labelText(), QStringLiteral("保存成功"));
    auto* icon = hud->findChild<plat::ImageView*>();
    ASSERT_NE(icon, nullptr);
    EXPECT_FALSE(icon->image().isNull());
    delete page; // the screen that asked goes away
    EXPECT_TRUE(hud->isShowing());
    // A minute is far more than the message needs; its exact time is not fixed here.
    plat::DelayClock::advance(60000);
    ASSERT_TRUE(testsupport::drainMainQueue());
    EXPECT_TRUE(hud.isNull());
}
