/*
 * Builds a text-only HUD over the given view; the overload without a time forwards to the timed
 * one, so both share one setup.
 */
#include "app/screens/GlowboxHelper.h"

#include "platform/ui/ProgressHUD.h"

void GlowboxHelper::showMsg(const QString& text, QWidget* view)
{
    showMsg(text, view, Seconds);
}

void GlowboxHelper::showMsg(const QString& text, QWidget* view, double seconds)
{
    // A null view shows nothing.
    if (!view)
        return;
    plat::ProgressHUD* hud = plat::ProgressHUD::showHUDAddedTo(view, true);
    hud->setMode(plat::ProgressHUD::Mode::Text);
    hud->setLabelText(text);
    hud->setMargin(10);
    hud->setYOffset(YOffset);
    hud->setRemoveFromSuperViewOnHide(true);
    hud->hide(true, seconds);
}
