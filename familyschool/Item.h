#pragma once

#include <QString>

// One row of a group's member list: a member, or the group's own
// select-all row.
struct Item {
    QString title;
    QString id;
    QString order_status; // "0" can be checked
    QString order_des;    // why not, for any other status
    bool isChecked = false;

    bool canBePicked() const { return order_status == QLatin1String("0"); }
};
