/*
 * Shows one photo and lets the user comment on it, report it or enlarge it. The record arrives by
 * notification between construction and the first appearance, and viewDidLoad() fills the controls
 * from it once. Reporting and commenting both send the record's `pid` and answer later, so their
 * handlers hold the screen through a QPointer and do nothing once it is gone. Appearing swaps the
 * observers and disappearing removes them, so a covered screen does not react.
 */
#include "Photo_sqViewController.h"

#include "AlbumComment_sqViewController.h"
#include "AlbumDetail_sqViewController.h"
#include "SpaceScreens_sq.h"

#include "albums/AlbumControls.h"
#include "albums/PhotoGallery.h"
#include "albums/QubPhotoBrowser.h"
#include "familyschool/SMSClinet.h"

#include "app/base/UIColor_Helper.h"
#include "app/screens/SystemVersion.h"
#include "app/screens/ViewUtil.h"

#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/Values.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/Button.h"
#include "platform/ui/Color.h"
#include "platform/ui/Font.h"
#include "platform/ui/Geometry.h"
#include "platform/ui/Image.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/RemoteImageView.h"

namespace {

// The type must match exactly. Reading a record of another type with value() would give a default
// one, and that would blank the photo already held.
bool isPhoto(const QVariant& object)
{
    // The other album stack posts its own records under the same name.
    return object.metaType() == QMetaType::fromType<AlbumDetailInfo_sq>();
}

} // namespace

Photo_sqViewController::Photo_sqViewController()
{
    // The handler captures a bare `this`, so the observer must not outlive the screen; the
    // destructor removes whatever is still registered.
    plat::NotificationCenter::defaultCenter().addObserver(this, AlbumDetail_sqViewController::ShowPhotoNotification,
                                                          [this](const plat::Notification& n) {
                                                              if (isPhoto(n.object))
                                                                  gotoShow(n.object.value<AlbumDetailInfo_sq>());
                                                          });
}

Photo_sqViewController::~Photo_sqViewController()
{
    plat::NotificationCenter::defaultCenter().removeObserver(this);
    // The keyboard may have moved the bar to the window.
    delete commentBar.data();
}

// Only stores the record. The labels and the picture read it in viewDidLoad(), so a record that
// came after that would not be drawn.
void Photo_sqViewController::gotoShow(const AlbumDetailInfo_sq& info)
{
    picInfo = info;
}

