/*
 * Shows one month of messages for the box chosen in the segmented control and loads them page by
 * page. Refreshes, changes of box or month and requests for a further page go through getListData,
 * whose successful answer is posted as a notification; the observer set in viewDidLoad passes it
 * to gotoShowList. That method updates the box's own list and copies it to _tablist, which the
 * table callbacks read. uploadtype must be set before a request, since it decides whether the
 * answer replaces or extends the list. Tickets from listAsked_ drop answers to superseded
 * requests.
 */
#include "familyschool/FamilySchoolViewController.h"

#include "app/screens/PushOrDelete.h"
#include "familyschool/FamilySchoolTableViewBaseCell.h"
#include "familyschool/ListSearchHeaderView.h"
#include "familyschool/MessageNotifications.h"
#include "familyschool/SMSClinet.h"
#include "familyschool/TSLocateView.h"

#include "app/screens/GlowboxHelper.h"
#include "app/screens/LoadFailureNotice.h"
#include "app/screens/ViewUtil.h"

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
#include "platform/ui/SegmentedControl.h"
#include "platform/ui/TableView.h"

#include <QDate>
#include <QPointer>

namespace {

constexpr char kPageSize[] = "25";
// The same number as kPageSize, which is passed on as text. They must change together: a first
// page of 25 rows means more may follow, one of 24 does not.
constexpr int kFullPage = 25;
constexpr int kLoadMoreHeight = 44;

QString currentMonth()
{
    return QDate::currentDate().toString(QStringLiteral("yyyyMM"));
}

} // namespace

FamilySchoolViewController::FamilySchoolViewController() = default;

// The observers' handlers capture a bare this, so a notification sent after destruction would
// reach a dead object if they were not removed here.
FamilySchoolViewController::~FamilySchoolViewController()
{
    plat::NotificationCenter::defaultCenter().removeObserver(this);
}

// Answers Inbox until viewDidLoad has made the segmented control.
int FamilySchoolViewController::selectedBox() const
{
    return segment ? segment->selectedSegmentIndex() : Inbox;
}

// Gives a reference, so gotoShowList changes the stored list itself. Any value but SentBox means
// the inbox.
QList<SMSMsg>& FamilySchoolViewController::listOf(int box)
{
    return box == SentBox ? _sendtablist : _receivetablist;
}

void FamilySchoolViewController::viewDidLoad()
{
    PullRefreshTableViewController::viewDidLoad();
    uploadtype = 0;
    b_more = false;
    smstype = QStringLiteral("2");
    commandType = QStringLiteral("send_box");
    b_flag = false;
    // Has to be set before the header is built below, which shows this month; in May 2024 it is
    // "202405".
    loctime = currentMonth();

    setTitle(plat::UserDefaults::standard().stringForKey(QStringLiteral("smstitle")));
    auto* back = new plat::Button(QRect(0, 0, 25, 25), nullptr);
    back->setImage(plat::Image::named(QStringLiteral("title_btn_back")));
    back->addTarget([this] { backPage(); });
    navigationItem()->setLeftBarButtonItem(new plat::BarButtonItem(back));
    segment = new plat::SegmentedControl({QStringLiteral("收件箱"), QStringLiteral("发件箱")});
    segment->setFrame(QRect(0, 0, 120, 30));
    segment->setSelectedSegmentIndex(Inbox);
    segment->addTarget([this] { segmentChanged(); }, plat::ControlEvent::ValueChanged);
    navigationItem()->setTitleView(segment);
    navigationItem()->setRightBarButtonItem(ViewUtil::rightBarButtonItemWithTitle(
        QStringLiteral("新建"), [this] { newSMS(); }, QRect(0, 0, 52, 30)));

    tableView()->setRowHeight(60);
    tableView()->setSeparatorColor(plat::Color::clear());
    _tablist.clear();

    plat::NotificationCenter& center = plat::NotificationCenter::defaultCenter();
    // Receives what getListData's success handler posts. When pageFor finds no page for this
    // screen in a notification, nothing happens.
    center.addObserver(this, ListDataChangedNotification, [this](const plat::Notification& notification) {
        if (const auto page = messagepages::pageFor(notification, this))
            gotoShowList(page->box, page->messages);
    });
    observeMonth();

    tophead = new ListSearchHeaderView(ListSearchHeaderView::Kind::List, view()->width());
    tophead->top_date->setText(ListSearchHeaderView::monthTitle(loctime));
    tophead->monthBtn->addTarget([this] { selectDate(); });
    tophead->searchBtn->addTarget([this] { search_sms(); });
    tableView()->setTableHeaderView(tophead);

    // The screen owns the spinner until the load-more row takes it.
    loadMoreIndicator_ = new plat::ActivityIndicatorView(plat::ActivityIndicatorView::Style::Gray, view());
    loadMoreIndicator_->hide();
    loadMoreIndicator_->setFrame(QRect(0, 0, 20, 20));
    loadMoreIndicator_->setHidesWhenStopped(true);
}

