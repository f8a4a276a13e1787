#pragma once

#include "platform/ui/ViewController.h"

// Stand-in of the class dynamics feed: an empty screen titled "班级动态"
// that keeps whose items it would list, and closes the way the feed does.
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

    // The back button: opened by a push (restoration identifier
    // "RootController" while a launch-from-push flag is set) it takes its
    // own stack away and clears the flags; otherwise it goes back one screen.
    void backPage();

private:
    QString userimid_;
    QString myType_;
};
