#pragma once

#include "im/TavoContact.h"

#include "platform/ui/TableViewController.h"

// Stand-in until the contacts tab's own lands: a contact card with the
// person's name, id and introduction.
class TavoContactDetailTableViewController : public plat::TableViewController {
    Q_OBJECT
public:
    explicit TavoContactDetailTableViewController(const TavoContact& contact);

    TavoContact contact() const { return contact_; }

    int numberOfRowsInSection(plat::TableView* tableView, int section) override { return 3; }
    plat::TableViewCell* cellForRowAtIndexPath(plat::TableView* tableView, const plat::IndexPath& indexPath) override;

private:
    TavoContact contact_;
};
