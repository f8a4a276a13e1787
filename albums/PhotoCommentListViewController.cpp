/*
 * Lists the comments on one photo and lets the user write a new one in a bar at the bottom. The
 * refresh header drives loading: opening the screen and sending a comment both start it, and its
 * delegate call leads to `loadComments`, whose answer replaces `arrayList`. The input bar changes
 * in two independent ways, growing with its text through its frame and rising with the keyboard
 * through its translation. `pid` names the photo for both requests and must be set before the view
 * loads.
 */
#include "PhotoCommentListViewController.h"

#include "AlbumControls.h"

#include "services/CommunityClient.h"

#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/Values.h"
#include "platform/net/ImageDownloader.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/Color.h"
#include "platform/ui/Font.h"
#include "platform/ui/Image.h"
#include "platform/ui/Keyboard.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/ProgressHUD.h"
#include "platform/ui/RefreshHeader.h"
#include "platform/ui/RemoteImageView.h"

#include <QFontMetricsF>
#include <QPointer>

#include <algorithm>

namespace {

// Tags by which a reused cell's four subviews are found again.
enum Tags { kAvatarTag = 1, kNameTag = 2, kTimeTag = 3, kTextTag = 4 };

// Wraps at 250, the width of the text view in the cell, so the measured line breaks fit the space
// the text really gets.
qreal textHeight(const QString& text, qreal size)
{
    const QFontMetricsF metrics(plat::Font::systemFont(size));
    return metrics.boundingRect(QRectF(0, 0, 250, 3000), Qt::TextWordWrap, text).height();
}

} // namespace

PhotoCommentListViewController::PhotoCommentListViewController() = default;

PhotoCommentListViewController::~PhotoCommentListViewController()
{
    // The observers' lambdas capture `this`, so they must be gone before the screen is.
    plat::NotificationCenter::defaultCenter().removeObserver(this);
}

void PhotoCommentListViewController::viewDidLoad()
{
    setTitle(QStringLiteral("评论列表"));
    view()->setBackgroundColor(plat::Color::white());
    navigationItem()->setLeftBarButtonItem(
        albumcontrols::pictureItem(QStringLiteral("title_btn_back"), [this] { onBack(); }));

    plat::NotificationCenter& center = plat::NotificationCenter::defaultCenter();
    center.addObserver(this, plat::Keyboard::WillShowNotification,
                       [this](const plat::Notification& n) { keyboardMoved(n, true); });
    center.addObserver(this, plat::Keyboard::WillHideNotification,
                       [this](const plat::Notification& n) { keyboardMoved(n, false); });

    const int w = view()->width();
    tableView = new plat::TableView(QRect(0, 0, w, view()->height() - 40), plat::TableViewStyle::Plain, view());
    // Lines between rows stay off until the first list has arrived; `loadComments` turns them on.
    tableView->setSeparatorStyle(plat::TableViewCellSeparatorStyle::None);
    tableView->setDataSource(this);
    tableView->setDelegate(this);
    tableView->setTableFooterView(new plat::View(QRect(0, 0, w, 1)));
    refreshHeaderView = new plat::RefreshHeader();
    refreshHeaderView->attachTo(tableView);
    refreshHeaderView->setDelegate(this);

    // `QRect::bottom()` is the last row inside the rectangle, hence the 1: in a view 480 high the
    // list ends at 439 and the bar starts at 440.
    inputView = new MessageInputView(QRect(0, tableView->frame().bottom() + 1, w, 40), view());
    inputView->setMaxTextCount(MaxTextCount);
    inputView->setDelegate(this);
    inputView->raise();
    inputViewType = 0;
    faceBoard = new FaceBoard();
    faceBoard->setDelegate(this);
    faceBoard->setInlineTextView(inputView->textView);

    viewDidLayoutSubviews();
    // Starts the first load by way of the header, so it shows the same progress as a pull.
    refreshHeaderView->beginRefreshing();
}

void PhotoCommentListViewController::viewDidLayoutSubviews()
{
    // The list above, the input bar along the bottom, as high as its text
    // has made it.
    const int w = view()->width();
    // The list always leaves room for a one-line bar; a taller bar covers the list's lower end
    // instead of resizing it.
    tableView->setFrame(QRect(0, 0, w, view()->height() - 40));
    const int barHeight = inputView->height();
    // Adds the keyboard offset again, so a layout pass while the keyboard is up does not drop the
    // bar behind it. With a view 480 high, a bar of 40 and an offset of -216, the bar's top is at
    // 224.
    inputView->setFrame(QRect(0, view()->height() - barHeight, w, barHeight).translated(inputView->translation()));
}

void PhotoCommentListViewController::viewWillAppear(bool animated)
{
    plat::ViewController::viewWillAppear(animated);
    if (plat::NavigationController* nav = navigationController())
        nav->setNavigationBarHidden(false, false);
    // The height of one line, the base from which the next text change is measured.
    previousTextViewContentHeight = 30;
    // A unique connection keeps a repeated appearance from connecting the handler twice. Qt can
    // only check this for a member function, so a lambda would not do here.
    connect(inputView->textView, &plat::TextView::textDidChange, this,
            &PhotoCommentListViewController::textViewContentHeightChanged, Qt::UniqueConnection);
}

