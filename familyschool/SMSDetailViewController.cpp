/*
 * Shows one message and lets the user reply, forward, favourite or unfavourite, and report it. The
 * message arrives by notification after construction and is copied into the labels once, when the
 * view loads, so `sms` and `type` have to be set before then. Values read from the user defaults
 * at construction decide which box this is and which buttons show. Reply and forward pass the
 * message on to a compose screen by another notification; favourite and report go through the
 * shared SMSClinet, whose answers may come after the screen has gone. The opener hears of a
 * cancelled favourite or a sent message through the weak delegate.
 */
#include "familyschool/SMSDetailViewController.h"

#include "familyschool/MessageNotifications.h"
#include "familyschool/SMSClinet.h"
#include "familyschool/ShortMessage.h"

#include "services/CommunityClient.h"

#include "app/screens/GlowboxHelper.h"

#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/foundation/Values.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/Button.h"
#include "platform/ui/Color.h"
#include "platform/ui/Font.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/ProgressHUD.h"
#include "platform/ui/TextView.h"

#include <QPointer>

namespace {

// Gives the row of action buttons one look; viewDidLoad then overrides it where a button differs,
// as with the colour of `report`.
plat::Button* actionButton(const QString& title, const QRect& frame, QWidget* parent, std::function<void()> action)
{
    auto* button = new plat::Button(frame, parent);
    button->setTitle(title);
    button->setTitleColor(plat::Color::white());
    button->titleLabel()->setFont(plat::Font::systemFont(15));
    button->setBackgroundColor(plat::Color::rgb(36, 181, 253));
    button->setCornerRadius(5);
    button->addTarget(std::move(action));
    return button;
}

} // namespace

// Listening starts here and not in viewDidLoad because the opener posts the message right after
// construction, before the view needs to exist. The three default values are not read again, so a
// later change to them does not reach an open screen.
SMSDetailViewController::SMSDetailViewController()
{
    const plat::UserDefaults& defaults = plat::UserDefaults::standard();
    sendType = defaults.stringForKey(QStringLiteral("sendType"));
    smstype = defaults.stringForKey(QStringLiteral("smstype"));
    commandType = defaults.stringForKey(QStringLiteral("commandType"));
    plat::NotificationCenter& center = plat::NotificationCenter::defaultCenter();
    center.removeObserver(this, SMSDetailNotification);
    center.addObserver(this, SMSDetailNotification, [this](const plat::Notification& notification) {
        // An object of another type is ignored and the message already held stays.
        if (notification.object.canConvert<SMSMsg>())
            sms = notification.object.value<SMSMsg>();
    });
}

// The handler captures `this`, so it must not outlive the screen. This also covers a screen that
// was created but never shown, for which viewWillDisappear does not run.
SMSDetailViewController::~SMSDetailViewController()
{
    plat::NotificationCenter::defaultCenter().removeObserver(this);
}

// The notification names no receiver: a screen still listening underneath would swap its own
// message for one posted to a newer detail screen.
void SMSDetailViewController::viewWillDisappear(bool animated)
{
    plat::ViewController::viewWillDisappear(animated);
    // From now on the screen keeps the message it has.
    plat::NotificationCenter::defaultCenter().removeObserver(this, SMSDetailNotification);
}

