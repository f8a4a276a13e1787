#pragma once

#include "services/IMClientGroupList.h"

#include "platform/ui/TableViewController.h"

#include <QList>

// The members of a chat group ("查看组成员"), or of every group the user is
// in when no group is named ("查看好友"): one row per person, name and id.
class FriendTableViewController : public plat::TableViewController {
    Q_OBJECT
public:
    FriendTableViewController();

    QString group_id() const { return group_id_; }
    void setGroup_id(const QString& groupId);
    QList<IMClientGroupList> grouplist() const { return grouplist_; }
    void setGrouplist(const QList<IMClientGroupList>& groups) { grouplist_ = groups; }

    // The people listed, in the groups' order, each once.
    QList<IMClientMemberList> members() const;

    int numberOfRowsInSection(plat::TableView* tableView, int section) override;
    plat::TableViewCell* cellForRowAtIndexPath(plat::TableView* tableView, const plat::IndexPath& indexPath) override;

private:
    QString group_id_;
    QList<IMClientGroupList> grouplist_;
};