void PhotoCommentListViewController::viewWillDisappear(bool animated)
{
    disconnect(inputView->textView, &plat::TextView::textDidChange, this,
               &PhotoCommentListViewController::textViewContentHeightChanged);
    plat::ViewController::viewWillDisappear(animated);
}

void PhotoCommentListViewController::textViewContentHeightChanged()
{
    // One line is 30 high; every further line makes the bar that much
    // taller, growing upward.
    const double height = std::max(30, inputView->textView->contentHeight());
    const int diff = int(height - previousTextViewContentHeight);
    if (diff == 0)
        return;
    const QRect frame = inputView->frame();
    // Top and height change by the same amount, so the lower edge stays put. When the text grows
    // from 30 to 48, a bar at 440 with height 40 moves to 422 with height 58; a negative
    // difference shrinks it the same way.
    inputView->setFrame(QRect(0, frame.y() - diff, frame.width(), frame.height() + diff));
    previousTextViewContentHeight = height;
}

void PhotoCommentListViewController::onBack()
{
    if (plat::NavigationController* nav = navigationController())
        nav->popViewControllerAnimated(true);
}

void PhotoCommentListViewController::refreshViewBeginRefreshing(plat::RefreshComponent*)
{
    // Stays set until the newest answer arrives, whether that brings a list or a failure.
    reloading = true;
    loadComments();
}

void PhotoCommentListViewController::loadComments()
{
    // Asked at each pull and after each comment sent: only the newest answer
    // is shown.
    const quint64 ticket = listAsked_.ask();
    QPointer<PhotoCommentListViewController> self(this);
    CommunityClient::sharedClient().getPhotoComment(
        pid.toULongLong(), [self, ticket](const std::optional<QList<PhotoCommentModel>>& list,
                                          const std::optional<plat::HttpError>& error) {
            // An overtaken answer must not end the refresh, because the newer request is still
            // running.
            if (!self || !self->listAsked_.answered(ticket))
                return;
            self->reloading = false;
            if (self->refreshHeaderView->isRefreshing())
                self->refreshHeaderView->endRefreshing();
            if (!list || error) {
                // The rows already shown stay in place; only the message tells of the failure.
                self->showMsg(QStringLiteral("通讯失败"));
                return;
            }
            self->arrayList = *list;
            self->tableView->setSeparatorStyle(plat::TableViewCellSeparatorStyle::SingleLine);
            self->tableView->reloadData();
        });
}

int PhotoCommentListViewController::numberOfRowsInSection(plat::TableView*, int)
{
    return int(arrayList.size());
}

qreal PhotoCommentListViewController::heightForRowAtIndexPath(plat::TableView*, const plat::IndexPath& indexPath)
{
    // The text starts 40 below the row's top, and 10 more are added under it: a text measured at
    // 34 gives a row of 84.
    return textHeight(arrayList.at(indexPath.row).text, 14) + 50;
}

plat::TableViewCell* PhotoCommentListViewController::cellForRowAtIndexPath(plat::TableView* table,
                                                                           const plat::IndexPath& indexPath)
{
    const QString reuse = QStringLiteral("reuseIdentifier");
    plat::TableViewCell* cell = table->dequeueReusableCellWithIdentifier(reuse);
    // Only a new cell gets its subviews and fixed styling. Everything that depends on the comment
    // is set further down for reused cells as well, or they would show another comment's data.
    if (!cell) {
        cell = new plat::TableViewCell(plat::TableViewCellStyle::Default, reuse);
        cell->setSelectionStyle(plat::TableViewCellSelectionStyle::None);
        plat::View* content = cell->contentView();
        auto* avatar = new plat::RemoteImageView(QRect(10, 10, 40, 40), content);
        avatar->setPlaceholderImage(plat::Image::named(QStringLiteral("user")));
        avatar->setTag(kAvatarTag);
        auto* name = new plat::Label(QRect(60, 10, 120, 20), content);
        name->setFont(plat::Font::boldSystemFont(16));
        name->setTextColor(plat::Color::darkGray());
        name->setBackgroundColor(plat::Color::clear());
        name->setTag(kNameTag);
        auto* time = new plat::Label(QRect(180, 12, 130, 16), content);
        time->setFont(plat::Font::systemFont(10));
        time->setTextColor(plat::Color::gray());
        time->setBackgroundColor(plat::Color::clear());
        time->setTag(kTimeTag);
        auto* text = new LomRichTextView(QRect(60, 40, 250, 25), content);
        text->setFont(plat::Font::systemFont(12));
        text->setTextColor(plat::Color::gray());
        text->setBackgroundColor(plat::Color::clear());
        text->setDelegage(this);
        text->setTag(kTextTag);
    }
    const PhotoCommentModel& comment = arrayList.at(indexPath.row);
    plat::View* content = cell->contentView();
    // Every row shows its own author's picture, also in a reused cell.
    if (auto* avatar = qobject_cast<plat::RemoteImageView*>(content->viewWithTag(kAvatarTag)))
        avatar->setImageURL(QUrl(comment.user.profile_url));
    if (auto* name = qobject_cast<plat::Label*>(content->viewWithTag(kNameTag))) {
        name->setText(comment.user.name);
        name->sizeToFit();
        // The name takes its natural width up to 120: one measuring 150 is cut to 120 and ends at
        // 180.
        name->setFrame(QRect(60, 10, qMin(name->width(), 120), 20));
    }
    if (auto* time = qobject_cast<plat::Label*>(content->viewWithTag(kTimeTag))) {
        time->setText(comment.time);
        time->sizeToFit();
        // Aligned to the right with a margin of 10: a time 80 wide in a content view of 320 starts
        // at 230.
        time->setFrame(QRect(content->width() - time->width() - 10, 12, time->width(), 16));
    }
    if (auto* text = qobject_cast<LomRichTextView*>(content->viewWithTag(kTextTag))) {
        // The 2 extra make up for the fraction lost in the conversion: a measured 30.6 becomes 30,
        // then 32.
        text->setFrame(QRect(60, 40, 250, int(textHeight(comment.text, 12)) + 2));
        text->setText(comment.text);
    }
    return cell;
}

