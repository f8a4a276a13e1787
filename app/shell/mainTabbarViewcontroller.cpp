#include "mainTabbarViewcontroller.h"

#include "AppViewController.h"
#include "EditMyViewTableViewController.h"
#include "NewParentMainViewController.h"
#include "basenavigationViewController.h"
#include "friendmainViewController.h"
#include "talkmainViewController.h"

mainTabbarViewcontroller::mainTabbarViewcontroller()
{
    const QList<plat::ViewController*> roots{
        new talkmainViewController(),
        new friendmainViewController(),
        new NewParentMainViewController(),
        SpeRefreshAndLoadViewController::create<AppViewController>(plat::TableViewStyle::Plain, true, false, false),
        new EditMyViewTableViewController(plat::TableViewStyle::Grouped),
    };
    QList<plat::ViewController*> tabs;
    for (plat::ViewController* root : roots)
        tabs << new basenavigationViewController(root);
    setViewControllers(tabs, true);
}
