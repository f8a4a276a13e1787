/*
 * Loads the comments of one photo page by page and shows them in a table with one extra row at the
 * end for loading more. An answer does not go straight into the table: `getListData` posts it as a
 * notification, and the observer set by `observeList` hands it to `gotoShowList`. There
 * `loadMore_` decides between appending and replacing, so it must be set before a request starts.
 * The row methods all read `commentList_`, which is why the table is reloaded after each change to
 * it.
 */
#include "AlbumCommentViewController.h"

#include "AlbumStackSupport.h"
#include "FamilySchoolCell.h"

#include "albums/AlbumControls.h"
#include "albums/AlbumStacks.h"
#include "albums/CommentRows.h"

#include "app/screens/GlowboxHelper.h"

#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/Color.h"
#include "platform/ui/Font.h"
#include "platform/ui/Label.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TableViewCell.h"

#include <QPointer>

namespace {

const QString kCellIdentifier = QStringLiteral("CellIdentifier");

} // namespace

// Each id falls back on its own: with an `aid` of "7" and no `pid`, the album is 7 and the photo
// is the stored one. Both are settled here, so a later change of the stored values does not move
// an open screen to another photo.
AlbumCommentViewController::AlbumCommentViewController(const QString& aid, const QString& pid)
    : aid_(aid.isEmpty() ? albumstack::storedText(albumstack::kAidKey) : aid)
    , pid_(pid.isEmpty() ? albumstack::storedText(albumstack::kPidKey) : pid)
{
}

AlbumCommentViewController::~AlbumCommentViewController()
{
    // Removes whatever is still registered, which matters for a screen that was loaded, and so
    // observes its list, but never went through `viewWillDisappear`.
    plat::NotificationCenter::defaultCenter().removeObserver(this);
}

void AlbumCommentViewController::viewDidLoad()
{
    PullRefreshTableViewController::viewDidLoad();
    setTitle(QStringLiteral("照片评论"));
    view()->setBackgroundColor(plat::Color::white());
    tableView()->setRowHeight(60);
    tableView()->setSeparatorColor(plat::Color::clear());
    commentList_.clear();
    navigationItem()->setLeftBarButtonItem(albumcontrols::backItem([this] { backPage(); }));
    // The observer is set before the first request goes out, so the answer has a receiver even if
    // it comes before `viewDidAppear`.
    observeList();
    getListData(QStringLiteral("0"), PageSize);
}

void AlbumCommentViewController::observeList()
{
    albumstack::observeOwnList<AlbumCommentInfo>(this, AlbumCommentListDataChangedNotification, postingReply_,
                                                 [this](const QList<AlbumCommentInfo>& list) { gotoShowList(list); });
}

void AlbumCommentViewController::viewDidAppear(bool animated)
{
    PullRefreshTableViewController::viewDidAppear(animated);
    // Set again at each appearance, because `viewWillDisappear` takes the list observer away.
    observeList();
    plat::NotificationCenter::defaultCenter().addObserver(
        this, ShowNotifition, [this](const plat::Notification&) { albumstacks::presentEmptyScreen(this); });
}

void AlbumCommentViewController::viewWillDisappear(bool animated)
{
    PullRefreshTableViewController::viewWillDisappear(animated);
    plat::NotificationCenter& center = plat::NotificationCenter::defaultCenter();
    center.removeObserver(this, AlbumCommentListDataChangedNotification);
    center.removeObserver(this, ShowNotifition);
}

void AlbumCommentViewController::getListData(const QString& msgid, const QString& pageSize)
{
    albumstack::showWaiting(view(), QStringLiteral("加载中..."));
    // As it loads, at a pull and a page more: only the answer to the newest
    // request is shown.
    const quint64 ticket = listAsked_.ask();
    // The shared client outlives this screen, so the callbacks hold a guarded pointer; it turns
    // null once the screen is deleted, and the answer is then dropped.
    QPointer<AlbumCommentViewController> self(this);
    AlbumClient::sharedClient().albumcommentlist(
        aid_, pid_, msgid, pageSize,
        [self, ticket](const AlbumCommentList& reply) {
            if (!self)
                return;
            albumstack::hideWaiting(self->view()); // each request showed its own
            if (!self->listAsked_.answered(ticket))
                return;
            // A refusal also arrives in the success callback, so `result` has to be checked before
            // the list is used.
            if (reply.result == QLatin1String("1")) {
                albumstack::postOwnList(self, &self->postingReply_, AlbumCommentListDataChangedNotification,
                                        reply.albumCommentlList);
            } else {
                albumstacks::showRefusal(reply.desc);
            }
            // Posting runs observers, and one of them may have closed and deleted this screen,
            // hence the second test of `self`.
            if (self)
                self->stopLoading();
        },
        [self, ticket](const plat::HttpError&) {
            if (!self)
                return;
            albumstack::hideWaiting(self->view());
            if (!self->listAsked_.answered(ticket))
                return;
            // The rows already loaded stay after a failure. `loadMore_` may still be set, but
            // `refresh` and `loadMore` both assign it before they ask again.
            self->stopLoading();
            self->showMsg(QStringLiteral("通讯失败"));
        });
}

