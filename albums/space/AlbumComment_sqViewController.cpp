/*
 * Shows the comments of one photo in a table and fetches them page by page. getListData asks the
 * client for a page, and an accepted answer travels through
 * AlbumCommentListDataChangedNotification to gotoShowList, which replaces tablist or extends it
 * and reloads the table. AlbumCommentViewtype must be set before the request, since both the list
 * and the error handling read it when the answer comes. listAsked_ lets only the newest answer
 * through, and b_more decides whether a load-more row follows the comments.
 */
#include "AlbumComment_sqViewController.h"

#include "SpaceScreens_sq.h"

#include "albums/AlbumControls.h"
#include "albums/AlbumStacks.h"
#include "albums/CommentRows.h"
#include "albums/UnseenEntries.h"

#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/ActivityIndicatorView.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/Color.h"
#include "platform/ui/Font.h"
#include "platform/ui/Label.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TableViewCell.h"

AlbumComment_sqViewController::AlbumComment_sqViewController() = default;

AlbumComment_sqViewController::~AlbumComment_sqViewController()
{
    // The observer blocks capture a bare this, so none may stay registered once the screen is
    // gone.
    plat::NotificationCenter::defaultCenter().removeObserver(this);
}

void AlbumComment_sqViewController::viewDidLoad()
{
    PullRefreshTableViewController::viewDidLoad();
    setTitle(QStringLiteral("照片评论"));
    b_more = true;
    list_page = 1;
    AlbumCommentViewtype = 0;
    tableView()->setRowHeight(60);
    tableView()->setSeparatorColor(plat::Color::clear());
    tableView()->setBackgroundColor(plat::Color::white());
    tablist.clear();
    navigationItem()->setLeftBarButtonItem(albumcontrols::backItem([this] { backPage(); }));
    // Registered before the first request, because the answer reaches the table only through this
    // notification.
    observeList();
    getListData(1, 0);
}

void AlbumComment_sqViewController::observeList()
{
    plat::NotificationCenter& center = plat::NotificationCenter::defaultCenter();
    // Runs from viewDidLoad and again from viewWillAppear. Dropping the earlier registration first
    // keeps it at one; with two, a page would pass through gotoShowList twice, and the second pass
    // would find nothing new and clear b_more.
    center.removeObserver(this, AlbumCommentListDataChangedNotification);
    center.addObserver(this, AlbumCommentListDataChangedNotification, [this](const plat::Notification& n) {
        // Another stack posts its own records under the same name.
        if (n.object.metaType() == QMetaType::fromType<QList<AlbumCommentInfo_sq>>())
            gotoShowList(n.object.value<QList<AlbumCommentInfo_sq>>());
    });
}

void AlbumComment_sqViewController::viewWillAppear(bool animated)
{
    PullRefreshTableViewController::viewWillAppear(animated);
    observeList();
    // Removed before it is added, so repeated appearances don't pile up observers.
    SpaceScreens_sq::stopObservingShowNotifition(this);
    SpaceScreens_sq::observeShowNotifition(this);
}

void AlbumComment_sqViewController::viewWillDisappear(bool animated)
{
    PullRefreshTableViewController::viewWillDisappear(animated);
    // Lists are taken only while the screen is on view; viewWillAppear registers again.
    plat::NotificationCenter::defaultCenter().removeObserver(this, AlbumCommentListDataChangedNotification);
    SpaceScreens_sq::stopObservingShowNotifition(this);
}

