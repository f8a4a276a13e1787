#pragma once

#include "services/ServiceItem.h"

#include "platform/ui/TableView.h"
#include "platform/ui/ViewController.h"

#include <QList>

// A list of the pages of one content-server topic (the first 25), each row
// opening its page in a web page screen. The list is asked for when the
// screen loads and again each time it comes into view; a failed request
// leaves the rows shown.
class TopicPageListViewController : public plat::ViewController,
                                    public plat::TableViewDataSource,
                                    public plat::TableViewDelegate {
    Q_OBJECT
public:
    TopicPageListViewController(const QString& title, const QString& topicId, const QString& siteId);

    QList<ServiceItem> myServiceArray;
    plat::TableView* myServiceTableView = nullptr;

    void requestTopicList();

    int numberOfRowsInSection(plat::TableView* tableView, int section) override;
    plat::TableViewCell* cellForRowAtIndexPath(plat::TableView* tableView, const plat::IndexPath& indexPath) override;
    void didSelectRowAtIndexPath(plat::TableView* tableView, const plat::IndexPath& indexPath) override;

protected:
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;

private:
    QString pageTitle_;
    QString topicId_;
    QString siteId_;
};
