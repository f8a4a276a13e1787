#include "ReceiveViewController.h"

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

ReceiveViewController::ReceiveViewController() = default;

void ReceiveViewController::viewDidLoad()
{
    setTitle(QStringLiteral("信息详情"));
    auto* back = new plat::Button(QRect(0, 0, 25, 25), nullptr);
    back->setImage(plat::Image::named(QStringLiteral("title_btn_back")));
    back->addTarget([this] { onBack(); });
    navigationItem()->setLeftBarButtonItem(new plat::BarButtonItem(back));
    uploadButton = new plat::Button(QRect(0, 0, 25, 25), nullptr);
    uploadButton->setImage(plat::Image::named(QStringLiteral("title_btn_upload")));
    uploadButton->addTarget([this] { onUpload(); });
    navigationItem()->setRightBarButtonItem(new plat::BarButtonItem(uploadButton));
    view()->setBackgroundColor(plat::Color::rgb(231, 231, 231));
    view()->addTapHandler([this] { pTextView->resignFirstResponder(); });
    const int width = view()->width();

    showView = new plat::View(QRect(0, 10, width, 50), view());
    showView->setBackgroundColor(plat::Color::white());
    nameLabel = new plat::Label(QRect(10, 0, width - 20, 50), showView);
    nameLabel->setTextColor(plat::Color::gray());
    nameLabel->setFont(plat::Font::systemFont(13));
    nameLabel->setText(QStringLiteral("回复：") + sendName);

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
}

void ReceiveViewController::onBack()
{
    if (plat::NavigationController* nav = navigationController())
        nav->popViewControllerAnimated(true);
}

void ReceiveViewController::showMsg(const QString& text)
{
    shortmessage::show(view(), text);
}

bool ReceiveViewController::shouldChangeTextInRange(plat::TextView*, const plat::Range& range,
                                                    const QString& replacementText)
{
    return composelimit::allowsChange(pTextView->text(), range, replacementText);
}

void ReceiveViewController::textViewDidChange(plat::TextView*)
{
    composelimit::textDidChange(pTextView, numLabel);
}

void ReceiveViewController::onUpload()
{
    if (trimmedOfBlanks(pTextView->text()).isEmpty()) {
        showMsg(QStringLiteral("内容不能为空，请填写！"));
        return;
    }
    // One answer per tap: the button waits for the service's answer.
    uploadButton->setEnabled(false);
    QPointer<ReceiveViewController> self(this);
    SMSClinet::sharedClient().sendMsg(
        QStringLiteral("7"), globinfo::getInstance().user_id(), QStringLiteral("0"), receiveId, QString(""), msgid,
        QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")), pTextView->text(), true,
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

void ReceiveViewController::sendFinished(bool sent, const QString& text)
{
    showMsg(text);
    if (!sent) {
        uploadButton->setEnabled(true);
        return;
    }
    plat::after(
        1000, [this] { onBack(); }, this);
}
