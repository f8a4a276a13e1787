/*
 * Adapts the base list to a full-height page and takes its rows from CommunityClient's
 * getServiceList.
 */
#include "app/shell/TopicPageListViewController.h"

#include "services/CommunityClient.h"

TopicPageListViewController::TopicPageListViewController(const QString& title, const QString& topicId,
                                                         const QString& siteId)
    : ServiceListViewController(title, topicId, siteId)
{
}

void TopicPageListViewController::viewDidLoad()
{
    // The base class goes first because the table it owns is resized right after. In a view 568
    // high the table starts at 20 and is 548 high.
    ServiceListViewController::viewDidLoad();
    // Pushed from the settings, with no tab bar below: the list reaches the
    // bottom and follows the screen's size.
    myServiceTableView->setFrame(QRect(0, 20, view()->width(), view()->height() - 20));
    myServiceTableView->setAutoresizingMask(plat::View::FlexibleWidth | plat::View::FlexibleHeight);
}

void TopicPageListViewController::viewWillAppear(bool animated)
{
    ServiceListViewController::viewWillAppear(animated);
    // Asks on each appearance, so coming back from an opened page refreshes the rows.
    HttpRequest();
}

void TopicPageListViewController::requestList(
    const QString& topicId, const QString& siteId,
    std::function<void(const std::optional<QList<ServiceItem>>&, const std::optional<plat::HttpError>&)> completion)
{
    CommunityClient::sharedClient().getServiceList(topicId, siteId, std::move(completion));
}
