#pragma once

#include "news/ServiceListViewController.h"

// "服务通知": the service notices. Asked for when the view loads and again
// whenever the screen comes back into view (after a notice's page closed).
class TServiceViewController : public ServiceListViewController {
    Q_OBJECT
public:
    static constexpr char kTopicId[] = "1176862";

    TServiceViewController();

protected:
    void viewWillAppear(bool animated) override;
    void
    requestList(const QString& topicId, const QString& siteId,
                std::function<void(const std::optional<QList<ServiceItem>>&, const std::optional<plat::HttpError>&)>
                    completion) override;
};
