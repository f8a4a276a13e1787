/*
 * Holds two helpers without shared state: one shows an alert, the other builds a white, empty
 * controller, wraps it in a navigation stack and presents it with animation.
 */
#include "AlbumStacks.h"

#include "app/screens/basenavigationViewController.h"

#include "platform/ui/AlertView.h"
#include "platform/ui/Color.h"
#include "platform/ui/ViewController.h"

namespace albumstacks {

void showRefusal(const QString& desc)
{
    plat::AlertView::show(QStringLiteral("获取数据失败"), desc, QStringLiteral("确定"));
}

void presentEmptyScreen(plat::ViewController* screen)
{
    auto* empty = new plat::ViewController();
    empty->view()->setBackgroundColor(plat::Color::white());
    screen->presentViewController(new basenavigationViewController(empty), true);
}

} // namespace albumstacks
