#pragma once

#include "news/ServiceListViewController.h"

// "活动": the activities, asked for once, when the view loads.
class appActivityViewController : public ServiceListViewController {
    Q_OBJECT
public:
    static constexpr char kTopicId[] = "1175534";

    appActivityViewController();

protected:
    void
    requestList(const QString& topicId, const QString& siteId,
                std::function<void(const std::optional<QList<ServiceItem>>&, const std::optional<plat::HttpError>&)>
                    completion) override;
};
