#pragma once

#include "familyschool/NewSmsViewController.h"
#include "familyschool/SMSDetailViewController.h"
#include "familyschool/SMSMsg.h"
#include "familyschool/SearchViewController.h"

#include "app/base/NewestReply.h"
#include "app/screens/PullRefreshTableViewController.h"

namespace plat {
class ActivityIndicatorView;
class Label;
class SegmentedControl;
} // namespace plat

class ListSearchHeaderView;

// The messages tab's family-school list: the inbox ("收件箱") or the sent
// box ("发件箱") of one month, 25 messages a page with "点击加载更多" for
// the next, pulled down to reload. From here open a message, the search,
// a new message and the month sheet.
class FamilySchoolViewController : public PullRefreshTableViewController,
                                   public SMSDetailViewControllerDelegate,
                                   public NewSmsViewControllerDelegate,
                                   public SearchViewControllerDelegate {
    Q_OBJECT
public:
    static constexpr int Inbox = 0;
    static constexpr int SentBox = 1;

    FamilySchoolViewController();
    ~FamilySchoolViewController() override;

    QList<SMSMsg> _receivetablist;
    QList<SMSMsg> _sendtablist;
    QList<SMSMsg> _tablist; // the list of the selected box
    QString smstype;
    QString commandType;
    QString loctime;    // the month listed, "yyyyMM"
    int uploadtype = 0; // 1 while next pages are appended
    bool b_more = false;
    bool b_flag = false; // the month sheet is open

    plat::SegmentedControl* segment = nullptr;
    ListSearchHeaderView* tophead = nullptr;
    plat::Label* noDataLabel = nullptr;
    plat::ActivityIndicatorView* loadMoreIndicator_ = nullptr;

    int selectedBox() const;

    void getListData(const QString& queryType, const QString& month, const QString& msgid, const QString& pageSize,
                     const QString& keyString);
    void refresh() override;
    void triggerLoadMore() override;
    void segmentChanged();
    void selectDate();
    void search_sms();
    void newSMS();
    void backPage();
    void showNoDataLabel(bool hide);
    void showMsg(const QString& text);

    int numberOfRowsInSection(plat::TableView* tableView, int section) override;
    plat::TableViewCell* cellForRowAtIndexPath(plat::TableView* tableView, const plat::IndexPath& indexPath) override;
    qreal heightForRowAtIndexPath(plat::TableView* tableView, const plat::IndexPath& indexPath) override;
    void didSelectRowAtIndexPath(plat::TableView* tableView, const plat::IndexPath& indexPath) override;

    void SMSDetailViewControllerDidCancelFav(SMSDetailViewController* controller) override;
    void SMSDetailViewControllerDidSend(SMSDetailViewController* controller) override;
    void NewSmsViewControllerDidSend(NewSmsViewController* controller) override;
    void SearchViewControllerDidDismiss(SearchViewController* controller) override;

protected:
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewDidAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;

private:
    void gotoShowList(int box, const QList<SMSMsg>& page);
    void monthChanged(const QString& month);
    void observeMonth();
    void tapLoadMore();
    QList<SMSMsg>& listOf(int box);
    NewestReply listAsked_; // the list's requests: only the newest answer is shown
};
