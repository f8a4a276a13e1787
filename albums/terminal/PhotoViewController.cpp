/*
 * Shows one photo with its caption, source and comment count, and lets the user write a comment on
 * it. setEntity must run before the view loads, since viewDidLoad copies the entity into the
 * labels once; of these only the count is refreshed later. Writing goes from the text field to the
 * bar above the keyboard, whose button checks the text in dismissKeyBoard and hands it to
 * sendComment. The bar is shown and hidden by the field's editing events, while the keyboard
 * notifications only move it.
 */
#include "PhotoViewController.h"

#include "AlbumCommentViewController.h"
#include "AlbumStackSupport.h"

#include "albums/AlbumControls.h"
#include "albums/AlbumStacks.h"
#include "albums/PhotoGallery.h"

#include "app/screens/GlowboxHelper.h"
#include "app/screens/basenavigationViewController.h"

#include "platform/foundation/Values.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/Button.h"
#include "platform/ui/Color.h"
#include "platform/ui/Font.h"
#include "platform/ui/Image.h"
#include "platform/ui/Keyboard.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/RemoteImageView.h"

#include <QPointer>

namespace {

constexpr int kBarHeight = 30;

// Spaces off both ends; line breaks stay.
QString trimmedOfSpaces(const QString& text)
{
    // Narrows the half-open range from both ends: for "  hi " begin stops at 2 and end at 4,
    // leaving "hi". In a text of spaces alone the two meet and the result is empty.
    qsizetype begin = 0, end = text.size();
    while (begin < end && text.at(begin) == QLatin1Char(' '))
        ++begin;
    while (end > begin && text.at(end - 1) == QLatin1Char(' '))
        --end;
    return text.mid(begin, end - begin);
}

} // namespace

PhotoViewController::PhotoViewController() = default;

PhotoViewController::~PhotoViewController()
{
    // The keyboard observers capture this, so they must not outlive the screen.
    plat::NotificationCenter::defaultCenter().removeObserver(this);
}

void PhotoViewController::setEntity(const PersonAlbumsPhoto& value)
{
    // The numeric ids are also kept as text, the form in which the comment list and the comment
    // request take them.
    entity = value;
    aid_ = QString::number(value.aid);
    pid_ = QString::number(value.pid);
}

void PhotoViewController::setEntity(const AlbumDetailInfo& value)
{
    // Starts from an empty entity so that no field of an earlier photo remains where this type has
    // no counterpart.
    entity = PersonAlbumsPhoto{};
    // An id or count that is not a number becomes 0 here. Requests are not affected, as they use
    // the text ids set below.
    entity.pid = value.pid.toInt();
    entity.aid = value.aid.toInt();
    entity.uid = value.uid.toInt();
    entity.caption = value.caption;
    entity.time = value.time;
    entity.url_tiny = value.url_tiny;
    entity.url_head = value.url_head;
    entity.url_large = value.url_large;
    entity.comment_count = value.comment_count.toInt();
    entity.source.text = value.source;
    // The ids go on as the service wrote them.
    aid_ = value.aid;
    pid_ = value.pid;
}

