#pragma once

#include "platform/ui/TableViewController.h"

// Stand-in of the personal page: an empty grouped list titled "我的"; the
// personal centre's own work replaces it.
class EditMyViewTableViewController : public plat::TableViewController {
    Q_OBJECT
public:
    explicit EditMyViewTableViewController(plat::TableViewStyle style = plat::TableViewStyle::Grouped);
};
