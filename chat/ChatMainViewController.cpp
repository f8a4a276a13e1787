#include "chat/ChatMainViewController.h"

#include "app/screens/ViewUtil.h"

#include "platform/ui/BarButtonItem.h"
#include "platform/ui/NavigationController.h"

ChatMainViewController::ChatMainViewController(const ADTChatMessage& msg) : msg_(msg)
{
    setTitle(msg.m_strOppositeSideName);
    navigationItem()->setLeftBarButtonItem(ViewUtil::backButtonItemWithTarget([this] { backAction(); }));
}

void ChatMainViewController::backAction()
{
    if (presentingViewController()) {
        dismissViewControllerAnimated(true);
        return;
    }
    if (plat::NavigationController* nav = navigationController())
        nav->popViewControllerAnimated(true);
}
