/*
 * Searches messages by keyword and month and shows the results page by page in a table. A search
 * or a request for more goes through getListData to SMSClinet; an accepted answer is posted as a
 * notification, which this screen itself observes and passes to gotoShowList. `uploadtype` tells
 * that method whether the page replaces the list (0) or extends it (1), so it has to be set before
 * asking. `listAsked_` numbers the requests so that only the newest answer counts, and `b_more`
 * controls the extra load-more row at the end.
 */
#include "familyschool/SearchViewController.h"

#include "app/screens/PushOrDelete.h"
#include "familyschool/FamilySchoolTableViewBaseCell.h"
#include "familyschool/ListSearchHeaderView.h"
#include "familyschool/MessageNotifications.h"
#include "familyschool/SMSClinet.h"
#include "familyschool/SMSDetailViewController.h"
#include "familyschool/ShortMessage.h"
#include "familyschool/TSLocateView.h"

#include "app/screens/LoadFailureNotice.h"

#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/foundation/Values.h"
#include "platform/ui/ActivityIndicatorView.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/Button.h"
#include "platform/ui/Color.h"
#include "platform/ui/Font.h"
#include "platform/ui/Image.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/ProgressHUD.h"
#include "platform/ui/TableView.h"

#include <QDate>
#include <QPointer>

namespace {

constexpr char kFirstPage[] = "10";
constexpr char kNextPage[] = "20";
// Has to equal the number in kFirstPage: a first page with at least this many messages is taken as
// a sign that more may follow.
constexpr int kFullFirstPage = 10;
constexpr int kLoadMoreHeight = 40;

} // namespace

SearchViewController::SearchViewController() = default;

// Both handlers capture `this`, so they have to go with the screen.
SearchViewController::~SearchViewController()
{
    plat::NotificationCenter::defaultCenter().removeObserver(this);
}

// Sets the search state before the header is wired, since the header's controls start searches
// that read it. The month starts as the current one, and the month picker is connected only
// outside the favourites box.
void SearchViewController::viewDidLoad()
{
    plat::TableViewController::viewDidLoad();
    uploadtype = 0;
    type = 0;
    b_more = false;
    b_flag = false;
    const plat::UserDefaults& defaults = plat::UserDefaults::standard();
    commandType = defaults.stringForKey(QStringLiteral("commandType"));
    loctime = QDate::currentDate().toString(QStringLiteral("yyyyMM"));
    setTitle(defaults.stringForKey(QStringLiteral("smstitle")));

    auto* back = new plat::Button(QRect(0, 0, 25, 25), nullptr);
    back->setImage(plat::Image::named(QStringLiteral("title_btn_back")));
    back->addTarget([this] { backPage(); });
    navigationItem()->setLeftBarButtonItem(new plat::BarButtonItem(back));

    tableView()->setRowHeight(60);
    tableView()->setSeparatorColor(plat::Color::clear());
    _tablist.clear();
    observe();
    keyString = QString("");
    smstype = QStringLiteral("2");

    const bool favourites = commandType == QLatin1String("fav_box");
    tophead = new ListSearchHeaderView(favourites ? ListSearchHeaderView::Kind::FavouritesSearch
                                                  : ListSearchHeaderView::Kind::Search,
                                       view()->width());
    tophead->search->setDelegate(this);
    tophead->search->setText(QString());
    tophead->searchBtn->addTarget([this] { search_sms(); });
    if (!favourites) {
        tophead->top_date->setText(ListSearchHeaderView::monthTitle(loctime));
        tophead->monthBtn->addTarget([this] { selectDate(); });
    }
    tableView()->setTableHeaderView(tophead);

    // The screen owns the spinner until the load-more row takes it.
    loadMoreIndicator_ = new plat::ActivityIndicatorView(plat::ActivityIndicatorView::Style::Gray, view());
    loadMoreIndicator_->hide();
    loadMoreIndicator_->setFrame(QRect(0, 0, 20, 20));
    // The answer handlers just stop the spinner; this setting is what makes it vanish then.
    loadMoreIndicator_->setHidesWhenStopped(true);
}

// viewWillDisappear dropped the observers, so they are registered again when the user comes back
// from a detail screen.
void SearchViewController::viewDidAppear(bool animated)
{
    plat::TableViewController::viewDidAppear(animated);
    observe();
    // The keyboard comes up with the screen.
    if (tophead && tophead->search && !tophead->search->isFirstResponder())
        tophead->search->becomeFirstResponder();
}

