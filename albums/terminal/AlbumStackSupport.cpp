#include "AlbumStackSupport.h"

#include "albums/AlbumGrid.h"
#include "albums/YeltGridView.h"

#include "app/base/globinfo.h"
#include "app/screens/SystemVersion.h"
#include "app/screens/basenavigationViewController.h"

#include "platform/foundation/UserDefaults.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/Button.h"
#include "platform/ui/Color.h"
#include "platform/ui/Geometry.h"
#include "platform/ui/Image.h"
#include "platform/ui/PageControl.h"
#include "platform/ui/ProgressHUD.h"
#include "platform/ui/ViewController.h"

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

plat::BarButtonItem* backItem(std::function<void()> action)
{
    auto* back = new plat::Button(QRect(0, 0, 30, 30), nullptr);
    back->setImage(plat::Image::named(QStringLiteral("back.png")));
    if (SystemVersion::isNewSystem())
        back->setContentEdgeInsets(plat::EdgeInsets{0, -13, 0, 0});
    back->addTarget(std::move(action));
    return new plat::BarButtonItem(back);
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

void showRefusal(const QString& desc)
{
    plat::AlertView::show(QStringLiteral("获取数据失败"), desc, QStringLiteral("确定"));
}

plat::PageControl* makePageControl(QWidget* view)
{
    return albumgrid::makePageControl(view, plat::Color::lightGray(), plat::Color::darkGray());
}

void layOutGrid(QWidget* view, YeltGridView* grid, plat::PageControl* pageControl)
{
    if (!grid)
        return;
    const int h = view->height() - kPageControlHeight;
    grid->setFrame(QRect(0, 0, view->width(), plat::screenBounds().height() == 568 ? h : qMin(h, 416)));
    pageControl->setFrame(QRect(0, grid->frame().bottom() + 1, view->width(), kPageControlHeight));
}

void presentEmptyScreen(plat::ViewController* screen)
{
    auto* empty = new plat::ViewController();
    empty->view()->setBackgroundColor(plat::Color::white());
    screen->presentViewController(new basenavigationViewController(empty), true);
}

} // namespace albumstack
