#pragma once

#include "platform/ui/ViewController.h"

// Stand-in of the class dynamics feed: an empty screen titled "班级动态"
// that keeps whose items it would list.
class dongtaiTableViewController : public plat::ViewController {
    Q_OBJECT
public:
    dongtaiTableViewController();

    // The user whose items are listed.
    QString userimid() const { return userimid_; }
    void setUserimid(const QString& userimid) { userimid_ = userimid; }
    // "1" that user's own items, "0" the class feed.
    QString myType() const { return myType_; }
    void setMyType(const QString& myType) { myType_ = myType; }

private:
    QString userimid_;
    QString myType_;
};
