/*
 * Builds the compose screen by hand over the table's root view and sends its text through
 * SMSClinet. A reply or forward can be announced before the view exists, so its handler keeps the
 * data in type, msg and descText, and viewDidLoad() applies it. sendMsg() checks the input, stores
 * the text, disables the send button and posts the message. Both callbacks end in sent(), which
 * either enables the button for another try or tells the delegate and leaves the screen.
 */
#include "familyschool/NewSmsViewController.h"

#include "app/screens/PushOrDelete.h"
#include "familyschool/BlankTrim.h"
#include "familyschool/ComposeLimit.h"
#include "familyschool/ContactViewController.h"
#include "familyschool/MessageNotifications.h"
#include "familyschool/PickerNotifications.h"
#include "familyschool/SMSClinet.h"
#include "familyschool/ShortMessage.h"

#include "app/base/globinfo.h"
#include "app/screens/ViewUtil.h"

#include "platform/dispatch/Dispatch.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/foundation/Values.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/Button.h"
#include "platform/ui/Color.h"
#include "platform/ui/Font.h"
#include "platform/ui/Image.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/PatternView.h"
#include "platform/ui/ProgressHUD.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TextField.h"

#include <QDateTime>
#include <QPointer>

namespace {

// The number can fall below zero: a forwarded text of 150 units loaded into the view shows "-10字".
QString counterText(int left)
{
    return QStringLiteral("%1字").arg(left);
}

} // namespace

NewSmsViewController::NewSmsViewController() : plat::TableViewController(plat::TableViewStyle::Grouped)
{
    setTitle(QStringLiteral("新建信息"));
    // Every compose screen alive takes the picks, replies and forwards.
    plat::NotificationCenter& center = plat::NotificationCenter::defaultCenter();
    // The handlers capture this, so the destructor has to remove them before the object is gone.
    center.addObserver(this, ShowContactNotification,
                       [this](const plat::Notification& notification) { showUser(notification.object); });
    center.addObserver(this, SMSReplyNotification, [this](const plat::Notification& notification) {
        // An object of another type is ignored, which leaves the current message and recipient as
        // they are.
        if (notification.object.canConvert<SMSMsg>())
            gotoReply(notification.object.value<SMSMsg>());
    });
    center.addObserver(this, SMSForwardNotification, [this](const plat::Notification& notification) {
        if (notification.object.canConvert<SMSMsg>())
            gotoForward(notification.object.value<SMSMsg>());
    });
}

NewSmsViewController::~NewSmsViewController()
{
    plat::NotificationCenter::defaultCenter().removeObserver(this);
}