// Removes the earlier observer before adding one, because viewDidLoad and viewDidAppear both call
// this. Two observers would run monthChanged, and so its request, twice for one pick.
void FamilySchoolViewController::observeMonth()
{
    plat::NotificationCenter& center = plat::NotificationCenter::defaultCenter();
    center.removeObserver(this, MonthChangedNotification);
    center.addObserver(this, MonthChangedNotification, [this](const plat::Notification& notification) {
        monthChanged(plat::stringValue(notification.object));
    });
}

void FamilySchoolViewController::viewWillAppear(bool animated)
{
    PullRefreshTableViewController::viewWillAppear(animated);
    // Coming back from another screen also lands here, so pages appended earlier give way to a new
    // first page once its answer arrives.
    refresh();
}

void FamilySchoolViewController::viewDidAppear(bool animated)
{
    PullRefreshTableViewController::viewDidAppear(animated);
    observeMonth();
}

void FamilySchoolViewController::viewWillDisappear(bool animated)
{
    PullRefreshTableViewController::viewWillDisappear(animated);
    // A month picked on a screen above this one is not this list's.
    plat::NotificationCenter::defaultCenter().removeObserver(this, MonthChangedNotification);
}

void FamilySchoolViewController::refresh()
{
    // With 0 gotoShowList replaces the list instead of appending, which fits a request that starts
    // from message id "0".
    uploadtype = 0;
    getListData(smstype, loctime, QStringLiteral("0"), QString::fromLatin1(kPageSize), QString(""));
}

void FamilySchoolViewController::getListData(const QString& queryType, const QString& month, const QString& msgid,
                                             const QString& pageSize, const QString& keyString)
{
    if (!isLoading())
        showLoading();
    // Fixed at the time of asking, so the page is filed under the box it was asked for, whatever
    // the control says later.
    const int box = selectedBox();
    // A refresh, a page more and a change of box or month each ask: only the
    // answer to the newest is shown (a page asked for the list as it was
    // would be added to another).
    const quint64 ticket = listAsked_.ask();
    // The answer can come after the screen is gone; the guarded pointer is then null and both
    // handlers return.
    QPointer<FamilySchoolViewController> self(this);
    auto arrived = [self, box, ticket](const SMSMsgList& list) {
        // An outdated answer leaves before the spinner is touched, because the spinner and the
        // loading state then belong to the newer request.
        if (!self || !self->listAsked_.answered(ticket))
            return;
        self->loadMoreIndicator_->stopAnimating();
        if (list.succeeded())
            messagepages::post(self, box, list.msgList);
        else
            plat::AlertView::show(QStringLiteral("获取数据失败"), plat::stringValue(list.desc), QStringLiteral("确定"));
        self->stopLoading();
    };
    auto failed = [self, ticket](const QVariant&, const plat::HttpError&) {
        if (!self || !self->listAsked_.answered(ticket))
            return;
        self->loadMoreIndicator_->stopAnimating();
        // The rows shown stay; an empty box says it where its rows would be.
        const bool empty = self->_tablist.isEmpty();
        // Passing true removes the no-data label, so it does not stand together with the failure
        // notice given for the empty table.
        if (empty)
            self->showNoDataLabel(true);
        LoadFailureNotice::show(QStringLiteral("通讯失败"), self->view(), empty ? self->tableView() : nullptr);
        self->stopLoading();
    };
    SMSClinet& client = SMSClinet::sharedClient();
    if (box == SentBox)
        client.sendbox(queryType, commandType, month, msgid, pageSize, keyString, arrived, failed);
    else
        client.SMSbox(queryType, commandType, month, msgid, pageSize, keyString, arrived, failed);
}

