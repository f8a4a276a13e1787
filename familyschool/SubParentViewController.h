#pragma once

#include "familyschool/SMSMsg.h"
#include "services/favItem.h"

#include "app/base/NewestReply.h"

#include "platform/ui/AlertView.h"
#include "platform/ui/RefreshComponent.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TextField.h"
#include "platform/ui/ViewController.h"

#include <QPointer>

namespace plat {
class BarButtonItem;
class Button;
class ImageView;
class RefreshHeader;
class View;
} // namespace plat

class SMSMsgList;

// One message box of the signed-in user: the inbox ("receive_box"), the
// sent box ("send_box") or the favourites ("fav_box"), for one message class
// ("1" office, "2" interaction) where the box has one. It lists the newest
// 25 messages of a month (this month at first; the month sheet picks
// another), searches the box, opens a message's detail, and removes a
// favourite after a long press.
class SubParentViewController : public plat::ViewController,
                                public plat::TableViewDataSource,
                                public plat::TableViewDelegate,
                                public plat::TextFieldDelegate,
                                public plat::RefreshComponentDelegate,
                                public plat::AlertViewDelegate {
    Q_OBJECT
public:
    SubParentViewController();
    ~SubParentViewController() override;

    QString commandType() const { return commandType_; }
    void setCommandType(const QString& type) { commandType_ = type; }
    QString queryType() const { return queryType_; }
    void setQueryType(const QString& type) { queryType_ = type; }
    QString sendType() const { return sendType_; }
    void setSendType(const QString& type) { sendType_ = type; }
    // The month listed, "yyyyMM".
    QString month() const { return month_; }

    bool isFavourites() const { return commandType_ == QLatin1String("fav_box"); }
    // The rows shown: messages for the inbox and sent box, favourites else.
    QList<SMSMsg> messages;
    QList<favItem> favourites;
    int rowCount() const;

    plat::TextField* searchField = nullptr;
    plat::ImageView* bgImageView = nullptr;
    plat::Button* searchButton = nullptr;
    plat::TableView* shouTableView = nullptr;
    plat::RefreshHeader* refreshView = nullptr;
    plat::BarButtonItem* monthItem = nullptr;
    QPointer<plat::View> emptyPanel;
    bool reloading = false;
    int indexpath = -1;

    void onBack();
    void HttpRequest();
    void searchbuttonClick();
    void showMonthSheet();

    int numberOfRowsInSection(plat::TableView* tableView, int section) override;
    plat::TableViewCell* cellForRowAtIndexPath(plat::TableView* tableView, const plat::IndexPath& indexPath) override;
    qreal heightForRowAtIndexPath(plat::TableView*, const plat::IndexPath&) override { return 60; }
    qreal heightForFooterInSection(plat::TableView*, int) override { return 2; }
    void didSelectRowAtIndexPath(plat::TableView* tableView, const plat::IndexPath& indexPath) override;
    bool textFieldShouldReturn(plat::TextField* textField) override;
    void refreshViewBeginRefreshing(plat::RefreshComponent* refreshView) override;
    void clickedButtonAtIndex(plat::AlertView* alertView, int buttonIndex) override;

protected:
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;

private:
    void CreatSearchView();
    void CreatShowView();
    void doneLoadingTableViewData();
    // The box could not be loaded: said over the list, whose rows stay.
    void loadFailed();
    void listArrived(const SMSMsgList& list, bool fromSearch);
    void favouritesArrived(const QList<favItem>& items, bool fromSearch);
    void showEmptyResult();
    void hideEmptyResult();
    void refused(const QString& desc);
    void removeFavouriteAt(const QPoint& location);
    void monthChosen(const QString& month);
    QString monthTitle() const;

    QString commandType_;
    QString queryType_;
    QString sendType_;
    QString month_;
    QPointer<plat::AlertView> removeAlert_;
    // Only the answer to the newest request of the list is taken, so a late
    // answer never covers a later search or month.
    NewestReply listAsked_;
};
