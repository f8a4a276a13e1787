/*
 * Shows a HUD made of an icon and a text; showSuccess() only picks the icon and leaves the rest to
 * show().
 */
#include "app/screens/Glowbox_Add.h"

#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/ProgressHUD.h"
#include "platform/ui/Window.h"

void Glowbox_Add::showSuccess(const QString& text, QWidget* view)
{
    show(text, QStringLiteral("success.png"), view);
}

void Glowbox_Add::show(const QString& text, const QString& icon, QWidget* view)
{
    if (!view)
        view = plat::Window::keyWindow();
    // With no view given and no key window either, the message is dropped.
    if (!view)
        return;
    plat::ProgressHUD* hud = plat::ProgressHUD::showHUDAddedTo(view, true);
    hud->setLabelText(text);
    const QPixmap picture = plat::Image::named(QStringLiteral("Glowbox.bundle/%1").arg(icon));
    auto* iconView = new plat::ImageView(picture);
    // The view takes the picture's size before the HUD receives it.
    iconView->sizeToFit();
    hud->setCustomView(iconView);
    hud->setMode(plat::ProgressHUD::Mode::CustomView);
    hud->setRemoveFromSuperViewOnHide(true);
    hud->hide(true, Seconds);
}