void SearchViewController::viewWillDisappear(bool animated)
{
    plat::TableViewController::viewWillDisappear(animated);
    // Pages and months of the screens above are not the search's.
    plat::NotificationCenter& center = plat::NotificationCenter::defaultCenter();
    center.removeObserver(this, ListDataChangedNotification);
    center.removeObserver(this, MonthChangedNotification);
}

// Removes before adding, so calling it from both viewDidLoad and viewDidAppear leaves one handler
// for each notification. With two, a further page would be appended twice.
void SearchViewController::observe()
{
    plat::NotificationCenter& center = plat::NotificationCenter::defaultCenter();
    center.removeObserver(this, ListDataChangedNotification);
    center.removeObserver(this, MonthChangedNotification);
    center.addObserver(this, ListDataChangedNotification, [this](const plat::Notification& notification) {
        // Receives the page that getListData posts; when pageFor yields none, the list is left
        // alone.
        if (const auto page = messagepages::pageFor(notification, this))
            gotoShowList(page->messages);
    });
    center.addObserver(this, MonthChangedNotification, [this](const plat::Notification& notification) {
        monthChanged(plat::stringValue(notification.object));
    });
}

// Null while there is no header.
plat::TextField* SearchViewController::searchField() const
{
    return tophead ? tophead->search : nullptr;
}

// The keyboard stays up if the keyword is empty, because doSearch resigns the field only after
// that check; search_sms closes it in either case.
bool SearchViewController::textFieldShouldReturn(plat::TextField*)
{
    doSearch();
    return true;
}

void SearchViewController::search_sms()
{
    view()->endEditing();
    doSearch();
}

// Starts again from the newest page: `msgid` "0" and `uploadtype` 0. The keyword is kept in
// `keyString` so that later pages ask for the same text.
void SearchViewController::doSearch()
{
    keyString = searchField()->text();
    if (keyString.isEmpty()) {
        showMsg(QStringLiteral("输入不可为空"));
        return;
    }
    searchField()->resignFirstResponder();
    uploadtype = 0;
    getListData(smstype, loctime, QStringLiteral("0"), QString::fromLatin1(kFirstPage), keyString);
}

// Common path of first and further pages; the caller sets `uploadtype` beforehand. A refused or
// failed request leaves the list and `b_more` as they were, so the user can try again.
void SearchViewController::getListData(const QString& queryType, const QString& month, const QString& msgid,
                                       const QString& pageSize, const QString& keyword)
{
    QPointer<plat::ProgressHUD> waiting = shortmessage::showWaiting(view(), QStringLiteral("加载中..."));
    // A new search, a month and a page more each ask: only the answer to the
    // newest is shown, so a late one never covers a later search.
    const quint64 ticket = listAsked_.ask();
    QPointer<SearchViewController> self(this);
    SMSClinet::sharedClient().SMSbox(
        queryType, commandType, month, msgid, pageSize, keyword,
        [self, waiting, ticket](const SMSMsgList& list) {
            // Done before the ticket check because each request shows its own progress display; an
            // outdated answer would otherwise leave its display on screen.
            shortmessage::hideWaiting(waiting);
            if (!self || !self->listAsked_.answered(ticket))
                return;
            self->loadMoreIndicator_->stopAnimating();
            // The page does not go to gotoShowList directly but round through
            // ListDataChangedNotification, so it is shown only while observe() is in force.
            if (list.succeeded())
                messagepages::post(self, 0, list.msgList);
            else
                plat::AlertView::show(QStringLiteral("获取数据失败"), plat::stringValue(list.desc),
                                      QStringLiteral("确定"));
        },
        [self, waiting, ticket](const QVariant&, const plat::HttpError&) {
            shortmessage::hideWaiting(waiting);
            if (!self || !self->listAsked_.answered(ticket))
                return;
            self->loadMoreIndicator_->stopAnimating();
            // The results shown stay; with none, it is said where they would be.
            LoadFailureNotice::show(QStringLiteral("通讯失败"), self->view(),
                                    self->_tablist.isEmpty() ? self->tableView() : nullptr);
        });
}

// A first page of 10 turns the load-more row on, one of 9 turns it off. For further pages only an
// empty one ends the list: after 10 messages, a page of 3 gives 13 and the row stays; the next,
// empty page removes it.
void SearchViewController::gotoShowList(const QList<SMSMsg>& page)
{
    LoadFailureNotice::clear(tableView());
    if (uploadtype == 0) {
        _tablist = page;
        b_more = _tablist.size() >= kFullFirstPage;
        if (_tablist.isEmpty())
            showMsg(QStringLiteral("没有相关数据"));
    } else {
        _tablist.append(page);
        if (page.isEmpty()) {
            b_more = false;
            showMsg(QStringLiteral("已没有更多数据"));
        }
    }
    tableView()->reloadData();
}