// Files a page under its box. When replacing, a full first page sets b_more; when appending, only
// an empty page clears it. So 25 rows followed by 10 give 35 with b_more still true, and the next
// page, being empty, clears it and shows the message.
void FamilySchoolViewController::gotoShowList(int box, const QList<SMSMsg>& page)
{
    QList<SMSMsg>& list = listOf(box);
    if (uploadtype == 0) {
        list = page;
        b_more = list.size() >= kFullPage;
        if (box == selectedBox())
            showNoDataLabel(!list.isEmpty());
    } else {
        list.append(page);
        if (page.isEmpty()) {
            b_more = false;
            showMsg(QStringLiteral("已没有更多数据"));
        }
    }
    // The visible copy and the failure notice belong to the selected box, so a page for the other
    // box leaves both alone.
    if (box == selectedBox()) {
        _tablist = list;
        LoadFailureNotice::clear(tableView());
    }
    tableView()->reloadData();
    stopLoading();
}

// Asks for the messages after the last one shown, with its msg_id as the starting point. The
// emptiness check also keeps last() from being called on an empty list.
void FamilySchoolViewController::triggerLoadMore()
{
    // A page more of a list about to be replaced is not asked.
    if (_tablist.isEmpty() || !b_more || listAsked_.waiting())
        return;
    // Set only past the guards: changed while a refresh is waiting, it would make that refresh's
    // page append to the old rows.
    uploadtype = 1;
    loadMoreIndicator_->startAnimating();
    getListData(smstype, loctime, _tablist.last().msg_id, QString::fromLatin1(kPageSize), QString(""));
}

void FamilySchoolViewController::tapLoadMore()
{
    if (_tablist.isEmpty()) {
        // The other box's "more" is still shown: there is nothing after an
        // empty list.
        uploadtype = 1;
        // In append mode an empty page clears b_more and shows the end message without a request;
        // with uploadtype 0 it would bring up the no-data label instead.
        gotoShowList(selectedBox(), {});
        return;
    }
    triggerLoadMore();
}

void FamilySchoolViewController::segmentChanged()
{
    uploadtype = 0;
    // Shows the rows last loaded for this box at once; the request below then replaces them with a
    // new first page. Until that answer b_more stays as the other box left it.
    _tablist = listOf(selectedBox());
    // A failure said for the other box is not this one's: its load says its own.
    LoadFailureNotice::clear(tableView());
    tableView()->reloadData();
    getListData(smstype, loctime, QStringLiteral("0"), QString::fromLatin1(kPageSize), QString(""));
}

void FamilySchoolViewController::selectDate()
{
    // b_flag keeps a second sheet from opening. The sheet is placed at the current scroll offset,
    // so the table must not scroll while it is open; monthChanged undoes both locks.
    if (b_flag)
        return;
    b_flag = true;
    tableView()->setScrollEnabled(false);
    auto* sheet = new TSLocateView(QStringLiteral("切换日期"), loctime);
    sheet->showInView(tableView(), tableView()->contentOffset().y());
}

// Lifts the locks of selectDate before looking at the month, so an empty month still frees the
// table but leaves the list as it is.
void FamilySchoolViewController::monthChanged(const QString& month)
{
    tableView()->setScrollEnabled(true);
    b_flag = false;
    if (month.isEmpty())
        return;
    loctime = month;
    tophead->top_date->setText(ListSearchHeaderView::monthTitle(loctime));
    refresh();
}

void FamilySchoolViewController::search_sms()
{
    auto* search = new SearchViewController();
    // Lets the search report its dismissal, upon which this list is refreshed.
    search->delegate = this;
    pushOrDelete(this, search);
}

void FamilySchoolViewController::newSMS()
{
    auto* compose = new NewSmsViewController();
    compose->delegate = this;
    pushOrDelete(this, compose);
}

