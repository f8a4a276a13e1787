#pragma once

#include "platform/ui/AlertView.h"
#include "platform/ui/TableViewController.h"

#include <QStringList>

// The settings screen: change the password, empty the picture caches, the
// about screen, and signing out. Signing out shows the login page over this
// screen and signs chat out; nothing the application stores is cleared.
class setTableViewController : public plat::TableViewController, public plat::AlertViewDelegate {
    Q_OBJECT
public:
    setTableViewController();

    // The row texts; the leading blanks place the words in the row.
    QStringList sets;

    void cleanCaches();
    void cleanend();
    void signOut();

    int numberOfSectionsInTableView(plat::TableView*) override { return 2; }
    int numberOfRowsInSection(plat::TableView* tableView, int section) override;
    plat::TableViewCell* cellForRowAtIndexPath(plat::TableView* tableView, const plat::IndexPath& indexPath) override;
    qreal heightForHeaderInSection(plat::TableView*, int section) override { return section == 0 ? 0 : 28; }
    qreal heightForFooterInSection(plat::TableView*, int) override { return 0.01; }
    void didSelectRowAtIndexPath(plat::TableView* tableView, const plat::IndexPath& indexPath) override;

    void didDismissWithButtonIndex(plat::AlertView* alertView, int buttonIndex) override;

protected:
    void viewDidLoad() override;

private:
    void showMsg(const QString& text);
};