void NewSmsViewController::viewDidLoad()
{
    plat::TableViewController::viewDidLoad();
    const plat::UserDefaults& defaults = plat::UserDefaults::standard();
    smstype = defaults.stringForKey(QStringLiteral("smstype"));
    // The key joins the user's id and the message class, so an id of "7" and class "1" give "7_1"
    // and each class keeps its own text. Both values go into one arg() call, so a "%2" inside the
    // id would not be replaced.
    userID = QStringLiteral("%1_%2").arg(defaults.stringForKey(QStringLiteral("id")), smstype);
    recivID = QString("");

    tableView()->setBounces(false);
    view()->setBackgroundColor(plat::Color::rgb(231, 231, 231));
    // The table's ground: a pattern behind everything, as big as the table.
    auto* ground = new plat::PatternView(plat::Image::named(QStringLiteral("background")), view());
    ground->setFrame(view()->rect());
    ground->setAutoresizingMask(plat::View::FlexibleWidth | plat::View::FlexibleHeight);
    // The pattern is decoration only and must not take touches.
    ground->setUserInteractionEnabled(false);
    view()->sendSubviewToBack(ground);

    auto* back = new plat::Button(QRect(0, 0, 25, 25), nullptr);
    back->setImage(plat::Image::named(QStringLiteral("title_btn_back")));
    back->addTarget([this] { backPage(); });
    navigationItem()->setLeftBarButtonItem(new plat::BarButtonItem(back));
    send_btn = ViewUtil::rightBarButtonItemWithTitle(
        QStringLiteral("发送"), [this] { sendMsg(); }, QRect(0, 0, 52, 30));
    navigationItem()->setRightBarButtonItem(send_btn);

    const int width = view()->width();
    const QFont font15 = plat::Font::systemFont(15);
    auto* to = new plat::Label(QRect(10, 15, 60, 30), view());
    to->setFont(font15);
    to->setText(QStringLiteral("收件人:"));
    // On a view 320 wide the name field runs from 70 to 270 and the picker button from 275 to 311.
    // The field is disabled because names come from the picker or the replied message, not from
    // typing.
    userTextField = new plat::TextField(QRect(70, 15, width - 120, 30), view());
    userTextField->setFont(font15);
    userTextField->setEnabled(false);
    userBtn = new plat::Button(QRect(width - 45, 12, 36, 36), view());
    userBtn->setImage(plat::Image::named(QStringLiteral("contact2_add.png")));
    userBtn->addTarget([this] { getUserList(); });

    textnum = new plat::Label(QRect(width - 110, 52, 100, 20), view());
    textnum->setFont(plat::Font::systemFont(12));
    textnum->setTextColor(plat::Color::gray());
    textnum->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);

    // This disabled field only draws the rounded border. The text view that takes the typing lies
    // 4 inside it on each side, so the two frames have to be changed together.
    textField = new plat::TextField(QRect(10, 76, width - 20, 170), view());
    textField->setBorderStyle(plat::TextField::BorderStyle::RoundedRect);
    textField->setEnabled(false);
    descTextView = new plat::TextView(QRect(14, 80, width - 28, 162), view());
    descTextView->setFont(plat::Font::systemFont(16));
    descTextView->setDelegate(this);

    // The signature choice is kept but not offered: both stay hidden and
    // the box unticked.
    const int signTop = textField->frame().bottom() + 1 + 20;
    isNeedSignBtn = new plat::Button(QRect(10, signTop, 20, 20), view());
    isNeedSignBtn->setImage(plat::Image::named(QStringLiteral("login_checkbox_unchecked.png")));
    isNeedSignBtn->setImage(plat::Image::named(QStringLiteral("login_checkbox_checked.png")),
                            plat::ControlStateSelected);
    isNeedSignBtn->addTarget([this] { isNeedSignBtnClidked(); });
    isNeedSignBtn->setHidden(true);
    signLabel = new plat::Label(QRect(36, signTop, 100, 20), view());
    signLabel->setFont(plat::Font::systemFont(16));
    signLabel->setText(QStringLiteral("是否签名"));
    signLabel->setHidden(isNeedSignBtn->isHidden());

    view()->addTapHandler([this] { tapOnce(); });

    userTextField->setText(QString());
    // A null descText means no forward was handed over before the view was built. One that was
    // handed over is put in uncut, so it may exceed the limit until the user edits it.
    if (!descText.isNull()) {
        descTextView->setText(descText);
        textnum->setText(counterText(MaxLength - int(descText.size())));
    } else {
        textnum->setText(counterText(MaxLength));
    }
    // Applies a reply that came before the view existed. It has to follow the clearing of recivID
    // above, or the sender's id would be lost.
    if (type == 1) {
        userTextField->setText(msg.sendername);
        recivID = msg.senderid;
        userBtn->setHidden(true);
    }
}

// picks holds the display text first and the joined ids second. value() yields an invalid QVariant
// for a missing entry, so a short list causes no out-of-range access.
void NewSmsViewController::showUser(const QVariant& picks)
{
    const QVariantList entries = picks.toList();
    if (isViewLoaded())
        userTextField->setText(plat::description(entries.value(0)));
    recivID = plat::description(entries.value(1));
}

// Works before and after the view is built: the fields are set first, the widgets only if they
// exist. Hiding the picker button keeps the user from choosing other recipients for a reply.
void NewSmsViewController::gotoReply(const SMSMsg& message)
{
    type = 1;
    msg = message;
    recivID = message.senderid;
    if (!isViewLoaded())
        return; // the building of the view applies it
    userTextField->setText(message.sendername);
    userBtn->setHidden(true);
}

// Only the text is carried into the screen; the recipient is left for the user to pick. Before the
// view exists, descText holds the text for viewDidLoad().
void NewSmsViewController::gotoForward(const SMSMsg& message)
{
    msg = message;
    descText = message.content;
    if (isViewLoaded())
        descTextView->setText(message.content);
}

void NewSmsViewController::getUserList()
{
    auto* picker = new ContactViewController();
    pushOrDelete(this, picker);
}

// Serves the back button and the delayed return after a send. With fewer than two screens on the
// stack there is nothing to pop to, so the screen is dismissed instead.
void NewSmsViewController::backPage()
{
    plat::NavigationController* nav = navigationController();
    if (!nav || nav->viewControllers().size() < 2)
        dismissViewControllerAnimated(true);
    else
        nav->popViewControllerAnimated(true);
}

void NewSmsViewController::isNeedSignBtnClidked()
{
    isNeedSignBtn->setSelected(!isNeedSignBtn->isSelected());
}

void NewSmsViewController::showMsg(const QString& text)
{
    shortmessage::show(view(), text);
}

