#include "ShortMessage.h"

#include "platform/ui/ProgressHUD.h"

void shortmessage::show(QWidget* view, const QString& text)
{
    if (!view)
        return;
    plat::ProgressHUD* hud = plat::ProgressHUD::showHUDAddedTo(view, true);
    hud->setMode(plat::ProgressHUD::Mode::Text);
    hud->setLabelText(text);
    hud->setMargin(10);
    hud->setRemoveFromSuperViewOnHide(true);
    hud->hide(true, 1.0);
}
