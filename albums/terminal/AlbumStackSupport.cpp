/*
 * Reads and writes the user defaults for the stack's screens and wraps the spinner, page dots and
 * grid layout they share. The class and user getters read the stored text anew on each call, so a
 * changed default takes effect at the next one.
 */
#include "AlbumStackSupport.h"

#include "albums/AlbumGrid.h"
#include "albums/YeltGridView.h"

#include "app/base/globinfo.h"

#include "platform/foundation/UserDefaults.h"
#include "platform/ui/Color.h"
#include "platform/ui/Geometry.h"
#include "platform/ui/PageControl.h"
#include "platform/ui/ProgressHUD.h"

namespace albumstack {

QString storedText(const QString& key)
{
    return plat::UserDefaults::standard().stringForKey(key);
}

void storeText(const QString& key, const QString& value)
{
    plat::UserDefaults::standard().setObject(value, key);
}

namespace {

// An empty stored text counts as none, so storing an empty value brings the fallback back.
QString storedOr(const QString& key, const QString& fallback)
{
    const QString value = storedText(key);
    return value.isEmpty() ? fallback : value;
}

} // namespace

QString classId()
{
    return storedOr(QStringLiteral("classid"), globinfo::getInstance().classid());
}

QString className()
{
    return storedOr(QStringLiteral("classname"), globinfo::getInstance().classname());
}

QString userName()
{
    return storedOr(QStringLiteral("userName"), globinfo::getInstance().name());
}

void showWaiting(QWidget* view, const QString& text)
{
    plat::ProgressHUD* hud = plat::ProgressHUD::showHUDAddedTo(view, true);
    hud->setLabelText(text);
    hud->setRemoveFromSuperViewOnHide(true);
}

void hideWaiting(QWidget* view)
{
    plat::ProgressHUD::hideHUDForView(view, true);
}

plat::PageControl* makePageControl(QWidget* view)
{
    return albumgrid::makePageControl(view, plat::Color::lightGray(), plat::Color::darkGray());
}

void layOutGrid(QWidget* view, YeltGridView* grid, plat::PageControl* pageControl)
{
    // Layout can run before the screen has built its grid; then there is nothing to place. With a
    // grid, the page control must exist too.
    if (!grid)
        return;
    // A view 460 high gives h = 440: the grid gets 440 on a 568 screen, otherwise 416, and the
    // dots start right below it.
    const int h = view->height() - kPageControlHeight;
    grid->setFrame(QRect(0, 0, view->width(), plat::screenBounds().height() == 568 ? h : qMin(h, 416)));
    pageControl->setFrame(QRect(0, grid->frame().bottom() + 1, view->width(), kPageControlHeight));
}

} // namespace albumstack
