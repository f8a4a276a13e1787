/*
 * Fetches a month's messages or the favourites and shows them in a table, with commandType_
 * choosing the branch. Loading, appearing, pulling, a new month and a removal run HttpRequest,
 * while the search button sends its own request. Both draw a ticket from listAsked_, and an answer
 * whose ticket is no longer the newest is dropped. Accepted answers replace messages or favourites
 * and build the table on first use. commandType_ must be set before the view loads, since the
 * title, the month button and the long press are set up only once.
 */
#include "SubParentViewController.h"

#include "app/screens/PushOrDelete.h"
#include "familyschool/DetailParentViewController.h"
#include "familyschool/FamilySchoolLog.h"
#include "familyschool/SMSClinet.h"
#include "familyschool/ShowChatTableViewCell.h"
#include "familyschool/TSLocateView.h"

#include "services/CommunityClient.h"
#include "services/SpeHttpClicent.h"

#include "app/base/LoginUserUtil.h"
#include "app/screens/GlowboxHelper.h"
#include "app/screens/LoadFailureNotice.h"

#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/Values.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/Button.h"
#include "platform/ui/Color.h"
#include "platform/ui/Font.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/RefreshHeader.h"

#include <QDate>

namespace {

constexpr int kLongPressMs = 500;

// didSelectRowAtIndexPath looks for exactly this text inside a message, so a change here stops the
// replacement there.
const QString kLoginHint = QStringLiteral("请登录Qorvi手机客户端查看");
constexpr char kPageSize[] = "25";

QString currentMonth()
{
    return QDate::currentDate().toString(QStringLiteral("yyyyMM"));
}

// A reply without a "favoritelist" array gives an empty list, and entries that are not
// dictionaries are skipped, so a malformed reply looks like a box without favourites.
QList<favItem> favItemsOf(const QVariant& reply)
{
    QList<favItem> items;
    const QVariant list = plat::valueForKey(reply, QStringLiteral("favoritelist"));
    if (!plat::isArray(list))
        return items;
    for (const QVariant& entry : list.toList()) {
        if (plat::isDictionary(entry))
            items.append(favItem::fromDictionary(entry.toMap()));
    }
    return items;
}

} // namespace

// The month is taken once, at construction; a page left open past the month's end keeps listing
// the old one.
SubParentViewController::SubParentViewController() : month_(currentMonth()) {}

SubParentViewController::~SubParentViewController()
{
    // The observer's handler captures this, so it must be gone before the object is, even if the
    // page is destroyed without viewWillDisappear.
    plat::NotificationCenter::defaultCenter().removeObserver(this);
}

int SubParentViewController::rowCount() const
{
    return int(isFavourites() ? favourites.size() : messages.size());
}

void SubParentViewController::viewDidLoad()
{
    setTitle(isFavourites() ? QStringLiteral("我的收藏") : QStringLiteral("家校互动"));
    view()->setBackgroundColor(plat::Color::rgb(231, 231, 231));
    auto* back = new plat::Button(QRect(0, 0, 25, 25), nullptr);
    back->setImage(plat::Image::named(QStringLiteral("title_btn_back")));
    back->addTarget([this] { onBack(); });
    navigationItem()->setLeftBarButtonItem(new plat::BarButtonItem(back));
    if (!isFavourites()) {
        monthItem = new plat::BarButtonItem(monthTitle(), [this] { showMonthSheet(); });
        navigationItem()->setRightBarButtonItem(monthItem);
    }
    // Comes before the request, because the table and the empty panel are placed below bgImageView
    // when an answer arrives.
    CreatSearchView();
    HttpRequest();
}

void SubParentViewController::viewWillAppear(bool animated)
{
    plat::ViewController::viewWillAppear(animated);
    // Registered only while the page is showing, so a month chosen on another page does not change
    // this one.
    plat::NotificationCenter::defaultCenter().addObserver(
        this, MonthChangedNotification,
        [this](const plat::Notification& notification) { monthChosen(plat::stringValue(notification.object)); });
    // Coming back from a detail refreshes the list. HttpRequest does not read the search field, so
    // search results give way to the plain list.
    HttpRequest();
}

