#include "AlbumsClassViewController.h"

#include "app/screens/ViewUtil.h"

#include "platform/ui/BarButtonItem.h"
#include "platform/ui/NavigationController.h"

AlbumsClassViewController::AlbumsClassViewController()
{
    setTitle(QStringLiteral("相册"));
    navigationItem()->setLeftBarButtonItem(ViewUtil::backButtonItemWithTarget([this] {
        if (plat::NavigationController* nav = navigationController())
            nav->popViewControllerAnimated(true);
    }));
}