// Location 139 is accepted and 140 refused. At 140 units the last character can still be deleted,
// since that edit starts at 139 or earlier.
bool NewSmsViewController::shouldChangeTextInRange(plat::TextView*, const plat::Range& range, const QString&)
{
    // An edit that starts inside the limit is taken, whatever its length;
    // the text is cut back after it.
    return range.location < MaxLength;
}

void NewSmsViewController::textViewDidChange(plat::TextView*)
{
    const QString text = descTextView->text();
    if (text.size() > MaxLength) {
        // Cut at a whole character: an emoji at the limit goes whole.
        descTextView->setText(composelimit::cutToLimit(text, MaxLength));
    }
    // The text is read again because the cut can leave less than the limit: a two-unit emoji
    // across the limit goes whole, leaving 139 units and the counter at "1字".
    textnum->setText(counterText(MaxLength - int(descTextView->text().size())));
}

void NewSmsViewController::tapOnce()
{
    view()->endEditing();
}

void NewSmsViewController::setSendEnabled(bool enabled)
{
    if (send_btn)
        send_btn->setEnabled(enabled);
}

// The checks run in order and the first that fails ends the send with a message. The length check
// is still needed beside the edit limits, because a forwarded text is put in without being cut.
void NewSmsViewController::sendMsg()
{
    const QString text = descTextView->text();
    if (text.size() > MaxLength) {
        showMsg(QStringLiteral("字数超过限制，请确认！"));
        return;
    }
    view()->endEditing();
    plat::UserDefaults& defaults = plat::UserDefaults::standard();
    // Stored before the blank checks, so the text is kept even when the send is then refused for a
    // missing recipient.
    defaults.setObject(text, userID);
    // The test looks at the name shown to the user, not at recivID.
    if (trimmedOfBlanks(userTextField->text()).isEmpty()) {
        showMsg(QStringLiteral("发送人不能为空，请选择！"));
        return;
    }
    if (trimmedOfBlanks(text).isEmpty()) {
        showMsg(QStringLiteral("内容不能为空，请填写！"));
        return;
    }
    QPointer<plat::ProgressHUD> waiting = shortmessage::showWaiting(view(), QStringLiteral("正在发送..."));
    const QString storedType = defaults.stringForKey(QStringLiteral("smstype"));
    const bool replying = plat::description(defaults.objectForKey(QStringLiteral("reply"))) == QLatin1String("1");
    QString msgType;
    QString repliedId = QStringLiteral("0");
    // Sign-in type 1 sends class "2" whatever is stored. Other types send "8" for a reply and the
    // stored class otherwise. SMSClinet::sendMsg() may still replace this value.
    if (plat::intValue(globinfo::getInstance().type()) == 1) {
        msgType = QStringLiteral("2");
        if (replying)
            repliedId = msg.msg_id;
    } else {
        msgType = replying ? QStringLiteral("8") : storedType;
    }
    const QString sendTime = QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    // Drops one trailing separator, so "12,15," is sent as "12,15".
    if (recivID.endsWith(QLatin1Char(',')))
        recivID.chop(1);
    // Stays disabled until the answer arrives, so a second tap cannot send the message twice.
    setSendEnabled(false);
    // The answer may come after the screen has been destroyed. The guarded pointers then read
    // null: the waiting display is dealt with first, and sent() is skipped.
    QPointer<NewSmsViewController> self(this);
    SMSClinet::sharedClient().sendMsg(
        msgType, globinfo::getInstance().user_id(), QStringLiteral("0"), recivID, QString(""), repliedId, sendTime,
        text, isNeedSignBtn->isSelected(),
        [self, waiting](const ResultMsg& result) {
            shortmessage::hideWaiting(waiting);
            if (self)
                self->sent(plat::description(result.result) == QLatin1String("1"), plat::stringValue(result.desc));
        },
        [self, waiting](const QVariant&, const plat::HttpError&) {
            shortmessage::hideWaiting(waiting);
            if (self)
                self->sent(false, QStringLiteral("通讯失败"));
        });
}

// A service refusal and a network failure both arrive here with ok false and the text to show.
// After a success the button stays disabled, so nothing can be sent again during the second before
// the screen goes back.
void NewSmsViewController::sent(bool ok, const QString& text)
{
    if (!ok) {
        showMsg(text);
        setSendEnabled(true);
        return;
    }
    showMsg(QStringLiteral("发送成功"));
    // The delegate is held weakly and may be null. It is told before the screen starts to leave.
    if (NewSmsViewControllerDelegate* d = delegate.get())
        d->NewSmsViewControllerDidSend(this);
    plat::after(
        1000, [this] { backPage(); }, this);
}
