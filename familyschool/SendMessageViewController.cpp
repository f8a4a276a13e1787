#include "SendMessageViewController.h"

#include "familyschool/BlankTrim.h"
#include "familyschool/ComposeLimit.h"
#include "familyschool/ContactViewController.h"
#include "familyschool/SMSClinet.h"
#include "familyschool/ShortMessage.h"
#include "familyschool/SubParentViewController.h"

#include "app/base/Global.h"
#include "app/base/globinfo.h"
#include "app/screens/PlaceholderTextView.h"

#include "platform/dispatch/Dispatch.h"
#include "platform/foundation/Values.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/Button.h"
#include "platform/ui/Color.h"
#include "platform/ui/Font.h"
#include "platform/ui/Image.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"

#include <QDateTime>
#include <QPointer>

namespace {

QStringList listOf(const std::shared_ptr<QStringList>& list)
{
    return list ? *list : QStringList();
}

plat::Button* barButton(const QString& image, std::function<void()> action)
{
    auto* button = new plat::Button(QRect(0, 0, 25, 25), nullptr);
    button->setImage(plat::Image::named(image));
    button->addTarget(std::move(action));
    return button;
}

} // namespace

SendMessageViewController::SendMessageViewController() = default;

QString SendMessageViewController::joinedPicks(const QStringList& entries)
{
    if (entries.size() < 2)
        return entries.value(0);
    QStringList parts;
    for (const QString& entry : entries)
        parts << entry.section(QLatin1Char(','), 0, 0);
    return parts.join(QLatin1Char(','));
}

QString SendMessageViewController::recipientsText(const QStringList& names)
{
    if (names.size() >= 4)
        return QStringLiteral("%1,%2,%3等%4人").arg(names.at(0), names.at(1), names.at(2)).arg(names.size());
    const QString joined = joinedPicks(names);
    return joined.isEmpty() ? QStringLiteral("无收件人") : joined;
}

void SendMessageViewController::viewDidLoad()
{
    setTitle(QStringLiteral("信息详情"));
    navigationItem()->setLeftBarButtonItem(
        new plat::BarButtonItem(barButton(QStringLiteral("title_btn_back"), [this] { onBack(); })));
    navigationItem()->setRightBarButtonItem(
        new plat::BarButtonItem(barButton(QStringLiteral("icon_sms_history_normal"), [this] { messageList(); })));
    view()->setBackgroundColor(plat::Color::rgb(231, 231, 231));
    view()->addTapHandler([this] { pTextView->resignFirstResponder(); });
    const int width = view()->width();

    showView = new plat::View(QRect(0, 10, width, 50), view());
    showView->setBackgroundColor(plat::Color::white());
    receiveLabel = new plat::Label(QRect(10, 0, width - 60, 50), showView);
    receiveLabel->setTextColor(plat::Color::gray());
    receiveLabel->setFont(plat::Font::systemFont(13));
    // Two lines, so that long names still leave the count in view.
    receiveLabel->setNumberOfLines(2);
    receiveLabel->setLineBreakMode(plat::Label::LineBreakMode::CharWrapping);
    receiveLabel->setText(QStringLiteral("无收件人"));
    peopleButton = new plat::Button(QRect(width - 45, 7, 36, 36), showView);
    peopleButton->setImage(plat::Image::named(QStringLiteral("group1")));
    peopleButton->addTarget([this] { peopleClick(); });

    auto* textArea = new plat::View(QRect(0, showView->frame().bottom() + 1 + 10, width, 120), view());
    textArea->setBackgroundColor(plat::Color::white());
    pTextView = new PlaceholderTextView(QRect(5, 5, width - 10, 88), textArea);
    pTextView->setPlaceholder(QStringLiteral("请输入短信内容"));
    pTextView->setPlaceholderColor(plat::Color::lightGray());
    pTextView->setFont(plat::Font::systemFont(14));
    pTextView->setDelegate(this);
    numLabel = new plat::Label(QRect(width - 130, 95, 120, 20), textArea);
    numLabel->setFont(plat::Font::systemFont(12));
    numLabel->setTextColor(plat::Color::gray());
    numLabel->setTextAlignment(Qt::AlignRight);
    numLabel->setText(composelimit::counterText(QString()));

    sendButton = new plat::Button(QRect((width - 100) / 2, textArea->frame().bottom() + 1 + 30, 100, 40), view());
    sendButton->setTitle(QStringLiteral("发送短信"));
    sendButton->setTitleColor(plat::Color::white());
    sendButton->setBackgroundColor(plat::Color::rgb(36, 181, 253));
    sendButton->setCornerRadius(5);
    sendButton->addTarget([this] { onUpload(); });
}

