#include "news/AppViewController.h"

#include "app/screens/TabRootItem.h"

#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"

AppViewController::AppViewController()
{
    setTitle(QStringLiteral("学习"));
    TabRootItem::apply(this, QStringLiteral("学习"), QStringLiteral("tab-apy"), QStringLiteral("tab-apy-h"));
}

void AppViewController::viewDidLoad()
{
    SpeRefreshAndLoadViewController::viewDidLoad();
    // A tab's root page: the tab's own navigation bar with its title, and
    // no back button.
    delete navigationBG;
    navigationBG = nullptr;
    backBtn = nullptr;
    if (titleLabel)
        titleLabel->setHidden(true);
}

void AppViewController::viewDidAppear(bool animated)
{
    SpeRefreshAndLoadViewController::viewDidAppear(animated);
    if (plat::NavigationController* nav = navigationController())
        nav->setNavigationBarHidden(false, false);
}
