/*
 * Shows timed text tips. The public calls all end in showTip() and differ only in the host view,
 * the minimum size and the vertical offset they pass.
 */
#include "app/screens/PubllicMaskViewHelper.h"

#include "platform/ui/ProgressHUD.h"
#include "platform/ui/Window.h"

namespace {

void showTip(const QString& text, QWidget* view, int seconds, const QSize& minSize, int yOffset)
{
    if (!view)
        return;
    plat::ProgressHUD* hud = plat::ProgressHUD::showHUDAddedTo(view, true);
    hud->setMode(plat::ProgressHUD::Mode::Text);
    hud->setDetailsLabelText(text);
    hud->setMinSize(minSize);
    hud->setMargin(10);
    hud->setYOffset(yOffset);
    hud->setRemoveFromSuperViewOnHide(true);
    // A negative time counts as 0, so -3 hides the tip without a delay.
    hud->hide(true, std::max(0, seconds));
}

} // namespace

void PubllicMaskViewHelper::showTipViewWith(const QString& text, QWidget* superView, int seconds)
{
    showTip(text, superView, seconds, QSize(80, 80), 0);
}

void PubllicMaskViewHelper::showTipViewWith(const QString& text, QWidget* superView, int seconds, int yOffset)
{
    showTip(text, superView, seconds, QSize(80, 40), yOffset);
}

void PubllicMaskViewHelper::showTipViewWithWhenChattingWithCenter(const QString& text, const QPoint&, int seconds)
{
    // The key window can be null, and then showTip() returns without showing anything.
    showTip(text, plat::Window::keyWindow(), seconds, QSize(100, 30), 0);
}