// The visibility rules run in order and later ones override earlier ones: first sent or received
// (`type`), then the favourites box, then `smstype`. Moving a block changes which buttons end up
// visible.
void SMSDetailViewController::viewDidLoad()
{
    setTitle(QStringLiteral("详细信息"));
    view()->setBackgroundColor(plat::Color::rgb(231, 231, 231));
    auto* back = new plat::Button(QRect(0, 0, 25, 25), nullptr);
    back->setImage(plat::Image::named(QStringLiteral("title_btn_back")));
    back->addTarget([this] { backPage(); });
    navigationItem()->setLeftBarButtonItem(new plat::BarButtonItem(back));
    navFav = new plat::Button(QRect(0, 0, 25, 25), nullptr);
    navFav->setImage(
        plat::Image::named(isFavouritesBox() ? QStringLiteral("title_btn_unfav") : QStringLiteral("title_btn_fav")));
    navFav->addTarget([this] { favClicked(); });
    navigationItem()->setRightBarButtonItem(new plat::BarButtonItem(navFav));

    const int width = view()->width();
    send_titile = new plat::Label(QRect(10, 10, 60, 24), view());
    send_titile->setFont(plat::Font::systemFont(15));
    send_titile->setTextColor(plat::Color::gray());
    send_user = new plat::Label(QRect(70, 10, width - 80, 24), view());
    send_user->setFont(plat::Font::systemFont(15));
    send_user->setLineBreakMode(plat::Label::LineBreakMode::TruncatingTail);
    send_time = new plat::Label(QRect(10, 36, width - 20, 20), view());
    send_time->setFont(plat::Font::systemFont(13));
    send_time->setTextColor(plat::Color::gray());

    inputwindow = new plat::ImageView(QRect(10, 62, width - 20, 220), view());
    inputwindow->setImage(plat::Image::named(QStringLiteral("input_window.png")));
    sms_content = new plat::TextView(QRect(16, 68, width - 32, 208), view());
    sms_content->setEditable(false);
    sms_content->setFont(plat::Font::systemFont(16));
    sms_content->setBackgroundColor(plat::Color::clear());

    // QRect::bottom() is top + height - 1, hence the + 1: 62 + 220 gives a bottom of 281, so the
    // buttons start at 281 + 1 + 15 = 297.
    const int buttonTop = inputwindow->frame().bottom() + 1 + 15;
    // Four buttons and five gaps of 10 share the width. At 320 each button is 270 / 4 = 67 wide,
    // at x 10, 87, 164 and 241; the remainder of the division widens the right margin to 12.
    const int buttonWidth = (width - 50) / 4;
    reply =
        actionButton(QStringLiteral("回复"), QRect(10, buttonTop, buttonWidth, 36), view(), [this] { replyClicked(); });
    forward = actionButton(QStringLiteral("转发"), QRect(20 + buttonWidth, buttonTop, buttonWidth, 36), view(),
                           [this] { forwardClicked(); });
    fav = actionButton(QStringLiteral("收藏"), QRect(30 + 2 * buttonWidth, buttonTop, buttonWidth, 36), view(),
                       [this] { favClicked(); });
    report = actionButton(QStringLiteral("举报"), QRect(40 + 3 * buttonWidth, buttonTop, buttonWidth, 36), view(),
                          [this] { reportBtnClicked(); });
    report->setBackgroundColor(plat::Color::rgb(240, 120, 90));

    // A sent message names its receivers, not its sender, and can be neither answered nor favoured
    // from the button row.
    if (type == 1) {
        reply->setHidden(true);
        fav->setHidden(true);
        send_titile->setText(QStringLiteral("收件人:"));
        send_user->setText(sms.receiver);
    } else {
        send_titile->setText(QStringLiteral("发件人:"));
        send_user->setText(sms.sendername);
    }
    if (isFavouritesBox()) {
        fav->setTitle(QString());
        fav->setBackgroundColor(plat::Color::clear());
        fav->setImage(plat::Image::named(QStringLiteral("smsbtn_unfav.png")));
        reply->setHidden(true);
    }
    // setHidden takes the full condition here, so it replaces what the `type` block chose for
    // `fav`: with "receive_box" or "fav_box" the button shows, with "send_box" it is hidden. Reply
    // and forward are hidden in every box.
    if (smstype == QLatin1String("7") || smstype == QLatin1String("2")) {
        reply->setHidden(true);
        fav->setHidden(!isFavouritesBox() && commandType != QLatin1String("receive_box"));
        forward->setHidden(true);
    }
    send_time->setText(sms.timestamp);
    sms_content->setText(sms.content);
    // Comes last so that the system sender replaces whichever name was set above, a receiver's
    // included.
    if (smstype == QLatin1String("7")) {
        send_titile->setText(QStringLiteral("发件人:"));
        send_user->setText(QStringLiteral("系统"));
    }
}

// Puts back to "0" the `reply` flag that replyClicked sets to "1". A controller that is alone on
// its stack, or has no stack, cannot be popped and is dismissed instead.
void SMSDetailViewController::backPage()
{
    plat::UserDefaults::standard().setObject(QStringLiteral("0"), QStringLiteral("reply"));
    plat::NavigationController* nav = navigationController();
    if (!nav || nav->viewControllers().size() < 2)
        dismissViewControllerAnimated(true);
    else
        nav->popViewControllerAnimated(true);
}

// The `reply` flag is already "1" when the notification goes out, so a receiver that reads it sees
// a reply. Being the compose screen's delegate is what brings the sent message back to
// NewSmsViewControllerDidSend.
void SMSDetailViewController::replyClicked()
{
    auto* compose = new NewSmsViewController();
    compose->delegate = this;
    if (plat::NavigationController* nav = navigationController())
        nav->pushViewController(compose, true);
    plat::UserDefaults::standard().setObject(QStringLiteral("1"), QStringLiteral("reply"));
    plat::NotificationCenter::defaultCenter().postNotificationName(SMSReplyNotification, QVariant::fromValue(sms));
}

// Unlike replyClicked, this posts the message before pushing and leaves the `reply` flag alone.
void SMSDetailViewController::forwardClicked()
{
    auto* compose = new NewSmsViewController();
    compose->delegate = this;
    plat::NotificationCenter::defaultCenter().postNotificationName(SMSForwardNotification, QVariant::fromValue(sms));
    if (plat::NavigationController* nav = navigationController())
        nav->pushViewController(compose, true);
}

