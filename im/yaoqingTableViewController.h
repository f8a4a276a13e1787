#pragma once

#include "services/GroupMember.h"
#include "services/IMClientGroupList.h"

#include "platform/ui/TableViewController.h"

#include <QList>

// Invites people into a chat group ("邀请成员"): the server names the
// candidates; a tap on one invites that person, and an accepted invitation
// drops the row and tells the contacts (IMReloadGroupList).
class yaoqingTableViewController : public plat::TableViewController {
    Q_OBJECT
public:
    yaoqingTableViewController();

    QString group_id() const { return group_id_; }
    void setGroup_id(const QString& groupId) { group_id_ = groupId; }
    QList<IMClientGroupList> grouplist() const { return grouplist_; }
    void setGrouplist(const QList<IMClientGroupList>& groups) { grouplist_ = groups; }
    QList<GroupMember> candidates() const { return candidates_; }

    int numberOfRowsInSection(plat::TableView* tableView, int section) override;
    plat::TableViewCell* cellForRowAtIndexPath(plat::TableView* tableView, const plat::IndexPath& indexPath) override;
    void didSelectRowAtIndexPath(plat::TableView* tableView, const plat::IndexPath& indexPath) override;

protected:
    void viewDidLoad() override;

private:
    QString group_id_;
    QList<IMClientGroupList> grouplist_;
    QList<GroupMember> candidates_;
};