// With no navigation controller, or fewer than two screens in its stack, there is nothing to pop
// back to, so the screen is dismissed instead.
void FamilySchoolViewController::backPage()
{
    plat::NavigationController* nav = navigationController();
    if (!nav || nav->viewControllers().size() < 2)
        dismissViewControllerAnimated(true);
    else
        nav->popViewControllerAnimated(true);
}

// The argument says whether to hide, so gotoShowList passes true for a filled list. Hiding also
// clears the pointer, and the next show builds a new label.
void FamilySchoolViewController::showNoDataLabel(bool hide)
{
    if (hide) {
        if (noDataLabel)
            noDataLabel->removeFromSuperview();
        noDataLabel = nullptr;
        return;
    }
    if (!noDataLabel) {
        noDataLabel = new plat::Label(QRect(0, 0, 120, 30), view());
        noDataLabel->setFont(plat::Font::systemFont(12));
        noDataLabel->setTextColor(plat::Color::black());
        noDataLabel->setBackgroundColor(plat::Color::clear());
        noDataLabel->setTextAlignment(Qt::AlignCenter);
        noDataLabel->setText(QStringLiteral("暂无数据"));
    }
    // Worked out at each show, so it follows the view's present size: in a 320 x 480 view the
    // label starts at (100, 225).
    noDataLabel->setFrame(QRect((view()->width() - 120) / 2, (view()->height() - 30) / 2, 120, 30));
    noDataLabel->raise();
}

void FamilySchoolViewController::showMsg(const QString& text)
{
    GlowboxHelper::showMsg(text, view());
}

// The extra row is the load-more row: 25 messages with b_more give 26 rows, the last at index 25.
// The other callbacks know it by an index that is not below _tablist.size().
int FamilySchoolViewController::numberOfRowsInSection(plat::TableView*, int)
{
    return int(_tablist.size()) + (b_more ? 1 : 0);
}

plat::TableViewCell* FamilySchoolViewController::cellForRowAtIndexPath(plat::TableView* table,
                                                                       const plat::IndexPath& indexPath)
{
    if (indexPath.row < _tablist.size()) {
        return FamilySchoolTableViewBaseCell::messageRow(table, _tablist.at(indexPath.row), selectedBox());
    }
    // The row gets the same spinner that triggerLoadMore starts and getListData's handlers stop.
    return FamilySchoolTableViewBaseCell::loadMoreRow(table, loadMoreIndicator_, b_more);
}

// Has to use the same message and box as messageRow in cellForRowAtIndexPath, or a row would be
// sized for other content than it shows.
qreal FamilySchoolViewController::heightForRowAtIndexPath(plat::TableView*, const plat::IndexPath& indexPath)
{
    if (indexPath.row < _tablist.size())
        return FamilySchoolTableViewBaseCell::heightFor(_tablist.at(indexPath.row), selectedBox());
    return kLoadMoreHeight;
}

void FamilySchoolViewController::didSelectRowAtIndexPath(plat::TableView* table, const plat::IndexPath& indexPath)
{
    table->deselectRowAtIndexPath(indexPath, false);
    if (indexPath.row >= _tablist.size()) {
        tapLoadMore();
        return;
    }
    auto* detail = new SMSDetailViewController();
    detail->type = selectedBox();
    detail->delegate = this;
    // The message goes over by notification, not through a field, so the detail screen has to
    // exist before this is posted.
    plat::NotificationCenter::defaultCenter().postNotificationName(SMSDetailNotification,
                                                                   QVariant::fromValue(_tablist.at(indexPath.row)));
    pushOrDelete(this, detail);
}

void FamilySchoolViewController::SMSDetailViewControllerDidCancelFav(SMSDetailViewController*)
{
    startLoading();
}

void FamilySchoolViewController::SMSDetailViewControllerDidSend(SMSDetailViewController*)
{
    startLoading();
}

void FamilySchoolViewController::NewSmsViewControllerDidSend(NewSmsViewController*)
{
    startLoading();
}

void FamilySchoolViewController::SearchViewControllerDidDismiss(SearchViewController*)
{
    // Reloads directly, where the other delegate callbacks go through the inherited startLoading.
    refresh();
}
