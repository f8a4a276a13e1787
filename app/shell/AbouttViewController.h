#pragma once

#include "app/shell/MCLHttpRequest.h"

#include "platform/ui/TableView.h"
#include "platform/ui/ViewController.h"

namespace plat {
class ImageView;
}

// The about screen: the application's name and version from the bundle,
// and the update log, the download page and help and feedback. When it
// opens it asks the application store for the published version, which
// only reaches the log.
class AbouttViewController : public plat::ViewController,
                             public plat::TableViewDataSource,
                             public plat::TableViewDelegate,
                             public MCLHttpRequestDelegate {
    Q_OBJECT
public:
    AbouttViewController();
    ~AbouttViewController() override;

    plat::ImageView* bgView = nullptr;
    plat::TableView* listTableView = nullptr;
    MCLHttpRequest* httpRequest = nullptr;
    // The published version of the last lookup reply (null before one).
    QString versionNum;

    int numberOfRowsInSection(plat::TableView* tableView, int section) override;
    plat::TableViewCell* cellForRowAtIndexPath(plat::TableView* tableView, const plat::IndexPath& indexPath) override;
    qreal heightForRowAtIndexPath(plat::TableView*, const plat::IndexPath&) override { return 55; }
    qreal heightForFooterInSection(plat::TableView*, int) override { return 1; }
    void didSelectRowAtIndexPath(plat::TableView* tableView, const plat::IndexPath& indexPath) override;

    void downloadSucess(MCLHttpRequest* request) override;

protected:
    void viewDidLoad() override;
};