void PhotoViewController::viewDidLoad()
{
    view()->setBackgroundColor(plat::Color::white());
    view()->addTapHandler([this] { backTap(); });

    photo_desc = new plat::Label(QRect(10, 10, 300, 40), view());
    photo_desc->setNumberOfLines(2);
    photo_desc->setFont(plat::Font::systemFont(15));
    photo_desc->setText(QStringLiteral("图片描述:"));
    source = new plat::Label(QRect(10, 55, 180, 30), view());
    source->setFont(plat::Font::systemFont(13));
    source->setTextColor(plat::Color::gray());
    comment_count = new plat::Label(QRect(190, 55, 120, 30), view());
    comment_count->setFont(plat::Font::systemFont(13));
    comment_count->setTextColor(plat::Color::gray());
    comment_count->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);

    const QString caption = entity.caption.trimmed();
    // A caption that is the literal text "<null>" counts as missing, like an empty one; the label
    // then keeps the bare heading set above.
    if (!caption.isEmpty() && caption != QLatin1String("<null>"))
        photo_desc->setText(QStringLiteral("图片描述:%1").arg(caption));
    source->setText(QStringLiteral("来源:%1").arg(entity.source.text));
    showCommentCount();

    photo = new plat::RemoteImageView(QRect(10, 100, 300, 240), view());
    photo->setContentMode(plat::ImageView::ContentMode::ScaleAspectFit);
    photo->setPlaceholderImage(plat::Image::named(QStringLiteral("pic_default.png")));
    photo->setImageURL(QUrl(entity.url_large));
    // The photo itself opens the full-screen view.
    showPicButton = new plat::Button(photo->frame(), view());
    showPicButton->setBackgroundColor(plat::Color::clear());
    showPicButton->addTarget([this] { showPic(); });

    comment = albumcontrols::textField(QRect(10, 355, 300, 34), view(), QStringLiteral("写评论..."), this);

    auto* check = new plat::BarButtonItem(QStringLiteral("查看评论"), [this] { commit(); });
    navigationItem()->setRightBarButtonItem(check);
    auto* comments = new plat::Button(QRect(0, 0, 30, 30), nullptr);
    comments->setBackgroundImage(plat::Image::named(QStringLiteral("chakanpinglun.png")));
    comments->addTarget([this] { commit(); });
    navigationItem()->setRightBarButtonItem(new plat::BarButtonItem(comments));
    navigationItem()->setLeftBarButtonItem(albumcontrols::backItem([this] { backPage(); }));

    // The bar above the keyboard: a flexible space, then "发表评论".
    keyboardBar = new plat::View(QRect(0, 0, 320, kBarHeight), view());
    keyboardBar->setBackgroundColor(plat::Color::rgb(240, 240, 240));
    sendCommentButton = new plat::Button(QRect(320 - 90, 0, 85, kBarHeight), keyboardBar);
    sendCommentButton->setTitle(QStringLiteral("发表评论"));
    sendCommentButton->setTitleColor(plat::Color::rgb(0, 122, 255));
    sendCommentButton->titleLabel()->setFont(plat::Font::boldSystemFont(15));
    sendCommentButton->addTarget([this] { dismissKeyBoard(); });
    // Stays hidden until the field is being edited.
    keyboardBar->setHidden(true);

    // Registered last because keyboardMoved uses keyboardBar without a check, so the bar has to
    // exist before the first notification.
    plat::NotificationCenter& center = plat::NotificationCenter::defaultCenter();
    center.addObserver(this, plat::Keyboard::WillShowNotification,
                       [this](const plat::Notification& n) { keyboardMoved(n, true); });
    center.addObserver(this, plat::Keyboard::WillHideNotification,
                       [this](const plat::Notification& n) { keyboardMoved(n, false); });
}

void PhotoViewController::showCommentCount()
{
    comment_count->setText(QStringLiteral("评论数:%1").arg(entity.comment_count));
}

void PhotoViewController::commit()
{
    // The list is told which photo: the stored keys may name another one.
    auto* list = new AlbumCommentViewController(aid_, pid_);
    presentViewController(new basenavigationViewController(list), true);
}

void PhotoViewController::showPic()
{
    // The list is replaced on each tap, so the gallery gets exactly one address however often it
    // is opened.
    galleryAddresses = QStringList{entity.url_head};
    photogallery::push(this, galleryAddresses);
}

// The action of the send button: it refuses a blank text, closes the keyboard and sends.
void PhotoViewController::dismissKeyBoard()
{
    const QString text = comment->text();
    // The trimmed text serves only this check; the comment goes out as typed, with its outer
    // spaces.
    if (trimmedOfSpaces(text).isEmpty()) {
        plat::AlertView::show(QStringLiteral("提示"), QStringLiteral("内容不能为空。"), QStringLiteral("确定"));
        return;
    }
    // Ending the edit also hides the bar, through textFieldDidEndEditing.
    view()->endEditing(true);
    sendComment(text);
}