void PhotoCommentListViewController::didSelectRowAtIndexPath(plat::TableView*, const plat::IndexPath&)
{
    // A tap on a row does nothing but end the typing.
    inputView->textView->resignFirstResponder();
}

void PhotoCommentListViewController::messageInputViewChangeType(MessageInputView*, quint64 inputType)
{
    plat::TextView* textView = inputView->textView;
    // Focus is given up before the input view is exchanged and taken again afterwards, so editing
    // resumes with the new one.
    textView->resignFirstResponder();
    inputViewType = inputType;
    // Type 1 brings up the face board; for other values the custom input view is removed.
    textView->setInputView(inputType == 1 ? faceBoard : nullptr);
    textView->becomeFirstResponder();
}

void PhotoCommentListViewController::messageInputViewSend(MessageInputView*, const QString& text)
{
    inputView->textView->resignFirstResponder();
    // Trimming serves only this check: blank text is dropped without a message, while other text
    // is sent with its outer spaces.
    if (text.trimmed().isEmpty())
        return;
    plat::ProgressHUD* hud = plat::ProgressHUD::showHUDAddedTo(view(), true);
    hud->setLabelText(QStringLiteral("发送中..."));
    QPointer<PhotoCommentListViewController> self(this);
    CommunityClient::sharedClient().addPhotoComment(
        pid.toULongLong(), text, [self](const QVariant& reply, const std::optional<plat::HttpError>& error) {
            if (!self)
                return;
            // Comes before either message, because `showMsg` puts a display of its own on the same
            // view.
            plat::ProgressHUD::hideHUDForView(self->view(), true);
            // Success takes both the absence of an error and a `result` of 1 in the reply. On
            // failure the typed text stays in the bar and can be sent again.
            if (error || plat::intValue(plat::valueForKey(reply, QStringLiteral("result"))) != 1) {
                self->showMsg(QStringLiteral("发送失败"));
                return;
            }
            // Loads the list anew, so the sent comment appears as the server returns it, not as a
            // row added locally.
            self->refreshHeaderView->beginRefreshing();
            self->showMsg(QStringLiteral("发送成功"));
            self->inputView->textView->setText(QString());
        });
}

void PhotoCommentListViewController::didSelectedEmonji(FaceBoard*, const QString& text)
{
    inputView->textView->insertText(text);
}

void PhotoCommentListViewController::faceBoardDidTapBackSpace(FaceBoard*)
{
    inputView->textView->deleteBackward();
}

void PhotoCommentListViewController::keyboardMoved(const plat::Notification& notification, bool showing)
{
    const QRect frame = notification.userInfo.value(plat::Keyboard::FrameEndUserInfoKey).toRect();
    // The offset is set outright, not added to the last one, so repeated notifications do not pile
    // up. A keyboard 216 high gives -216, and hiding returns to zero. Should the notification
    // carry no frame, the rectangle is empty and the bar stays down.
    inputView->setTranslation(showing ? QPoint(0, -frame.height()) : QPoint(0, 0));
}

void PhotoCommentListViewController::showMsg(const QString& text)
{
    plat::ProgressHUD* hud = plat::ProgressHUD::showHUDAddedTo(view(), true);
    hud->setMode(plat::ProgressHUD::Mode::Text);
    hud->setLabelText(text);
    hud->setMargin(10);
    hud->setYOffset(150);
    // Each call creates a new display, so each has to leave the view once its second is over.
    hud->setRemoveFromSuperViewOnHide(true);
    hud->hide(true, 1.0);
}