void SubParentViewController::viewWillDisappear(bool animated)
{
    plat::ViewController::viewWillDisappear(animated);
    plat::NotificationCenter::defaultCenter().removeObserver(this, MonthChangedNotification);
}

void SubParentViewController::onBack()
{
    if (plat::NavigationController* nav = navigationController())
        nav->popViewControllerAnimated(true);
}

void SubParentViewController::CreatSearchView()
{
    bgImageView = new plat::ImageView(QRect(5, 6, view()->width() - 60, 39), view());
    bgImageView->setImage(plat::Image::named(QStringLiteral("newtable1")));
    bgImageView->setUserInteractionEnabled(true);

    searchField = new plat::TextField(QRect(5, 0, bgImageView->width() - 10, 39), bgImageView);
    searchField->setFont(plat::Font::systemFont(13));
    searchField->setPlaceholder(QStringLiteral("输入搜索内容"));
    searchField->setReturnKeyType(plat::ReturnKeyType::Search);
    searchField->setDelegate(this);

    // At a view width of 320 the field's background covers 5 to 264, so the button starts at 267
    // and ends at 316.
    searchButton = new plat::Button(QRect(bgImageView->frame().right() + 1 + 2, 6, 50, 39), view());
    searchButton->setImage(plat::Image::named(QStringLiteral("newbuttun1")));
    searchButton->addTarget([this] { searchbuttonClick(); });
}

bool SubParentViewController::textFieldShouldReturn(plat::TextField* textField)
{
    textField->resignFirstResponder();
    return true;
}

QString SubParentViewController::monthTitle() const
{
    // The day "01" completes the date so that it can be parsed: "202403" becomes "2024年3月",
    // without a leading zero. A month that does not parse is shown as it stands.
    const QDate date = QDate::fromString(month_ + QStringLiteral("01"), QStringLiteral("yyyyMMdd"));
    return date.isValid() ? QStringLiteral("%1年%2月").arg(date.year()).arg(date.month()) : month_;
}

void SubParentViewController::showMonthSheet()
{
    view()->endEditing();
    auto* sheet = new TSLocateView(QStringLiteral("选择月份"), month_);
    sheet->showInView(view(), 0);
}

void SubParentViewController::monthChosen(const QString& month)
{
    // Cancelling the sheet keeps the month shown.
    if (month.isEmpty() || month == month_)
        return;
    // Stored first, since monthTitle and HttpRequest both read month_.
    month_ = month;
    if (monthItem)
        monthItem->setTitle(monthTitle());
    HttpRequest();
}

void SubParentViewController::HttpRequest()
{
    // The answer can come after the page is gone. The QPointer is tested before listAsked_ is
    // touched, so a late answer never reaches a deleted page.
    QPointer<SubParentViewController> self(this);
    const quint64 ticket = listAsked_.ask();
    const auto answered = [self, ticket] { return self && self->listAsked_.answered(ticket); };
    if (isFavourites()) {
        SpeHttpClicent::sharedClient().getFavoriteListWithCurrentUserId(
            LoginUserUtil::userId(), QString(""),
            [self, answered](const QVariant& reply) {
                if (answered())
                    self->favouritesArrived(favItemsOf(reply), false);
            },
            [self, answered](const QVariant&, const plat::HttpError&) {
                if (answered())
                    self->loadFailed();
            });
        return;
    }
    SMSClinet::sharedClient().sendbox(
        queryType_, commandType_, month_, QStringLiteral("0"), QString::fromLatin1(kPageSize), QString(""),
        [self, answered](const SMSMsgList& list) {
            if (answered())
                self->listArrived(list, false);
        },
        [self, answered](const QVariant&, const plat::HttpError&) {
            if (answered())
                self->loadFailed();
        });
}