// Reached by dragging past the end and by tapping the last row. The id of the last message shown
// is the cursor for the next page, so the check for an empty list also protects last().
void SearchViewController::triggerLoadMore()
{
    // A page more of a list about to be replaced is not asked.
    if (_tablist.isEmpty() || !b_more || listAsked_.waiting())
        return;
    uploadtype = 1;
    loadMoreIndicator_->startAnimating();
    getListData(smstype, loctime, _tablist.last().msg_id, QString::fromLatin1(kNextPage), keyString);
}

void SearchViewController::scrollViewDidEndDragging(plat::ScrollView* scrollView, bool)
{
    // With content 700 high in a table of 480, releasing at an offset above 220 asks for more.
    // Content shorter than the table makes the limit negative, so a release at offset 0 passes
    // too, and triggerLoadMore decides.
    if (scrollView->contentOffset().y() > scrollView->contentSize().height() - scrollView->height())
        triggerLoadMore();
}

// `b_flag` keeps a second sheet from opening, and scrolling is locked while the sheet lies in the
// table. Both are undone in monthChanged, so the sheet has to be answered by a
// MonthChangedNotification even when no month is picked.
void SearchViewController::selectDate()
{
    if (b_flag)
        return;
    b_flag = true;
    tableView()->setScrollEnabled(false);
    view()->endEditing();
    auto* sheet = new TSLocateView(QStringLiteral("切换日期"), loctime);
    // The sheet is placed inside the scrolled content, so the current offset brings it to the
    // visible part.
    sheet->showInView(tableView(), tableView()->contentOffset().y());
}

// An empty month only unlocks the screen and keeps the previous month.
void SearchViewController::monthChanged(const QString& month)
{
    b_flag = false;
    tableView()->setScrollEnabled(true);
    if (month.isEmpty())
        return;
    // The results stay; the next search asks this month.
    loctime = month;
    if (tophead->top_date)
        tophead->top_date->setText(ListSearchHeaderView::monthTitle(loctime));
}

// The delegate is told first, while this screen is still in place. As the only controller, or
// without a navigation controller, the screen is dismissed because there is nothing to pop to.
void SearchViewController::backPage()
{
    if (SearchViewControllerDelegate* d = delegate.get())
        d->SearchViewControllerDidDismiss(this);
    plat::NavigationController* nav = navigationController();
    if (!nav || nav->viewControllers().size() < 2)
        dismissViewControllerAnimated(true);
    else
        nav->popViewControllerAnimated(true);
}

void SearchViewController::showMsg(const QString& text)
{
    shortmessage::show(view(), text);
}

// The load-more row comes after the messages: 10 messages with `b_more` give 11 rows, and row 10
// is the extra one. The cell, height and selection methods rely on this same split at the list
// size.
int SearchViewController::numberOfRowsInSection(plat::TableView*, int)
{
    return int(_tablist.size()) + (b_more ? 1 : 0);
}

plat::TableViewCell* SearchViewController::cellForRowAtIndexPath(plat::TableView* table,
                                                                 const plat::IndexPath& indexPath)
{
    if (indexPath.row < _tablist.size()) {
        return FamilySchoolTableViewBaseCell::messageRow(table, _tablist.at(indexPath.row), type);
    }
    return FamilySchoolTableViewBaseCell::loadMoreRow(table, loadMoreIndicator_, b_more);
}

// Has to be given the same message and `type` as the cell, or the row's height would not match its
// content.
qreal SearchViewController::heightForRowAtIndexPath(plat::TableView*, const plat::IndexPath& indexPath)
{
    if (indexPath.row < _tablist.size())
        return FamilySchoolTableViewBaseCell::heightFor(_tablist.at(indexPath.row), type);
    return kLoadMoreHeight;
}

// A tap on the extra row asks for the next page.
void SearchViewController::didSelectRowAtIndexPath(plat::TableView* table, const plat::IndexPath& indexPath)
{
    table->deselectRowAtIndexPath(indexPath, false);
    if (indexPath.row >= _tablist.size()) {
        triggerLoadMore();
        return;
    }
    auto* detail = new SMSDetailViewController();
    // Posted before the push because the detail screen listens from its constructor and fills its
    // labels when its view loads. Its `type` stays 0, so it names the sender.
    plat::NotificationCenter::defaultCenter().postNotificationName(SMSDetailNotification,
                                                                   QVariant::fromValue(_tablist.at(indexPath.row)));
    pushOrDelete(this, detail);
}
