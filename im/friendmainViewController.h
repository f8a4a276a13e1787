#pragma once

#include "services/IMClientGroupList.h"
#include "services/IMClientMemberList.h"

#include "app/base/NewestReply.h"

#include "platform/ui/SearchBar.h"
#include "platform/ui/TableView.h"
#include "platform/ui/ViewController.h"

#include <QList>
#include <QPointer>
#include <QSet>
#include <QStringList>

#include <optional>

namespace plat {
class SegmentedControl;
}
class WixSubCell;

// The contacts tab: the user's chat groups and the persons in them, fresh
// from the terminal server's group list each time the tab is shown. "分组"
// lists three expandable rows (群组, 教师, 家长); "全部" lists the groups and
// then every person once, in sections by pinyin initial with an index.
// Both search persons by name. A group opens its chat; a person opens the
// contact card (or, in "全部", a one-to-one chat).
class friendmainViewController : public plat::ViewController,
                                 public plat::TableViewDataSource,
                                 public plat::TableViewDelegate,
                                 public plat::SearchBarDelegate {
    Q_OBJECT
public:
    enum MainRow { kGroups = 0, kTeachers = 1, kParents = 2 };

    friendmainViewController();

    // The lists as last built.
    const QList<IMClientGroupList>& grouplist() const { return grouplist_; }
    const QList<IMClientMemberList>& friendslist() const { return friendslist_; }
    const QList<IMClientMemberList>& teacherslist() const { return teacherslist_; }
    const QList<IMClientMemberList>& Parentslist() const { return Parentslist_; }
    const QStringList& sectioncount() const { return sectioncount_; }

    plat::SegmentedControl* segment() const { return segment_; }
    plat::TableView* groupedTable() const { return groupedTable_; }
    plat::TableView* alltable() const { return alltable_; }
    plat::SearchBar* groupedSearchBar() const { return groupedSearch_; }
    plat::SearchBar* allsearchBar() const { return allSearch_; }

    // Refreshes: the groups only, or everything.
    void ReloadList();
    void reloadfriendlist();
    // Opens or closes a main row of the grouped view.
    void toggleMainRow(int mainRow);
    bool isExpanded(int mainRow) const { return expanded_.contains(mainRow); }
    void segmentChanged();
    void selectRightAction();

    // A group's name as the grouped view shows it: longer than 15
    // characters, its first 10, "..." and its last 6.
    static QString shortGroupName(const QString& name);

    // Table answers (both tables).
    int numberOfSectionsInTableView(plat::TableView* tableView) override;
    int numberOfRowsInSection(plat::TableView* tableView, int section) override;
    plat::TableViewCell* cellForRowAtIndexPath(plat::TableView* tableView, const plat::IndexPath& indexPath) override;
    QString titleForHeaderInSection(plat::TableView* tableView, int section) override;
    QStringList sectionIndexTitlesForTableView(plat::TableView* tableView) override;
    int sectionForSectionIndexTitle(plat::TableView* tableView, const QString& title, int index) override;
    qreal heightForRowAtIndexPath(plat::TableView* tableView, const plat::IndexPath& indexPath) override;
    qreal heightForHeaderInSection(plat::TableView* tableView, int section) override;
    QWidget* viewForHeaderInSection(plat::TableView* tableView, int section) override;
    void didSelectRowAtIndexPath(plat::TableView* tableView, const plat::IndexPath& indexPath) override;

    void searchBarSearchButtonClicked(plat::SearchBar* searchBar) override;
    void searchBarTextDidBeginEditing(plat::SearchBar* searchBar) override;
    void searchBarCancelButtonClicked(plat::SearchBar* searchBar) override;

protected:
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewDidAppear(bool animated) override;

private:
    // What a row of the grouped view stands for.
    struct GroupedRow {
        int mainRow = 0;
        int sub = -1; // -1: the main row itself
    };
    QList<GroupedRow> groupedRows() const;
    QList<IMClientMemberList> persons(int mainRow) const;
    void load(bool sayFailure);
    void reloadShowing();
    void openGroupChat(const IMClientGroupList& group, bool storedName);
    void openContact(const IMClientMemberList& person);
    void openPersonChat(const IMClientMemberList& person);
    void fillPerson(WixSubCell* cell, const IMClientMemberList& person);

    QList<IMClientGroupList> grouplist_;
    QList<IMClientMemberList> friendslist_;
    QList<IMClientMemberList> teacherslist_;
    QList<IMClientMemberList> Parentslist_;
    QStringList sectioncount_;
    QList<QList<IMClientMemberList>> friendspinyinlist_;
    QList<IMClientMemberList> friendssearchlist_;
    QList<IMClientMemberList> teacherssearchlist_;
    QList<IMClientMemberList> Parentssearchlist_;
    std::optional<QString> searchKey_;
    bool needreload_ = true;
    NewestReply listAsked_;
    QSet<int> expanded_;

    plat::SegmentedControl* segment_ = nullptr;
    QPointer<plat::TableView> groupedTable_;
    QPointer<plat::SearchBar> groupedSearch_;
    QPointer<plat::View> allContainer_;
    QPointer<plat::TableView> alltable_;
    QPointer<plat::SearchBar> allSearch_;
};
