#pragma once

#include "services/ServiceItem.h"

#include "app/base/NewestReply.h"

#include "platform/net/HttpError.h"
#include "platform/ui/TableView.h"
#include "platform/ui/ViewController.h"

#include <QList>

#include <functional>
#include <optional>

// The common shape of the lists of content-server pages (notices,
// activities, the settings' help and update logs): the first page of one
// topic, one row per entry, a row opening its page. A failed request keeps
// the rows shown; a good reply replaces them.
class ServiceListViewController : public plat::ViewController,
                                  public plat::TableViewDataSource,
                                  public plat::TableViewDelegate {
    Q_OBJECT
public:
    static constexpr char kSiteId[] = "1000960";

    plat::TableView* myServiceTableView = nullptr;
    QList<ServiceItem> myServiceArray;

    // Builds the table.
    void CreatSerViceView();
    // Asks for the topic's list.
    void HttpRequest();
    void onBack();

    int numberOfRowsInSection(plat::TableView* tableView, int section) override;
    plat::TableViewCell* cellForRowAtIndexPath(plat::TableView* tableView, const plat::IndexPath& indexPath) override;
    qreal heightForRowAtIndexPath(plat::TableView* tableView, const plat::IndexPath& indexPath) override;
    void didSelectRowAtIndexPath(plat::TableView* tableView, const plat::IndexPath& indexPath) override;

protected:
    ServiceListViewController(const QString& title, const QString& topicId,
                              const QString& siteId = QString::fromLatin1(kSiteId));
    void viewDidLoad() override;
    // The client call of the subclass's list.
    virtual void
    requestList(const QString& topicId, const QString& siteId,
                std::function<void(const std::optional<QList<ServiceItem>>&, const std::optional<plat::HttpError>&)>
                    completion) = 0;

private:
    QString pageTitle_;
    QString topicId_;
    QString siteId_;
    NewestReply listAsked_; // the list's requests: only the newest answer is shown
};
