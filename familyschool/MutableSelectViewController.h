#pragma once

#include "familyschool/ContactGroup.h"
#include "familyschool/Item.h"

#include "platform/ui/TableViewController.h"

#include <optional>

// The member list of one contact group: a select-all row for the group and
// one row a member with a check mark; members who cannot be picked are grey
// and say why when tapped. "确定" hands the checked members back to the
// recipient picker (ContactSelectFinish) and makes them this group's picks
// in the shared picker state.
class MutableSelectViewController : public plat::TableViewController {
    Q_OBJECT
public:
    // `selectedIds`: the ids picked in this group before (none: nothing).
    explicit MutableSelectViewController(const std::optional<QStringList>& selectedIds = std::nullopt);
    ~MutableSelectViewController() override;

    QList<Item> items;
    std::optional<ContactGroupList> group;

    void showlist(const ContactGroupList& group);
    void setSend();
    void backPage();
    bool isEditingList() const { return editing_; }
    void setEditingList(bool editing);

    int numberOfRowsInSection(plat::TableView* tableView, int section) override;
    plat::TableViewCell* cellForRowAtIndexPath(plat::TableView* tableView, const plat::IndexPath& indexPath) override;
    qreal heightForRowAtIndexPath(plat::TableView*, const plat::IndexPath&) override { return 50; }
    void didSelectRowAtIndexPath(plat::TableView* tableView, const plat::IndexPath& indexPath) override;

protected:
    void viewDidLoad() override;
    void viewDidAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;

private:
    void observeGroups();
    void reloadSoon();

    std::optional<QStringList> selectedIds_;
    bool editing_ = false;
};