// One handler serves both the bar button and the row button, and the box decides whether it adds
// or removes. The answer may arrive after the user has left, so the callbacks hold QPointers and
// hide the progress display whether or not the screen still exists.
void SMSDetailViewController::favClicked()
{
    QPointer<plat::ProgressHUD> waiting = shortmessage::showWaiting(view(), QStringLiteral("加载中..."));
    QPointer<SMSDetailViewController> self(this);
    auto failed = [self, waiting](const QVariant&, const plat::HttpError&) {
        shortmessage::hideWaiting(waiting);
        if (self)
            self->showMsg(QStringLiteral("通讯失败"));
    };
    if (isFavouritesBox()) {
        // A refusal also lands in the success block, so `result` has to be compared with "1"
        // before the message counts as removed.
        SMSClinet::sharedClient().unFav_msg(
            sms.msg_id,
            [self, waiting](const ResultMsg& result) {
                shortmessage::hideWaiting(waiting);
                if (self)
                    self->unfavourited(plat::description(result.result) == QLatin1String("1"),
                                       plat::stringValue(result.desc));
            },
            failed);
        return;
    }
    const std::optional<CommunityUserInfo> me = CommunityClient::sharedClient().userInfo();
    // A message of no known type is still favoured, with an empty type.
    SMSClinet::sharedClient().Fav_msg(
        sms.msg_id, sendType.isNull() ? QString("") : sendType, sms.senderid, me ? me->name : QString(""), sms.content,
        sms.timestamp, sms.student_id,
        [waiting](const ResultMsg& result) {
            // `desc` is shown for acceptance and refusal alike, without looking at `result`. The
            // alert needs no view of this screen, so no pointer to it is captured.
            shortmessage::hideWaiting(waiting);
            plat::AlertView::show(QStringLiteral("收藏信息"), plat::stringValue(result.desc), QStringLiteral("确定"));
        },
        failed);
}

// On success the opener is told first, then an alert appears whose button closes the screen.
void SMSDetailViewController::unfavourited(bool cancelled, const QString& desc)
{
    // The list below drops the message only when the service did; a refusal
    // is shown and the screen stays for another try.
    if (!cancelled) {
        plat::AlertView::show(QStringLiteral("取消收藏"), desc, QStringLiteral("确定"));
        return;
    }
    if (SMSDetailViewControllerDelegate* d = delegate.get())
        d->SMSDetailViewControllerDidCancelFav(this);
    // Built as an object with `this` as its delegate, unlike the plain alert above, because
    // pressing its button must reach clickedButtonAtIndex.
    auto* alert = new plat::AlertView(QStringLiteral("取消收藏"), desc, this, QStringLiteral("确定"));
    alert->show();
}

// Only the alert of a successful unfavourite names this screen as delegate, so the button index
// needs no check.
void SMSDetailViewController::clickedButtonAtIndex(plat::AlertView*, int)
{
    backPage();
}

// Identifies the message by type, box and id and leaves out its content. With prefix "P", type
// "2", box "receive_box" and id "15" it gives "P msgType:2 commandType:receive_box msgId:15". The
// single arg() call fills all places in one pass, so a "%2" inside a value is not expanded again.
QString SMSDetailViewController::reportText() const
{
    const QString prefix = plat::UserDefaults::standard().stringForKey(QStringLiteral("REPORT"));
    return QStringLiteral("%1 msgType:%2 commandType:%3 msgId:%4")
        .arg(prefix.isNull() ? QString("") : prefix, sms.msg_type, commandType, sms.msg_id);
}

// Anything but a `result` of 1 is told as a failure, the same text as for a transport error. Both
// blocks check the screen first because showMsg needs its view.
void SMSDetailViewController::reportBtnClicked()
{
    QPointer<SMSDetailViewController> self(this);
    SMSClinet::sharedClient().report(
        reportText(),
        [self](const QVariant& reply) {
            if (self)
                self->showMsg(plat::intValue(plat::valueForKey(reply, QStringLiteral("result"))) == 1
                                  ? QStringLiteral("举报成功")
                                  : QStringLiteral("举报失败"));
        },
        [self](const QVariant&, const plat::HttpError&) {
            if (self)
                self->showMsg(QStringLiteral("举报失败"));
        });
}

void SMSDetailViewController::showMsg(const QString& text)
{
    GlowboxHelper::showMsg(text, view());
}

// Passes the news on to the opener with this screen, not the compose screen, as the argument.
void SMSDetailViewController::NewSmsViewControllerDidSend(NewSmsViewController*)
{
    if (SMSDetailViewControllerDelegate* d = delegate.get())
        d->SMSDetailViewControllerDidSend(this);
}
