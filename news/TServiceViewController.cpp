/*
 * Supplies the shared notice-list screen with its title, topic id and the client call that fetches
 * the list, and asks for the list again each time the screen is about to appear.
 */
#include "news/TServiceViewController.h"

#include "services/CommunityClient.h"

TServiceViewController::TServiceViewController()
    : ServiceListViewController(QStringLiteral("服务通知"), QString::fromLatin1(kTopicId))
{
}

void TServiceViewController::viewWillAppear(bool animated)
{
    ServiceListViewController::viewWillAppear(animated);
    HttpRequest();
}

void TServiceViewController::requestList(
    const QString& topicId, const QString& siteId,
    std::function<void(const std::optional<QList<ServiceItem>>&, const std::optional<plat::HttpError>&)> completion)
{
    CommunityClient::sharedClient().getServiceList(topicId, siteId, std::move(completion));
}
