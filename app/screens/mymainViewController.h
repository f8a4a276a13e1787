#pragma once

#include "platform/ui/TableViewController.h"

// Stand-in of the older personal page, which no live screen opens: the
// signed-in user's name and id.
class mymainViewController : public plat::TableViewController {
    Q_OBJECT
public:
    explicit mymainViewController(plat::TableViewStyle style);

    int numberOfRowsInSection(plat::TableView* tableView, int section) override { return 2; }
    plat::TableViewCell* cellForRowAtIndexPath(plat::TableView* tableView, const plat::IndexPath& indexPath) override;
};
