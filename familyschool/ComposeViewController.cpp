/*
 * Gives the compose screens their shared parts and the path a message takes to the service. A
 * subclass lays out its page with setUpPage and addTextArea, and must call checkTextFilled before
 * send, because send does not test the text itself. The service's answer ends in sendFinished,
 * which either frees the button for another try or leaves the screen. The text handlers and send
 * use pTextView, so addTextArea has to run before them.
 */
#include "familyschool/ComposeViewController.h"

#include "familyschool/BlankTrim.h"
#include "familyschool/ComposeLimit.h"
#include "familyschool/SMSClinet.h"
#include "familyschool/ShortMessage.h"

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

plat::Button* ComposeViewController::barButton(const QString& image, std::function<void()> action)
{
    auto* button = new plat::Button(QRect(0, 0, 25, 25), nullptr);
    button->setImage(plat::Image::named(image));
    button->addTarget(std::move(action));
    return button;
}

void ComposeViewController::setUpPage(plat::Button* rightButton)
{
    setTitle(QStringLiteral("信息详情"));
    navigationItem()->setLeftBarButtonItem(
        new plat::BarButtonItem(barButton(QStringLiteral("title_btn_back"), [this] { onBack(); })));
    navigationItem()->setRightBarButtonItem(new plat::BarButtonItem(rightButton));
    view()->setBackgroundColor(plat::Color::rgb(231, 231, 231));
    // The handler reads pTextView at the time of the tap, so setUpPage may run before addTextArea
    // as long as both are done before the user can tap.
    view()->addTapHandler([this] { pTextView->resignFirstResponder(); });
}

plat::View* ComposeViewController::addTextArea(int top)
{
    const int width = view()->width();
    auto* textArea = new plat::View(QRect(0, top, width, 120), view());
    textArea->setBackgroundColor(plat::Color::white());
    // Inside the 120-high box the text takes 5 to 93 and the counter 95 to 115, so they do not
    // overlap.
    pTextView = new PlaceholderTextView(QRect(5, 5, width - 10, 88), textArea);
    pTextView->setPlaceholder(QStringLiteral("请输入短信内容"));
    pTextView->setPlaceholderColor(plat::Color::lightGray());
    pTextView->setFont(plat::Font::systemFont(14));
    pTextView->setDelegate(this);
    numLabel = new plat::Label(QRect(width - 130, 95, 120, 20), textArea);
    numLabel->setFont(plat::Font::systemFont(12));
    numLabel->setTextColor(plat::Color::gray());
    numLabel->setTextAlignment(Qt::AlignRight);
    // No edit has happened yet, so the counter is set by hand to the full allowance of 140.
    numLabel->setText(composelimit::counterText(QString()));
    return textArea;
}

void ComposeViewController::onBack()
{
    if (plat::NavigationController* nav = navigationController())
        nav->popViewControllerAnimated(true);
}

void ComposeViewController::showMsg(const QString& text)
{
    shortmessage::show(view(), text);
}

bool ComposeViewController::shouldChangeTextInRange(plat::TextView*, const plat::Range& range,
                                                    const QString& replacementText)
{
    return composelimit::allowsChange(pTextView->text(), range, replacementText);
}

void ComposeViewController::textViewDidChange(plat::TextView*)
{
    composelimit::textDidChange(pTextView, numLabel);
}

bool ComposeViewController::checkTextFilled()
{
    // The trimmed copy serves the check alone; send passes the text as typed, with its outer
    // blanks.
    if (!trimmedOfBlanks(pTextView->text()).isEmpty())
        return true;
    showMsg(QStringLiteral("内容不能为空，请填写！"));
    return false;
}

void ComposeViewController::send(const QString& type, const QString& recipients, const QString& answeredId,
                                 plat::Button* sendButton)
{
    const QString sendTime = QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    // One message per tap: the button waits for the service's answer.
    sendButton->setEnabled(false);
    // `sendButton` is captured as a bare pointer and used after `self` proves alive, so the button
    // must live at least as long as the screen.
    QPointer<ComposeViewController> self(this);
    SMSClinet::sharedClient().sendMsg(
        type, globinfo::getInstance().user_id(), QStringLiteral("0"), recipients, QString(""), answeredId, sendTime,
        pTextView->text(), true,
        [self, sendButton](const ResultMsg& result) {
            if (!self)
                return;
            // A refusal shows the service's own `desc`, while a success and a transport error show
            // fixed texts.
            const bool sent = plat::description(result.result) == QLatin1String("1");
            self->sendFinished(sent, sent ? QStringLiteral("发送成功") : plat::stringValue(result.desc), sendButton);
        },
        [self, sendButton](const QVariant&, const plat::HttpError&) {
            if (self)
                self->sendFinished(false, QStringLiteral("通讯失败"), sendButton);
        });
}

void ComposeViewController::sendFinished(bool sent, const QString& text, plat::Button* sendButton)
{
    showMsg(text);
    // After a success the button stays disabled, so the message can't be sent again during the
    // second before the screen goes back.
    if (!sent) {
        sendButton->setEnabled(true);
        return;
    }
    plat::after(
        1000, [this] { onBack(); }, this);
}
