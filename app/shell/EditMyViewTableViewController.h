#pragma once

#include "platform/ui/TableViewController.h"

#include <QStringList>

// The personal page, root of the fifth tab: the signed-in user's head image,
// name and account, then the user's tasks, gifts, sign-in calendar, own feed
// items, net disk and settings. The task row carries a dot while a task
// notice is unread. Everything shown is read again on every reload.
class EditMyViewTableViewController : public plat::TableViewController {
    Q_OBJECT
public:
    // The notice code of the user's tasks.
    static constexpr int TaskNoticeCode = 1004;

    explicit EditMyViewTableViewController(plat::TableViewStyle style = plat::TableViewStyle::Grouped);

    // Per section the row titles and the row pictures; section 0 stands for
    // the header row and is not shown as such.
    QList<QStringList> sectionArray;
    QList<QStringList> sectionimgArray;

    void reloadTableData();

    // Whether the row's cell shows the new-task dot.
    static bool showsNewTaskDot(plat::TableViewCell* cell);

    int numberOfSectionsInTableView(plat::TableView*) override { return int(sectionArray.size()); }
    int numberOfRowsInSection(plat::TableView* tableView, int section) override;
    plat::TableViewCell* cellForRowAtIndexPath(plat::TableView* tableView, const plat::IndexPath& indexPath) override;
    qreal heightForRowAtIndexPath(plat::TableView*, const plat::IndexPath& indexPath) override
    {
        return indexPath.section == 0 ? 94 : 44;
    }
    qreal heightForHeaderInSection(plat::TableView*, int) override { return 12; }
    qreal heightForFooterInSection(plat::TableView*, int) override { return 0.01; }
    void didSelectRowAtIndexPath(plat::TableView* tableView, const plat::IndexPath& indexPath) override;

protected:
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;

private:
    plat::TableViewCell* headerCell(plat::TableView* tableView);
};