void AlbumComment_sqViewController::getListData(int page, qint64 msgId)
{
    SpaceScreens_sq::showWaiting(view(), QStringLiteral("加载中..."));
    // A refresh and a page more: only the answer to the newest request is
    // shown (a page more is not asked while another request is on its way).
    const quint64 ticket = listAsked_.ask();
    // The request can outlive the screen, so the blocks hold a QPointer, which turns null when the
    // screen is destroyed, and test it before touching anything.
    QPointer<AlbumComment_sqViewController> self(this);
    AlbumClient_sq::sharedClient().albumcommentlist(
        page, plat::UserDefaults::standard().stringForKey(QStringLiteral("pid")), msgId,
        [self, ticket](const AlbumCommentList_sq& reply) {
            // An answer overtaken by a newer request leaves here, before list_page, the spinner or
            // the waiting view is changed; those now belong to the newer request.
            if (!self || !self->listAsked_.answered(ticket))
                return;
            if (self->loadMoreIndicator_)
                self->loadMoreIndicator_->stopAnimating();
            SpaceScreens_sq::hideWaiting(self->view());
            if (reply.result != QLatin1String("1")) {
                // loadMore raised list_page before asking, so a refused page is taken back: 2
                // becomes 1 and the next try asks for 2 again. A refresh has already set the page
                // to 1 and needs no correction.
                if (self->AlbumCommentViewtype == 1)
                    --self->list_page;
                albumstacks::showRefusal(reply.desc);
            } else {
                // The records go out as a QList<AlbumCommentInfo_sq> in a QVariant, the exact type
                // observeList tests for.
                plat::NotificationCenter::defaultCenter().postNotificationName(AlbumCommentListDataChangedNotification,
                                                                               QVariant::fromValue(reply.albumList));
            }
            self->stopLoading();
        },
        [self, ticket](const plat::HttpError&) {
            if (!self || !self->listAsked_.answered(ticket))
                return;
            if (self->loadMoreIndicator_)
                self->loadMoreIndicator_->stopAnimating();
            // Same step back as for a refusal, so that a failed connection doesn't skip a page.
            if (self->AlbumCommentViewtype == 1)
                --self->list_page;
            self->stopLoading();
            SpaceScreens_sq::hideWaiting(self->view());
            self->showMsg(QStringLiteral("通讯失败"));
        });
}

void AlbumComment_sqViewController::refresh()
{
    // Mode and page are reset before the request. If a further page is still on its way, its
    // ticket is now outdated, so it can neither be appended nor lower list_page.
    AlbumCommentViewtype = 0;
    list_page = 1;
    b_more = true;
    getListData(1, 0);
}

void AlbumComment_sqViewController::triggerLoadMore()
{
    // Goes on only if the table, as last loaded, shows the load-more row: 20 comments need 21
    // rows. The test for an empty list also guards tablist.last() in loadMore.
    if (tablist.isEmpty() || tableView()->numberOfRowsInSection(0) != tablist.size() + 1)
        return;
    loadMore();
}

void AlbumComment_sqViewController::loadMore()
{
    // A second request would raise list_page again and outdate the first, whose page would then be
    // lost.
    if (listAsked_.waiting())
        return;
    AlbumCommentViewtype = 1;
    ++list_page;
    if (loadMoreIndicator_)
        loadMoreIndicator_->startAnimating();
    // Needs a non-empty tablist, which both callers check. The id of the last comment shown tells
    // the service where to go on; toLongLong gives 0 for a text that is not a number.
    getListData(list_page, tablist.last().m_strCommentId.toLongLong());
}

void AlbumComment_sqViewController::gotoShowList(const QList<AlbumCommentInfo_sq>& list)
{
    if (AlbumCommentViewtype == 1) {
        // Comments are matched by id, so entries already shown are not repeated. A page that
        // brings nothing new counts as the end: b_more goes false and the load-more row vanishes
        // until refresh sets it again.
        if (appendUnseen(tablist, list, [](const AlbumCommentInfo_sq& c) { return c.m_strCommentId; }) > 0) {
            b_more = true;
        } else {
            b_more = false;
            showMsg(QStringLiteral("已没有更多数据"));
        }
    } else {
        tablist = list;
    }
    tableView()->reloadData();
}

int AlbumComment_sqViewController::numberOfRowsInSection(plat::TableView*, int)
{
    // The extra row is there even for an empty list, so 0 comments with b_more set give 1 row.
    return int(tablist.size()) + (b_more ? 1 : 0);
}

