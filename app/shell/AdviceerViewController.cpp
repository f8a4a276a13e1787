/*
 * Sets up the topic list base class for help and feedback with a fixed title, topic and site, and
 * adds a button for writing. The button leads through onUpload() to a new advice screen on the
 * same navigation stack.
 */
#include "app/shell/AdviceerViewController.h"

#include "app/shell/SendAdviceViewController.h"

#include "platform/ui/BarButtonItem.h"
#include "platform/ui/Button.h"
#include "platform/ui/Image.h"
#include "platform/ui/NavigationController.h"

AdviceerViewController::AdviceerViewController()
    : TopicPageListViewController(QStringLiteral("帮助反馈"), QLatin1String(TopicId), QLatin1String(SiteId))
{
}

void AdviceerViewController::viewDidLoad()
{
    TopicPageListViewController::viewDidLoad();
    // Made without a parent view, since the bar item takes it in below.
    auto* write = new plat::Button(QRect(0, 0, 25, 25), nullptr);
    write->setImage(plat::Image::named(QStringLiteral("write4444")));
    write->addTarget([this] { onUpload(); });
    navigationItem()->setRightBarButtonItem(new plat::BarButtonItem(write));
}

void AdviceerViewController::onUpload()
{
    // The new screen is created only when there is a stack to push it on, so none is left without
    // a holder.
    if (plat::NavigationController* nav = navigationController())
        nav->pushViewController(new SendAdviceViewController(), true);
}