void SubParentViewController::loadFailed()
{
    // CreatShowView removes an older notice, so it has to run before the new one is shown. It also
    // makes sure the table exists when the very first load fails; the table is handed to the
    // notice only when there are no rows.
    doneLoadingTableViewData();
    CreatShowView();
    LoadFailureNotice::show(LoadFailureNotice::networkFailedText(), view(), rowCount() == 0 ? shouTableView : nullptr);
}

void SubParentViewController::listArrived(const SMSMsgList& list, bool fromSearch)
{
    // A refused answer leaves messages untouched.
    if (!list.succeeded()) {
        refused(plat::stringValue(list.desc));
        return;
    }
    messages = list.msgList;
    // Only a search shows the empty panel; a month without messages shows an empty table.
    if (fromSearch && messages.isEmpty()) {
        showEmptyResult();
        return;
    }
    CreatShowView();
    doneLoadingTableViewData();
}

void SubParentViewController::favouritesArrived(const QList<favItem>& items, bool fromSearch)
{
    // No refusal is checked here: the callers pass on only items they have already read from an
    // answer.
    favourites = items;
    if (fromSearch && favourites.isEmpty()) {
        showEmptyResult();
        return;
    }
    CreatShowView();
    doneLoadingTableViewData();
}

void SubParentViewController::refused(const QString& desc)
{
    // Whatever the outcome, a pull in progress ends.
    doneLoadingTableViewData();
    plat::AlertView::show(QStringLiteral("获取数据失败"), desc, QStringLiteral("确定"));
}

// Builds the table at the first call and later only reloads it, so it can be called for each
// answer. The empty panel goes first, as it would cover the rows.
void SubParentViewController::CreatShowView()
{
    hideEmptyResult();
    if (!shouTableView) {
        // Just below the search bar: 6 + 39 - 1 = 44, plus 4 gives 48.
        const int top = bgImageView->frame().bottom() + 1 + 3;
        shouTableView = new plat::TableView(QRect(0, top, view()->width(), view()->height() - top),
                                            plat::TableViewStyle::Plain, view());
        shouTableView->setAutoresizingMask(plat::View::FlexibleWidth | plat::View::FlexibleHeight);
        shouTableView->setDataSource(this);
        shouTableView->setDelegate(this);
        refreshView = new plat::RefreshHeader();
        refreshView->attachTo(shouTableView);
        refreshView->setDelegate(this);
        // The press location is relative to the visible area, so the scroll offset is added: a
        // press at 100 with the list scrolled by 240 is 340 in the content, which is row 5
        // (counted from 0) at 60 a row.
        if (isFavourites()) {
            // A long press on a favourite offers to remove it; rows are
            // found in content coordinates.
            shouTableView->setLongPressHandler(
                [this](const QPoint& location) { removeFavouriteAt(location + shouTableView->contentOffset()); },
                kLongPressMs);
        }
    }
    LoadFailureNotice::clear(shouTableView);
    shouTableView->reloadData();
}

// Ends a pull and redraws from the current lists. It may run before the table and refresh header
// exist, for example when the first answer is a refusal, hence the null checks.
void SubParentViewController::doneLoadingTableViewData()
{
    qCInfo(lcFamilySchool) << "stop loading";
    reloading = false;
    if (refreshView && refreshView->isRefreshing())
        refreshView->endRefreshing();
    if (shouTableView)
        shouTableView->reloadData();
}

void SubParentViewController::refreshViewBeginRefreshing(plat::RefreshComponent*)
{
    qCInfo(lcFamilySchool) << "dragging!!!";
    // Stays set until doneLoadingTableViewData. A later request can overtake this one and have its
    // answer dropped, so each outcome of any list request, failures included, must end in that
    // call or the header keeps spinning.
    reloading = true;
    HttpRequest();
}