void PhotoViewController::sendComment(const QString& text)
{
    // One comment at a time: a second tap before the reply does nothing, which avoids sending the
    // same text twice. Both handlers must clear the flag, or the screen could send no more.
    if (sending_)
        return;
    sending_ = true;
    albumstack::showWaiting(view(), QStringLiteral("正在发送..."));
    QPointer<PhotoViewController> self(this);
    AlbumClient::sharedClient().addalbumcomment(
        pid_, text,
        [self](const ResultMsg& reply) {
            if (!self)
                return;
            // Cleared before the result is looked at, so a refused comment can be sent again as
            // well.
            self->sending_ = false;
            albumstack::hideWaiting(self->view());
            if (plat::stringValue(reply.result) == QLatin1String("1")) {
                self->comment->setText(QString());
                // The count is raised locally instead of loading the photo again: after 4 comments
                // the label shows 5, even if others have commented meanwhile.
                ++self->entity.comment_count;
                self->showCommentCount();
                GlowboxHelper::showMsg(QStringLiteral("评论成功"), self->view());
                return;
            }
            // Refused: the text stays for another try.
            const QString desc = plat::stringValue(reply.desc);
            plat::AlertView::show(QStringLiteral("提示"), desc.isEmpty() ? QStringLiteral("评论失败") : desc,
                                  QStringLiteral("确定"));
        },
        [self](const plat::HttpError&) {
            if (!self)
                return;
            // The text stays in the field here too, so the user can retry after a failed
            // connection.
            self->sending_ = false;
            albumstack::hideWaiting(self->view());
            GlowboxHelper::showMsg(QStringLiteral("通讯失败"), self->view());
        });
}

bool PhotoViewController::textFieldShouldReturn(plat::TextField* field)
{
    // The return key only closes the keyboard; sending is left to the bar's button.
    field->resignFirstResponder();
    return true;
}

void PhotoViewController::textFieldDidBeginEditing(plat::TextField*)
{
    // Uses the keyboard height known so far. It is 0 if the keyboard has not been announced yet,
    // and keyboardMoved then lifts the bar when the notification comes.
    keyboardBar->setFrame(QRect(0, view()->height() - keyboardHeight_ - kBarHeight, 320, kBarHeight));
    keyboardBar->setHidden(false);
    // Brought to the front so that the views added to the screen do not cover it.
    keyboardBar->raise();
}

void PhotoViewController::textFieldDidEndEditing(plat::TextField*)
{
    keyboardBar->setHidden(true);
}

void PhotoViewController::keyboardMoved(const plat::Notification& notification, bool showing)
{
    const QRect frame = notification.userInfo.value(plat::Keyboard::FrameEndUserInfoKey).toRect();
    // Hiding counts as height 0 whatever frame is reported. In a view 460 high, a keyboard of 216
    // puts the bar at 460 - 216 - 30 = 214, and hiding it puts the bar at 430.
    keyboardHeight_ = showing ? frame.height() : 0;
    keyboardBar->setFrame(QRect(0, view()->height() - keyboardHeight_ - kBarHeight, 320, kBarHeight));
}

void PhotoViewController::backTap()
{
    // A tap on the view outside the field closes the keyboard; the written text is kept.
    view()->endEditing(true);
}

void PhotoViewController::backPage()
{
    // Pushed by a grid, it goes back in that stack; presented, it closes.
    plat::NavigationController* nav = navigationController();
    // Popping needs a screen below this one. As the first of its stack, or without a stack, it has
    // nothing to go back to and is dismissed instead.
    if (nav && nav->viewControllers().size() > 1 && nav->viewControllers().first() != this)
        nav->popViewControllerAnimated(true);
    else
        dismissViewControllerAnimated(true);
}

void PhotoViewController::ShowNotifitionPage()
{
    albumstacks::presentEmptyScreen(this);
}