// With 20 comments held, a further page of 5 gives 25 comments and 26 rows. An empty further page
// keeps the rows and shows a message; an empty first page clears the table.
void AlbumCommentViewController::gotoShowList(const QList<AlbumCommentInfo>& comments)
{
    if (loadMore_) {
        commentList_.append(comments);
        if (comments.isEmpty())
            showMsg(QStringLiteral("已没有更多数据"));
    } else {
        commentList_ = comments;
    }
    tableView()->reloadData();
}

void AlbumCommentViewController::refresh()
{
    // Changing the flag while a further page is still on its way does no harm to the list: the
    // request below takes a newer ticket, so the older answer is not shown.
    loadMore_ = false;
    getListData(QStringLiteral("0"), PageSize);
}

void AlbumCommentViewController::loadMore()
{
    // A page more of a list about to be replaced is not asked.
    if (commentList_.isEmpty() || listAsked_.waiting())
        return;
    loadMore_ = true;
    getListData(commentList_.last().comment_id, PageSize);
}

void AlbumCommentViewController::backPage()
{
    dismissViewControllerAnimated(true);
}

int AlbumCommentViewController::numberOfRowsInSection(plat::TableView*, int)
{
    // The extra row is there for an empty list too; tapping it then does nothing, as `loadMore`
    // returns at once.
    return int(commentList_.size()) + 1;
}

plat::TableViewCell* AlbumCommentViewController::cellForRowAtIndexPath(plat::TableView* table,
                                                                       const plat::IndexPath& indexPath)
{
    // This test must come before `at()`: with 20 comments, row 20 is the extra row and no valid
    // index. Its cell has no identifier, so it is not handed out again for a comment.
    if (indexPath.row >= commentList_.size()) {
        auto* more = new plat::TableViewCell(plat::TableViewCellStyle::Default);
        more->setSelectionStyle(plat::TableViewCellSelectionStyle::None);
        more->textLabel()->setText(QStringLiteral("点击加载更多"));
        more->textLabel()->setTextAlignment(Qt::AlignCenter);
        more->textLabel()->setFont(plat::Font::systemFont(15));
        return more;
    }
    plat::TableViewCell* cell = table ? table->dequeueReusableCellWithIdentifier(kCellIdentifier) : nullptr;
    if (!cell) {
        cell = new plat::TableViewCell(plat::TableViewCellStyle::Subtitle, kCellIdentifier);
        cell->setSelectionStyle(plat::TableViewCellSelectionStyle::None);
    }
    // The comment row is made anew for each fill.
    const AlbumCommentInfo& comment = commentList_.at(indexPath.row);
    FamilySchoolCell* row = commentrow::make(comment.username, comment.time, comment.text);
    row->setThumbnailImage(QPixmap());
    commentrow::show(cell, row);
    return cell;
}

qreal AlbumCommentViewController::heightForRowAtIndexPath(plat::TableView*, const plat::IndexPath& indexPath)
{
    if (indexPath.row >= commentList_.size())
        return tableView()->rowHeight();
    const AlbumCommentInfo& comment = commentList_.at(indexPath.row);
    // Takes the same three texts as `commentrow::make` above; if the row is built from other
    // texts, this height has to follow.
    return commentrow::height(comment.username, comment.time, comment.text);
}

void AlbumCommentViewController::didSelectRowAtIndexPath(plat::TableView*, const plat::IndexPath& indexPath)
{
    if (indexPath.row == commentList_.size())
        loadMore();
}

void AlbumCommentViewController::showMsg(const QString& text)
{
    GlowboxHelper::showMsg(text, view());
}