void SendMessageViewController::viewWillAppear(bool animated)
{
    plat::ViewController::viewWillAppear(animated);
    const Global& picks = Global::shareInstance();
    connectLabel = joinedPicks(listOf(picks.idArray));
    receiveLabel->setText(recipientsText(listOf(picks.NameArray)));
}

void SendMessageViewController::viewWillDisappear(bool animated)
{
    plat::ViewController::viewWillDisappear(animated);
    Global& picks = Global::shareInstance();
    picks.idArray = std::make_shared<QStringList>();
    picks.NameArray = std::make_shared<QStringList>();
    picks.BoolTotal = false;
}

void SendMessageViewController::peopleClick()
{
    auto* picker = new ContactViewController();
    picker->sendType = sendType;
    if (plat::NavigationController* nav = navigationController())
        nav->pushViewController(picker, true);
    else
        picker->deleteLater();
}

void SendMessageViewController::messageList()
{
    auto* box = new SubParentViewController();
    box->setQueryType(queryType);
    box->setCommandType(commandType);
    box->setSendType(sendType);
    box->setHidesBottomBarWhenPushed(true);
    if (plat::NavigationController* nav = navigationController())
        nav->pushViewController(box, true);
    else
        box->deleteLater();
}

void SendMessageViewController::onBack()
{
    if (plat::NavigationController* nav = navigationController())
        nav->popViewControllerAnimated(true);
}

void SendMessageViewController::showMsg(const QString& text)
{
    shortmessage::show(view(), text);
}

bool SendMessageViewController::shouldChangeTextInRange(plat::TextView*, const plat::Range& range,
                                                        const QString& replacementText)
{
    return composelimit::allowsChange(pTextView->text(), range, replacementText);
}

void SendMessageViewController::textViewDidChange(plat::TextView*)
{
    composelimit::textDidChange(pTextView, numLabel);
}

void SendMessageViewController::onUpload()
{
    if (trimmedOfBlanks(pTextView->text()).isEmpty()) {
        showMsg(QStringLiteral("内容不能为空，请填写！"));
        return;
    }
    if (connectLabel.isEmpty()) {
        showMsg(QStringLiteral("联系人不能为空，请选择！"));
        return;
    }
    const QString sendTime = QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    // One message per tap: the button waits for the service's answer.
    sendButton->setEnabled(false);
    QPointer<SendMessageViewController> self(this);
    SMSClinet::sharedClient().sendMsg(
        sendType, globinfo::getInstance().user_id(), QStringLiteral("0"), connectLabel, QString(""),
        QStringLiteral("0"), sendTime, pTextView->text(), true,
        [self](const ResultMsg& result) {
            if (!self)
                return;
            const bool sent = plat::description(result.result) == QLatin1String("1");
            self->sendFinished(sent, sent ? QStringLiteral("发送成功") : plat::stringValue(result.desc));
        },
        [self](const QVariant&, const plat::HttpError&) {
            if (self)
                self->sendFinished(false, QStringLiteral("通讯失败"));
        });
}

void SendMessageViewController::sendFinished(bool sent, const QString& text)
{
    showMsg(text);
    if (!sent) {
        sendButton->setEnabled(true);
        return;
    }
    plat::after(
        1000, [this] { onBack(); }, this);
}