void Photo_sqViewController::viewDidLoad()
{
    setTitle(QStringLiteral("查看相片"));
    view()->setBackgroundColor(plat::Color::white());
    view()->addTapHandler([this] { backTap(); });

    photo_desc = new plat::Label(QRect(10, 8, 300, 40), view());
    photo_desc->setFont(plat::Font::systemFont(14));
    photo_desc->setNumberOfLines(2);
    source = new plat::Label(QRect(10, 50, 300, 20), view());
    source->setFont(plat::Font::systemFont(12));
    source->setTextColor(plat::Color::gray());
    comment_count = new plat::Label(QRect(10, 72, 300, 22), view());
    comment_count->setFont(plat::Font::systemFont(13));
    comment_count->setTextColor(plat::Color::darkGray());

    // "(null)" is the text Objective-C prints for a missing string, so it counts as no caption. A
    // caption of blanks is trimmed to nothing and leaves the label empty too.
    const QString caption = picInfo.caption.trimmed();
    if (!caption.isEmpty() && caption != QLatin1String("(null)"))
        photo_desc->setText(QStringLiteral("图片描述:%1").arg(caption));
    if (!picInfo.href.isEmpty() && picInfo.href != QLatin1String("(null)"))
        source->setText(QStringLiteral("来源:%1").arg(picInfo.href));
    comment_count->setText(QStringLiteral("评论数:%1").arg(picInfo.comment_count));

    photo = new plat::RemoteImageView(QRect(10, 100, 300, 240), view());
    photo->setPlaceholderImage(plat::Image::named(QStringLiteral("pic_default.png")));
    photo->setContentMode(plat::ImageView::ContentMode::ScaleAspectFit);
    photo->setImageURL(QUrl(picInfo.url_large));
    photo->setUserInteractionEnabled(true);
    photo->addTapHandler([this] { showPic(); });

    comment = albumcontrols::textField(QRect(10, 346, 300, 32), view(), QStringLiteral("写下你的评论"), this);

    reportButton = new plat::Button(plat::Button::Type::Custom, view());
    reportButton->setBackgroundImage(plat::Image::named(QStringLiteral("dialog_btn")));
    reportButton->setTitle(QStringLiteral("举报"));
    reportButton->titleLabel()->setFont(plat::Font::boldSystemFont(14));
    reportButton->setTitleColor(UIColor_Helper::colorWithHex(0x4F6D8A));
    // 120 above the screen's bottom edge (this view starts under the bar).
    reportButton->setFrame(QRect(260, plat::screenBounds().height() - 120 - SystemVersion::topBarHeight(), 30, 30));
    reportButton->addTarget([this] { reportBtnClicked(); });

    navigationItem()->setRightBarButtonItem(ViewUtil::rightBarButtonItemWithTitle(
        QStringLiteral("查看评论"), [this] { commit(); }, QRect(0, 0, 76, 30)));
    navigationItem()->setLeftBarButtonItem(albumcontrols::backItem([this] { backPage(); }));

    // The bar above the keyboard that sends the comment.
    commentBar = new plat::View(QRect(0, 0, 320, 30));
    commentBar->setBackgroundColor(plat::Color::rgb(240, 240, 242));
    auto* line = new plat::View(QRect(0, 0, 320, 1), commentBar);
    line->setBackgroundColor(plat::Color::rgb(200, 200, 204));
    sendButton = new plat::Button(plat::Button::Type::System, commentBar);
    sendButton->setTitle(QStringLiteral("发表评论"));
    sendButton->titleLabel()->setFont(plat::Font::boldSystemFont(15));
    sendButton->setFrame(QRect(230, 0, 84, 30));
    sendButton->addTarget([this] { dismissKeyBoard(); });
    // The view owns the bar until the field takes it up for editing, and it is hidden so that it
    // does not cover the top left corner of the screen meanwhile.
    commentBar->setParent(view());
    commentBar->hide();
    comment->setInputAccessoryView(commentBar);
}

void Photo_sqViewController::viewWillAppear(bool animated)
{
    plat::ViewController::viewWillAppear(animated);
    // Once shown, the photo is this screen's: a later photo is no longer taken.
    plat::NotificationCenter& center = plat::NotificationCenter::defaultCenter();
    // The observer from the constructor, which stores photos, goes first; the one added next calls
    // showUser(), which does nothing. Removing before adding also keeps a single observer however
    // often the screen appears.
    center.removeObserver(this, AlbumDetail_sqViewController::ShowPhotoNotification);
    center.addObserver(this, AlbumDetail_sqViewController::ShowPhotoNotification,
                       [this](const plat::Notification&) { showUser(); });
    // Removed first for the same reason: two observers would present two empty screens for one
    // notification.
    SpaceScreens_sq::stopObservingShowNotifition(this);
    SpaceScreens_sq::observeShowNotifition(this);
}

void Photo_sqViewController::viewWillDisappear(bool animated)
{
    plat::ViewController::viewWillDisappear(animated);
    // The record in `picInfo` stays, so the screen shows the same photo when it appears again.
    plat::NotificationCenter::defaultCenter().removeObserver(this, AlbumDetail_sqViewController::ShowPhotoNotification);
    SpaceScreens_sq::stopObservingShowNotifition(this);
}

