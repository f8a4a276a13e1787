#pragma once

#include "services/ADTIMGroup.h"
#include "services/GroupMember.h"

#include "app/base/NewestReply.h"

#include "platform/ui/TableView.h"
#include "platform/ui/ViewController.h"

#include <QList>
#include <QPointer>

namespace plat {
class ProgressHUD;
}

// Where a group's owner invites users, one at a time: the server names the
// candidates (fetched each time the screen comes into view), each row has
// an invite button, and a user invited successfully leaves the list.
class IniviteMemberTableViewController : public plat::ViewController,
                                         public plat::TableViewDataSource,
                                         public plat::TableViewDelegate {
    Q_OBJECT
public:
    IniviteMemberTableViewController();

    ADTIMGroup group;
    QList<GroupMember> memberList;
    plat::TableView* tableView() const { return tableView_; }

    // Fetches the candidates; a spinner covers the screen meanwhile.
    void reloadData();
    // Invites the candidate of row `tag`.
    void iniviteMember(int tag);

    int numberOfRowsInSection(plat::TableView* tableView, int section) override;
    plat::TableViewCell* cellForRowAtIndexPath(plat::TableView* tableView, const plat::IndexPath& indexPath) override;
    qreal heightForRowAtIndexPath(plat::TableView* tableView, const plat::IndexPath& indexPath) override { return 60; }

protected:
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;

private:
    void candidatesArrived(quint64 fetch, const QVariant& reply);
    void invited(const QString& userId, const QVariant& reply);
    void showText(const QString& text, double seconds);
    void hideSpinner();
    void showSpinner();

    plat::TableView* tableView_ = nullptr;
    QPointer<plat::ProgressHUD> spinner_;
    NewestReply membersAsked_; // only the newest answer is shown
};