void SubParentViewController::showEmptyResult()
{
    doneLoadingTableViewData();
    // A second empty search keeps the panel already there instead of stacking another on it.
    if (emptyPanel)
        return;
    const int top = bgImageView->frame().bottom() + 1 + 2;
    auto* panel = new plat::View(QRect(0, top, view()->width(), view()->height()), view());
    panel->setBackgroundColor(plat::Color::white());
    auto* label = new plat::Label(QRect(view()->width() / 2 - 40, 100, 200, 30), panel);
    label->setFont(plat::Font::systemFont(13));
    label->setText(QStringLiteral("搜索结果为空"));
    emptyPanel = panel;
}

void SubParentViewController::hideEmptyResult()
{
    // A QPointer turns null when the panel is deleted, so a stale one is never touched.
    if (emptyPanel)
        emptyPanel->removeFromSuperview();
}

void SubParentViewController::searchbuttonClick()
{
    searchField->resignFirstResponder();
    const QString keyword = searchField->text();
    QPointer<SubParentViewController> self(this);
    // Drawing a ticket also cancels the effect of a load still under way, which would otherwise
    // replace the search results.
    const quint64 ticket = listAsked_.ask();
    const auto answered = [self, ticket] { return self && self->listAsked_.answered(ticket); };
    if (isFavourites()) {
        CommunityClient::sharedClient().getfavBoxList(
            keyword,
            [self, answered](const std::optional<QList<favItem>>& items, const std::optional<plat::HttpError>& error) {
                if (!answered())
                    return;
                // Items count only when no error came with them. Otherwise the rows shown before
                // the search stay, since favourites is not cleared beforehand.
                if (items && !error)
                    self->favouritesArrived(*items, true);
                else
                    self->doneLoadingTableViewData(); // a pull it overtook ends too
            });
        return;
    }
    // Old messages go before the answer comes, so a failed search leaves the table empty. The
    // reload must follow at once, as the table would otherwise ask for rows that no longer exist.
    messages.clear();
    if (shouTableView)
        shouTableView->reloadData();
    SMSClinet::sharedClient().sendbox(
        queryType_, commandType_, month_, QStringLiteral("0"), QString::fromLatin1(kPageSize), keyword,
        [self, answered](const SMSMsgList& list) {
            if (answered())
                self->listArrived(list, true);
        },
        [self, answered](const QVariant&, const plat::HttpError&) {
            if (answered())
                self->doneLoadingTableViewData(); // a pull it overtook ends too
        });
}

int SubParentViewController::numberOfRowsInSection(plat::TableView*, int)
{
    return rowCount();
}

// Rows are read without a range check, so each change of messages or favourites has to be followed
// by reloadData.
plat::TableViewCell* SubParentViewController::cellForRowAtIndexPath(plat::TableView* tableView,
                                                                    const plat::IndexPath& indexPath)
{
    auto* cell = qobject_cast<ShowChatTableViewCell*>(
        tableView->dequeueReusableCellWithIdentifier(QString::fromLatin1(ShowChatTableViewCell::ReuseIdentifier)));
    if (!cell)
        cell = new ShowChatTableViewCell(plat::TableViewCellStyle::Default,
                                         QString::fromLatin1(ShowChatTableViewCell::ReuseIdentifier));
    cell->setSelectionStyle(plat::TableViewCellSelectionStyle::None);
    cell->setSeparatorInset(0);
    const int width = view()->width();
    const int row = indexPath.row;
    // A reused cell keeps the frames and texts of its previous row. The sent box sets neither this
    // frame nor the right label, so both are reset for each row.
    cell->timeLable->setFrame(QRect(10, 3, 200, 30));
    cell->sendLable->setText(QString());
    if (isFavourites()) {
        const favItem& item = favourites.at(row);
        // At a width of 320 the name covers 10 to 169 and the date 180 to 309, so a long name
        // cannot run into the date.
        cell->timeLable->setFrame(QRect(10, 3, width - 160, 30));
        cell->timeLable->setText(item.content_user_name);
        cell->sendLable->setFrame(QRect(width - 140, 3, 130, 30));
        cell->sendLable->setTextAlignment(Qt::AlignRight);
        cell->sendLable->setText(item.favorite_at);
        cell->contentLable->setText(item.content);
        return cell;
    }
    const SMSMsg& msg = messages.at(row);
    if (commandType_ == QLatin1String("receive_box")) {
        cell->timeLable->setFrame(QRect(10, 3, width - 150, 30));
        cell->timeLable->setText(QStringLiteral("来自:") + msg.sendername);
        cell->sendLable->setFrame(QRect(width - 130, 3, 120, 30));
        cell->sendLable->setTextAlignment(Qt::AlignRight);
        cell->sendLable->setText(msg.timestamp);
    } else {
        cell->timeLable->setText(msg.timestamp);
    }
    cell->contentLable->setText(msg.content);
    return cell;
}