FamilySchoolCell* AlbumComment_sqViewController::commentRow(int row)
{
    const AlbumCommentInfo_sq& c = tablist.at(row);
    FamilySchoolCell* cell = commentrow::make(c.m_strName, c.m_strTime, c.m_strContent);
    // The tag carries the row's index in tablist, the kind of number OnCommentId looks up.
    cell->setTag(row);
    cell->setDelegate(this);
    return cell;
}

plat::TableViewCell* AlbumComment_sqViewController::cellForRowAtIndexPath(plat::TableView* table,
                                                                          const plat::IndexPath& indexPath)
{
    if (indexPath.row < tablist.size()) {
        const QString reuse = QStringLiteral("CellIdentifier");
        plat::TableViewCell* cell = table->dequeueReusableCellWithIdentifier(reuse);
        if (!cell) {
            cell = new plat::TableViewCell(plat::TableViewCellStyle::Subtitle, reuse);
            cell->setSelectionStyle(plat::TableViewCellSelectionStyle::None);
        }
        // The comment's view is built anew each time, as a reused cell may still show another
        // comment.
        commentrow::show(cell, commentRow(indexPath.row));
        return cell;
    }
    const QString reuse = QStringLiteral("LoadMoreCell");
    plat::TableViewCell* cell = table->dequeueReusableCellWithIdentifier(reuse);
    if (!cell) {
        cell = new plat::TableViewCell(plat::TableViewCellStyle::Default, reuse);
        cell->setSelectionStyle(plat::TableViewCellSelectionStyle::None);
        cell->textLabel()->setTextAlignment(Qt::AlignCenter);
        cell->textLabel()->setFont(plat::Font::systemFont(15));
        auto* spinner = new plat::ActivityIndicatorView(plat::ActivityIndicatorView::Style::Gray);
        spinner->setHidesWhenStopped(true);
        spinner->stopAnimating();
        cell->setAccessoryView(spinner);
        // Kept only when the cell is created; a reused cell brings its spinner along. The QPointer
        // turns null if the spinner is destroyed, hence the tests before each use.
        loadMoreIndicator_ = spinner;
    }
    cell->textLabel()->setText(b_more ? QStringLiteral("点击加载更多") : QString());
    return cell;
}

qreal AlbumComment_sqViewController::heightForRowAtIndexPath(plat::TableView*, const plat::IndexPath& indexPath)
{
    // The load-more row has index tablist.size(), so it must be caught before tablist.at().
    if (indexPath.row >= tablist.size())
        return 60;
    const AlbumCommentInfo_sq& c = tablist.at(indexPath.row);
    // Measured from the same three texts that commentRow lays out; a change to one must be made in
    // the other.
    return commentrow::height(c.m_strName, c.m_strTime, c.m_strContent);
}

void AlbumComment_sqViewController::didSelectRowAtIndexPath(plat::TableView*, const plat::IndexPath& indexPath)
{
    if (indexPath.row != tablist.size())
        return;
    // With no comment shown there is no last id to go on from, so nothing is requested. An empty
    // list in append mode takes the "no more data" path of gotoShowList, which shows the message
    // and reloads without the row.
    if (tablist.isEmpty()) {
        b_more = false;
        AlbumCommentViewtype = 1;
        gotoShowList({});
        return;
    }
    loadMore();
}

QString AlbumComment_sqViewController::OnCommentId(int commentId)
{
    // The argument is an index into tablist, not a comment's id, and the list may have become
    // shorter since the row was made. Row 0 holding id 37 gives "photoComment:37"; an index out of
    // range gives an empty text.
    if (commentId < 0 || commentId >= tablist.size())
        return QString();
    return QStringLiteral("photoComment:%1").arg(tablist.at(commentId).m_strCommentId);
}

void AlbumComment_sqViewController::OnReportRet(bool accepted)
{
    showMsg(accepted ? QStringLiteral("举报成功") : QStringLiteral("举报失败"));
}

void AlbumComment_sqViewController::backPage()
{
    SpaceScreens_sq::goBack(this);
}

void AlbumComment_sqViewController::showMsg(const QString& text)
{
    SpaceScreens_sq::showMsg(text, view());
}
