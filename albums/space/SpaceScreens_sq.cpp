/*
 * Holds the small steps the space screens have in common: waiting panels, short messages and
 * alerts, leaving a screen, answering `ShowNotifition`, and limiting typed text. The functions
 * keep no state of their own. What lasts between calls lives in the view's panels and in the
 * notification center, so showing and hiding, or observing and stopping, have to be paired by the
 * caller.
 */
#include "SpaceScreens_sq.h"

#include "albums/AlbumStacks.h"

#include "app/screens/GlowboxHelper.h"

#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Geometry.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/ProgressHUD.h"
#include "platform/ui/TextField.h"
#include "platform/ui/ViewController.h"

#include <QPointer>

namespace SpaceScreens_sq {

void showWaiting(QWidget* view, const QString& text)
{
    if (!view)
        return;
    plat::ProgressHUD* hud = plat::ProgressHUD::showHUDAddedTo(view, true);
    hud->setLabelText(text);
}

void hideWaiting(QWidget* view)
{
    if (!view)
        return;
    // Only the spinner panels: a short text shown meanwhile keeps its second.
    for (plat::ProgressHUD* hud : plat::ProgressHUD::allHUDsForView(view)) {
        // Each spinner still showing is hidden, not just one, so a single call clears the panels
        // of several showWaiting() calls.
        if (hud->mode() == plat::ProgressHUD::Mode::Indeterminate && hud->isShowing()) {
            hud->setRemoveFromSuperViewOnHide(true);
            hud->hide(true);
        }
    }
}

void showMsg(const QString& text, QWidget* view)
{
    GlowboxHelper::showMsg(text, view);
}

void showAlert(const QString& message)
{
    plat::AlertView::show(QStringLiteral("提示"), message, QStringLiteral("确定"));
}

void goBack(plat::ViewController* screen)
{
    plat::NavigationController* nav = screen->navigationController();
    // The first screen of a stack cannot be popped, so with one screen, or no stack at all, the
    // screen is dismissed instead.
    if (nav && nav->viewControllers().size() >= 2)
        nav->popViewControllerAnimated(true);
    else
        screen->dismissViewControllerAnimated(true);
}

void observeShowNotifition(plat::ViewController* screen)
{
    QPointer<plat::ViewController> self(screen);
    plat::NotificationCenter::defaultCenter().addObserver(screen, ShowNotifition, [self](const plat::Notification&) {
        if (self)
            albumstacks::presentEmptyScreen(self);
    });
}

void stopObservingShowNotifition(plat::ViewController* screen)
{
    plat::NotificationCenter::defaultCenter().removeObserver(screen, ShowNotifition);
}

QString cutAtWholeCharacters(const QString& text, int limit)
{
    if (text.size() <= limit)
        return text;
    int cut = limit;
    // A high surrogate just before the cut would lose its other half. With "ab" and an emoji, 4
    // units long, and a limit of 3, the cut moves back to 2 and leaves "ab".
    if (cut > 0 && text.at(cut - 1).isHighSurrogate())
        --cut;
    return text.left(cut);
}

bool allowChange(plat::TextField* field, const plat::Range& range, const QString& replacement, int limit)
{
    if (replacement == QLatin1String("\n"))
        return true;
    QString after = field->text();
    after.replace(range.location, range.length, replacement);
    if (after.size() <= limit)
        return true;
    // The field gets the cut text here, and false keeps the change from being applied on top of
    // it. With a limit of 5, "xyz" put before "abcd" gives "xyzabcd" and is cut to "xyzab", so the
    // end of the old text is what goes.
    field->setText(cutAtWholeCharacters(after, limit));
    plat::AlertView::show(QString(), QStringLiteral("超过最大%1字数不能输入了").arg(limit), QStringLiteral("Ok"));
    return false;
}

} // namespace SpaceScreens_sq
