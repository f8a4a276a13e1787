/*
 * Shows the pushed-news history and keeps it in step with the server's replies. Both kinds of pull
 * go through `sendHistoryRequest`, and the newest answer reaches `showReply`, which replaces
 * `dataArray`, drops the old cells and reloads the table. The table's height and cell callbacks
 * both use `cellAt`, so the cell that was measured is the one shown. Taps arrive either as a row
 * selection or through a group card's buttons, and both present a page over the list.
 */
#include "news/TNewsViewController.h"

#include "news/PhotoBrowserController.h"
#include "news/newWebViewController.h"

#include "app/base/globinfo.h"
#include "app/screens/LoadFailureNotice.h"
#include "app/screens/PushOpenedScreen.h"
#include "app/screens/SpeCommonTableView.h"

#include "services/SpeHttpClicent.h"

#include "platform/foundation/Values.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/Button.h"
#include "platform/ui/Color.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/RefreshFooter.h"
#include "platform/ui/RefreshHeader.h"

#include <QLoggingCategory>

Q_DECLARE_LOGGING_CATEGORY(lcNews)

TNewsViewController::TNewsViewController() = default;

TNewsViewController::~TNewsViewController()
{
    dropCells();
}

// A cell built only to measure its row never reached the table, which owns
// (and deletes) the cells it shows: the rest are this screen's to delete.
void TNewsViewController::dropCells()
{
    for (const QPointer<TNewsViewCell>& cell : std::as_const(cellArray_)) {
        // The `QPointer` is null once its cell has been deleted, so a cell the table has already
        // destroyed is not deleted twice.
        if (cell && !cell->parentWidget())
            delete cell.data();
    }
    cellArray_.clear();
}

void TNewsViewController::viewDidLoad()
{
    // Has to come first: `tableView` is used below without a null check and must exist by then.
    SpeRefreshAndLoadViewController::viewDidLoad();
    setTitle(QStringLiteral("新闻资讯"));
    refreshCount = 1;
    // This screen shows the navigation bar, not the base screen's own.
    if (navigationBG)
        navigationBG->hide();
    if (titleLabel)
        titleLabel->hide();
    auto* back = new plat::Button(QRect(0, 0, 25, 25), nullptr);
    back->setImage(plat::Image::named(QStringLiteral("title_btn_back")));
    back->addTarget([this] { onBack(); });
    navigationItem()->setLeftBarButtonItem(new plat::BarButtonItem(back));
    // The back control is the bar's now; callers that press the base
    // screen's button reach this one.
    backBtn = back;

    view()->setBackgroundColor(globinfo::stringTOColor(QStringLiteral("fafdf7")));
    const QRect screen = plat::screenBounds();
    tableView->setFrame(QRect(0, 0, screen.width(), screen.height() - 64));
    // This plain view stays until a pull-down reply is shown, which either removes it or puts the
    // empty-history text in its place.
    tableView->setBackgroundView(new plat::View());
    tableView->setBackgroundColor(plat::Color::clear());
    tableView->setSeparatorStyle(plat::TableViewCellSeparatorStyle::None);
    tableView->setDataSource(this);
    tableView->setDelegate(this);
}

void TNewsViewController::viewDidAppear(bool animated)
{
    SpeRefreshAndLoadViewController::viewDidAppear(animated);
    // The base screen hides the bar before every appearance.
    if (plat::NavigationController* nav = navigationController())
        nav->setNavigationBarHidden(false, false);
}

void TNewsViewController::requestData(bool isRefresh)
{
    if (isRefresh)
        headerRereshing();
    else
        footerRereshing();
}

void TNewsViewController::headerRereshing()
{
    sendHistoryRequest(Request::PullDown);
}

void TNewsViewController::footerRereshing()
{
    sendHistoryRequest(Request::PullUp);
}

