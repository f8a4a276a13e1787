/*
 * Gives the base list screen its title and topic id, and answers its request for entries by
 * passing the arguments and completion on to the shared community client.
 */
#include "news/appActivityViewController.h"

#include "services/CommunityClient.h"

appActivityViewController::appActivityViewController()
    : ServiceListViewController(QStringLiteral("活动"), QString::fromLatin1(kTopicId))
{
}

void appActivityViewController::requestList(
    const QString& topicId, const QString& siteId,
    std::function<void(const std::optional<QList<ServiceItem>>&, const std::optional<plat::HttpError>&)> completion)
{
    CommunityClient::sharedClient().getActivityList(topicId, siteId, std::move(completion));
}