void SubParentViewController::didSelectRowAtIndexPath(plat::TableView* tableView, const plat::IndexPath& indexPath)
{
    tableView->deselectRowAtIndexPath(indexPath, false);
    if (isFavourites() || indexPath.row < 0 || indexPath.row >= messages.size())
        return;
    // A reference, not a copy: the replacement below changes the stored message, so the row shows
    // the new text too after the next reload.
    SMSMsg& msg = messages[indexPath.row];
    // The hint gives way to "点击查看" only when the message has a link to open.
    if (!msg.weburl.isEmpty())
        msg.content.replace(kLoginHint, QStringLiteral("点击查看"));
    auto* detail = new DetailParentViewController();
    detail->msgid = msg.msg_id;
    detail->timestamp = msg.timestamp;
    detail->receiveId = msg.senderidd;
    detail->content = msg.content;
    detail->sendName = msg.sendername;
    detail->cnt = msg.cnt;
    detail->msgType = msg.msg_type;
    detail->url = msg.weburl;
    // For the other boxes the detail keeps its own default.
    if (commandType_ == QLatin1String("receive_box"))
        detail->commandType = QStringLiteral("receive_box");
    pushOrDelete(this, detail);
}

void SubParentViewController::removeFavouriteAt(const QPoint& location)
{
    // A press below the last row finds no valid row and is ignored.
    const plat::IndexPath row = shouTableView->indexPathForRowAtPoint(location);
    if (!row.isValid() || row.row >= favourites.size())
        return;
    // Kept in a member because the alert is answered later, in clickedButtonAtIndex.
    indexpath = row.row;
    removeAlert_ = new plat::AlertView(QStringLiteral("温馨提示"), QStringLiteral("你确定要取消收藏吗?"), this,
                                       QStringLiteral("取消"), {QStringLiteral("确定")});
    removeAlert_->show();
}

void SubParentViewController::clickedButtonAtIndex(plat::AlertView* alertView, int buttonIndex)
{
    // Button 0 cancels and button 1 confirms. The index is checked again, since a reload while the
    // alert was open may have shortened the list.
    if (alertView != removeAlert_ || buttonIndex != 1 || indexpath < 0 || indexpath >= favourites.size())
        return;
    QPointer<SubParentViewController> self(this);
    SpeHttpClicent::sharedClient().deleteFavoriteWithCurrentUserId(
        LoginUserUtil::userId(), favourites.at(indexpath).id,
        [self](const QVariant& reply) {
            if (!self)
                return;
            const QVariant code = plat::valueForKey(reply, QStringLiteral("code"));
            // Success needs a code that is present and 0; a reply without one counts as a failure.
            // The row is not taken out here: the list is fetched again and replaces favourites.
            if (!plat::isNil(code) && plat::intValue(code) == 0)
                self->HttpRequest();
            else
                GlowboxHelper::showMsg(QStringLiteral("通讯失败"), self->view());
        },
        {});
}