// Asks for the list from its start on, never for a single further page, which is why `showReply`
// can replace `dataArray` instead of appending to it.
void TNewsViewController::sendHistoryRequest(Request kind)
{
    // Raised before the size is computed: from the initial 1, the first pull up asks for 10 * 2 =
    // 20 records and the second for 30.
    if (kind == Request::PullUp)
        ++refreshCount;
    const int size = kind == Request::PullDown ? kPageSize : kPageSize * refreshCount;
    // A pull down and a pull up may both be on their way: only the newest
    // answer is shown; an earlier one answered late ends its own pull.
    const quint64 ticket = listAsked_.ask();
    // The answer may come after the screen is gone; the guarded pointer lets both callbacks notice
    // that.
    QPointer<TNewsViewController> self(this);
    // Reads `self` and `tableView` unchecked, so both callbacks test them before calling it. It
    // stops only the control of its own kind: a late pull-up answer leaves a running pull down
    // spinning.
    auto endPull = [self, kind] {
        if (kind == Request::PullUp && self->tableView->_footer)
            self->tableView->_footer->endRefreshing();
        if (kind == Request::PullDown && self->tableView->_header)
            self->tableView->_header->endRefreshing();
    };
    SpeHttpClicent::sharedClient().getPushHistoryListMsgId(
        QStringLiteral("0"), size,
        [self, kind, ticket, endPull](const QVariant& reply) {
            if (!self || !self->tableView)
                return;
            // `showReply` stops the spinner itself, so `endPull` is needed only for an answer that
            // was overtaken.
            if (self->listAsked_.answered(ticket))
                self->showReply(kind, reply);
            else
                endPull();
        },
        [self, kind, ticket, endPull](const QVariant&, const plat::HttpError& error) {
            qCInfo(lcNews).noquote() << "pushed-news history failed:" << error.code << error.description;
            // The list stays, and says it could not be loaded; a pull that
            // failed must not keep spinning.
            if (!self || !self->tableView)
                return;
            // Comes before the ticket test, because an overtaken request that failed must still
            // stop its own spinner, though it shows no notice.
            endPull();
            if (!self->listAsked_.answered(ticket))
                return;
            LoadFailureNotice::show(LoadFailureNotice::networkFailedText(), self->view(),
                                    self->dataArray.isEmpty() ? self->tableView : nullptr);
        });
}

// Puts a reply on screen. The order matters: the reload asks `cellAt` by index, so the new records
// must be in place and the old cells forgotten before it, or old cards would appear for new
// records.
void TNewsViewController::showReply(Request kind, const QVariant& reply)
{
    if (!tableView)
        return;
    dataArray = nswItem::listFromReply(reply);
    dropCells();
    // Only a pull down changes the background; a pull-up reply leaves it as it was.
    if (kind == Request::PullDown) {
        if (!dataArray.isEmpty()) {
            tableView->setBackgroundView(nullptr);
        } else {
            // Kept through a guarded pointer: the label is reused while it exists and made anew if
            // it was deleted along the way.
            if (!remindLabel_) {
                remindLabel_ = new plat::Label(tableView->bounds());
                remindLabel_->setText(QStringLiteral("亲！什么新闻资讯都没有哦！"));
                remindLabel_->setTextAlignment(Qt::AlignCenter);
                remindLabel_->setTextColor(plat::Color::gray());
            }
            tableView->setBackgroundView(remindLabel_);
        }
    }
    // Without a data source and a delegate the reload below would have no rows to ask for.
    if (!tableView->dataSource() || !tableView->delegate()) {
        tableView->setDataSource(this);
        tableView->setDelegate(this);
    }
    tableView->reloadData();
    if (kind == Request::PullDown && tableView->_header)
        tableView->_header->endRefreshing();
    if (kind == Request::PullUp && tableView->_footer)
        tableView->_footer->endRefreshing();
}

