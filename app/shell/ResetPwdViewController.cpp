#include "ResetPwdViewController.h"

#include "ViewUtil.h"

#include "platform/ui/BarButtonItem.h"
#include "platform/ui/Color.h"

ResetPwdViewController::ResetPwdViewController() { setTitle(QStringLiteral("找回密码")); }

void ResetPwdViewController::viewDidLoad()
{
    view()->setBackgroundColor(plat::Color::groupTableViewBackground());
    navigationItem()->setLeftBarButtonItem(ViewUtil::backButtonItemWithTarget([this] {
        dismissViewControllerAnimated(true);
    }));
}
