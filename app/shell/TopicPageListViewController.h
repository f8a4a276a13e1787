#pragma once

#include "news/ServiceListViewController.h"

// A list of the pages of one content-server topic of the settings (the
// first 25), each row opening its page in a web page screen. Asked for when
// the screen loads and again each time it comes into view.
class TopicPageListViewController : public ServiceListViewController {
    Q_OBJECT
public:
    TopicPageListViewController(const QString& title, const QString& topicId, const QString& siteId);

    void requestTopicList() { HttpRequest(); }

protected:
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void
    requestList(const QString& topicId, const QString& siteId,
                std::function<void(const std::optional<QList<ServiceItem>>&, const std::optional<plat::HttpError>&)>
                    completion) override;
};