// Returns the record's cell, building it on first use, or null for an index outside the list. The
// cell gets its delegate here, so one obtained in another way would not report its button taps.
TNewsViewCell* TNewsViewController::cellAt(int index)
{
    if (index < 0 || index >= dataArray.size())
        return nullptr;
    // `dropCells` leaves the list empty, so with 10 records the first call adds 10 null entries;
    // each is filled when its own row is asked for.
    while (cellArray_.size() < dataArray.size())
        cellArray_.append(nullptr);
    if (!cellArray_[index]) {
        TNewsViewCell* cell = TNewsViewCell::cellWithData(dataArray[index]);
        cell->delegate = this;
        cellArray_[index] = cell;
    }
    return cellArray_[index];
}

int TNewsViewController::numberOfRowsInSection(plat::TableView*, int)
{
    return int(dataArray.size());
}

// A height is known only after the card is laid out, so asking for it builds the whole cell, its
// pictures included. An index outside the list counts as 0.
qreal TNewsViewController::heightForRowAtIndexPath(plat::TableView*, const plat::IndexPath& indexPath)
{
    TNewsViewCell* cell = cellAt(indexPath.row);
    return cell ? cell->cellheight : 0;
}

// Cells are not recycled between rows: each record keeps its own, normally the one already built
// for the height.
plat::TableViewCell* TNewsViewController::cellForRowAtIndexPath(plat::TableView*, const plat::IndexPath& indexPath)
{
    return cellAt(indexPath.row);
}

// Opens entry 0 of an article or picture card. A text card (type 3) has nothing further to open.
void TNewsViewController::didSelectRowAtIndexPath(plat::TableView*, const plat::IndexPath& indexPath)
{
    if (indexPath.row < 0 || indexPath.row >= dataArray.size())
        return;
    const nswItem& item = dataArray[indexPath.row];
    const QList<MessageItem> entries = item.messageItems();
    // A record without entries drew no card: there is nothing to open.
    if (entries.isEmpty())
        return;
    if (item.msgtype == QLatin1String("1"))
        openPage(entries.first());
    else if (item.msgtype == QLatin1String("2"))
        qCDebug(lcNews) << "按type为2";
    else if (item.msgtype == QLatin1String("4"))
        openPicture(entries.first());
}

// Looks the record up again in the current list by id and date together, as `newsItem` is the
// cell's own copy. A record that is no longer listed opens nothing. The first match ends the
// search, and the index is checked against that record's entries.
void TNewsViewController::onTap(int index, const nswItem& newsItem)
{
    for (const nswItem& item : std::as_const(dataArray)) {
        if (item.newsId != newsItem.newsId || item.create_date != newsItem.create_date)
            continue;
        const QList<MessageItem> entries = item.messageItems();
        if (index >= 0 && index < entries.size())
            openPage(entries[index]);
        return;
    }
}

// Presents the page over the list instead of pushing it, so it does not join the stack that
// `onBack` unwinds.
void TNewsViewController::openPage(const MessageItem& entry)
{
    auto* page = new newWebViewController();
    page->webUrl = entry.weburl;
    page->subTitle = entry.title;
    page->setModalTransitionStyle(plat::ViewController::ModalTransitionStyle::CrossDissolve);
    presentViewController(page, true);
}

void TNewsViewController::openPicture(const MessageItem& entry)
{
    auto* browser = new PhotoBrowserController();
    browser->urlString = entry.fileurl;
    // The picture page gets a fixed heading; the entry's own title is not passed on.
    browser->subTitle = QStringLiteral("图片信息");
    browser->setModalTransitionStyle(plat::ViewController::ModalTransitionStyle::CrossDissolve);
    presentViewController(browser, true);
}

// Reached from the bar's button and, through `backBtnClicked`, from callers that use the base
// screen's back action.
void TNewsViewController::onBack()
{
    // How the history was opened decides: opened from the messages tab it
    // goes back there, whatever the flags say.
    if (PushOpenedScreen::presentedAlone(this)) {
        PushOpenedScreen::dismissAndClearFlags(this);
        return;
    }
    // Goes to the root, not one step back, so screens in between are removed too. Without a
    // navigation controller nothing happens.
    if (plat::NavigationController* nav = navigationController())
        nav->popToRootViewControllerAnimated(true);
}