// Reports the photo under a text key, for example "photoDetail:42" for the pid 42. A reply whose
// result is not 1 and a request that fails show the same text, so the user cannot tell them apart.
void Photo_sqViewController::reportBtnClicked()
{
    // The user may leave before the reply comes. The pointer is then null and the handlers return
    // without touching the screen.
    QPointer<Photo_sqViewController> self(this);
    SMSClinet::sharedClient().report(
        QStringLiteral("photoDetail:%1").arg(picInfo.pid),
        [self](const QVariant& reply) {
            if (!self)
                return;
            const bool accepted = plat::intValue(plat::valueForKey(reply, QStringLiteral("result"))) == 1;
            self->showMsg(accepted ? QStringLiteral("举报成功") : QStringLiteral("举报失败"));
        },
        [self](const QVariant&, const plat::HttpError&) {
            if (self)
                self->showMsg(QStringLiteral("举报失败"));
        });
}

// Runs when the send button above the keyboard is tapped: it checks the comment, closes the
// keyboard, shows the waiting panel and sends.
void Photo_sqViewController::dismissKeyBoard()
{
    QString blank = comment->text();
    // Blanks and tabs are dropped from a copy, just for the test. " \t " becomes empty and is
    // refused, while " hi " passes and is sent with its blanks.
    blank.remove(QLatin1Char(' ')).remove(QLatin1Char('\t'));
    if (blank.isEmpty()) {
        SpaceScreens_sq::showAlert(QStringLiteral("内容不能为空"));
        return;
    }
    view()->endEditing(true);
    // Both handlers below take this panel away; a new way out of the request has to do so too, or
    // the spinner stays.
    SpaceScreens_sq::showWaiting(view(), QStringLiteral("正在发送..."));
    QPointer<Photo_sqViewController> self(this);
    AlbumClient_sq::sharedClient().addalbumcomment(
        picInfo.pid, comment->text(),
        [self](const ResultMsg& reply) {
            if (!self)
                return;
            self->view()->endEditing(true);
            SpaceScreens_sq::hideWaiting(self->view());
            if (plat::stringValue(reply.result) == QLatin1String("1")) {
                // Cleared only once the service has accepted the comment. After a refusal or a
                // failed request the text stays in the field, so the user can send it again
                // without retyping.
                self->comment->setText(QString());
                self->showMsg(QStringLiteral("发表评论成功！"));
            } else {
                plat::AlertView::show(QStringLiteral("发送"), QStringLiteral("发送失败"), QStringLiteral("确定"));
            }
        },
        [self](const plat::HttpError&) {
            if (!self)
                return;
            SpaceScreens_sq::hideWaiting(self->view());
            self->showMsg(QStringLiteral("通讯失败"));
        });
}

bool Photo_sqViewController::shouldChangeCharactersInRange(plat::TextField* field, const plat::Range& range,
                                                           const QString& replacement)
{
    // The limit is kept while the user types, so dismissKeyBoard() sends the text without checking
    // its length. It counts UTF-16 units: an emoji made of a surrogate pair uses two of the 50.
    return SpaceScreens_sq::allowChange(field, range, replacement, MaxCommentLength);
}

// The Return key only closes the keyboard; the comment is sent by the button in the bar.
bool Photo_sqViewController::textFieldShouldReturn(plat::TextField* field)
{
    field->resignFirstResponder();
    return true;
}

void Photo_sqViewController::commit()
{
    // The comments screen is made only when there is a navigation stack to push it on, so none is
    // left without an owner.
    if (plat::NavigationController* nav = navigationController())
        nav->pushViewController(new AlbumComment_sqViewController(), true);
}

void Photo_sqViewController::showPic()
{
    // The gallery takes a list of addresses, so the single large picture is wrapped in one. The
    // QPointer to the gallery turns null by itself when the gallery is deleted.
    networkImages = {picInfo.url_large};
    networkGallery = photogallery::push(this, networkImages);
}

void Photo_sqViewController::backTap()
{
    view()->endEditing(true);
}

void Photo_sqViewController::backPage()
{
    SpaceScreens_sq::goBack(this);
}

void Photo_sqViewController::showMsg(const QString& text)
{
    SpaceScreens_sq::showMsg(text, view());
}
