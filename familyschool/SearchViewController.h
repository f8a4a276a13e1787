#pragma once

#include "familyschool/SMSMsg.h"

#include "app/base/NewestReply.h"

#include "platform/ui/TableViewController.h"
#include "platform/ui/TextField.h"
#include "platform/ui/WeakDelegate.h"

namespace plat {
class ActivityIndicatorView;
}

class ListSearchHeaderView;
class SearchViewController;

class SearchViewControllerDelegate {
public:
    virtual ~SearchViewControllerDelegate() = default;
    // The user leaves the search (before it goes).
    virtual void SearchViewControllerDidDismiss(SearchViewController* controller) {}
};

// Finds the inbox messages of one month whose text holds a keyword: 10
// results, then 20 more a page with "点击加载更多"; a result opens its
// detail. Nothing is asked until the user searches.
class SearchViewController : public plat::TableViewController, public plat::TextFieldDelegate {
    Q_OBJECT
public:
    SearchViewController();
    ~SearchViewController() override;

    QList<SMSMsg> _tablist;
    QString smstype;
    QString commandType;
    QString keyString;
    QString loctime; // the month searched, "yyyyMM"
    int uploadtype = 0;
    bool b_more = false;
    bool b_flag = false; // the month sheet is open
    int type = 0;        // the box kind the rows show (0: the sender)
    plat::WeakDelegate<SearchViewControllerDelegate> delegate;

    ListSearchHeaderView* tophead = nullptr;
    plat::ActivityIndicatorView* loadMoreIndicator_ = nullptr;

    // The field searched: the header's search field.
    plat::TextField* searchField() const;

    void doSearch();
    void search_sms();
    void getListData(const QString& queryType, const QString& month, const QString& msgid, const QString& pageSize,
                     const QString& keyString);
    void triggerLoadMore();
    void selectDate();
    void backPage();
    void showMsg(const QString& text);

    bool textFieldShouldReturn(plat::TextField* textField) override;
    int numberOfRowsInSection(plat::TableView* tableView, int section) override;
    plat::TableViewCell* cellForRowAtIndexPath(plat::TableView* tableView, const plat::IndexPath& indexPath) override;
    qreal heightForRowAtIndexPath(plat::TableView* tableView, const plat::IndexPath& indexPath) override;
    void didSelectRowAtIndexPath(plat::TableView* tableView, const plat::IndexPath& indexPath) override;
    void scrollViewDidEndDragging(plat::ScrollView* scrollView, bool willDecelerate) override;

protected:
    void viewDidLoad() override;
    void viewDidAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;

private:
    void observe();
    void gotoShowList(const QList<SMSMsg>& page);
    void monthChanged(const QString& month);
    NewestReply listAsked_; // the list's requests: only the newest answer is shown
};
