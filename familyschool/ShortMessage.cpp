/*
 * Shows a text-only HUD over the given view and lets it time out; with a null view it does
 * nothing.
 */
#include "ShortMessage.h"

#include "platform/ui/ProgressHUD.h"

void shortmessage::show(QWidget* view, const QString& text)
{
    if (!view)
        return;
    // A newer outcome replaces the one still showing.
    plat::ProgressHUD::hideAllHUDsForView(view, false);
    plat::ProgressHUD* hud = plat::ProgressHUD::showHUDAddedTo(view, true);
    hud->setMode(plat::ProgressHUD::Mode::Text);
    hud->setLabelText(text);
    hud->setMargin(10);
    // Otherwise each finished panel would stay attached to the view.
    hud->setRemoveFromSuperViewOnHide(true);
    hud->hide(true, 1.0);
}
