#pragma once

#include "services/IMClientGroupList.h"

#include "platform/ui/TableViewController.h"

#include <QList>

// Forwards a text ("转发"): the user's groups, then the people in them; a
// tap sends the text to that group or person as a chat text and goes back.
class zhuanfaTableViewController : public plat::TableViewController {
    Q_OBJECT
public:
    zhuanfaTableViewController();

    QList<IMClientGroupList> grouplist() const { return grouplist_; }
    void setGrouplist(const QList<IMClientGroupList>& groups);
    QString msg() const { return msg_; }
    void setMsg(const QString& msg) { msg_ = msg; }

    int numberOfSectionsInTableView(plat::TableView* tableView) override { return 2; }
    int numberOfRowsInSection(plat::TableView* tableView, int section) override;
    QString titleForHeaderInSection(plat::TableView* tableView, int section) override;
    plat::TableViewCell* cellForRowAtIndexPath(plat::TableView* tableView, const plat::IndexPath& indexPath) override;
    void didSelectRowAtIndexPath(plat::TableView* tableView, const plat::IndexPath& indexPath) override;

private:
    QList<IMClientGroupList> grouplist_;
    QList<IMClientMemberList> people_;
    QString msg_;
};
