/*
 * Builds a form with one text view and one button and sends the text through CommunityClient. A
 * tap runs sendButtonClick, which turns away empty text, raises the busy state with setSending and
 * starts the request. The reply first lowers that state and then goes to sendFinished, which picks
 * the message to show. The flag, the button and the waiting box change together in setSending, so
 * every way a send can end has to pass through it.
 */
#include "app/shell/SendAdviceViewController.h"

#include "app/screens/PlaceholderTextView.h"
#include "app/screens/ViewUtil.h"
#include "services/CommunityClient.h"

#include "platform/foundation/Values.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/Button.h"
#include "platform/ui/Color.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/ProgressHUD.h"

#include <QPointer>

SendAdviceViewController::SendAdviceViewController() = default;

void SendAdviceViewController::viewDidLoad()
{
    setTitle(QStringLiteral("意见反馈"));
    view()->setBackgroundColor(plat::Color::rgb(231, 231, 231));
    navigationItem()->setLeftBarButtonItem(ViewUtil::backButtonItemWithTarget([this] {
        if (plat::NavigationController* nav = navigationController())
            nav->popViewControllerAnimated(true);
    }));
    // A tap outside the text puts the keyboard away.
    view()->addTapHandler([this] { pTextView->resignFirstResponder(); });
    CreatAdviceView();
}

void SendAdviceViewController::CreatAdviceView()
{
    const int width = view()->width() - 20;
    auto* frame = new plat::ImageView(QRect(10, 10, width, 140), view());
    frame->setImage(plat::Image::named(QStringLiteral("输入(2)")));
    // The text view is a child of this image view, so touches have to get through to it.
    frame->setUserInteractionEnabled(true);

    pTextView = new PlaceholderTextView(QRect(2, 5, width - 4, 130), frame);
    pTextView->setPlaceholder(QStringLiteral("果断输入您的宝贵意见"));
    pTextView->setPlaceholderColor(plat::Color::lightGray());
    pTextView->setDelegate(this);

    // QRect::bottom() is the last row inside the rectangle, hence the + 1: the box ends at 149,
    // and 149 + 1 + 20 puts the button at 170.
    sendButton = new plat::Button(QRect(10, frame->frame().bottom() + 1 + 20, width, 40), view());
    sendButton->setBackgroundImage(plat::Image::named(QStringLiteral("22-5意见反馈button")));
    sendButton->addTarget([this] { sendButtonClick(); });
}

void SendAdviceViewController::sendButtonClick()
{
    const QString text = pTextView->text();
    if (text.isEmpty()) {
        showMsg(QStringLiteral("请输入您的宝贵意见!"));
        return;
    }
    if (sending_)
        return;
    setSending(true);
    // The page can be popped while the request runs; the guarded pointer is then null and the
    // reply is dropped.
    QPointer<SendAdviceViewController> self(this);
    CommunityClient::sharedClient().BoolSendAdvice(
        text, [self, text](const std::optional<QVariantList>& list, const std::optional<plat::HttpError>& error) {
            if (!self)
                return;
            // Comes before sendFinished, so the waiting box is told to hide before a message box
            // is added to the same view.
            self->setSending(false);
            self->sendFinished(text, error ? std::nullopt : list);
        });
}

void SendAdviceViewController::sendFinished(const QString& sentText, const std::optional<QVariantList>& list)
{
    // Thanks only when the service took the text; otherwise its own reason,
    // and the text stays for another try.
    if (list && !list->isEmpty() && plat::intValue(list->first()) == 1) {
        // Text that was changed since the send is kept.
        if (pTextView->text() == sentText)
            pTextView->setText(QString());
        showMsg(QStringLiteral("感谢你的宝贵意见"));
        return;
    }
    // The reply is read by position: status first, reason second. A missing list, a list of one
    // value or an empty reason gives the general failure text.
    const QString desc = list && list->size() > 1 ? plat::stringValue(list->at(1)) : QString();
    showMsg(desc.isEmpty() ? QStringLiteral("通讯失败") : desc);
}

void SendAdviceViewController::setSending(bool sending)
{
    // A second tap while the first text is on its way would store it twice.
    sending_ = sending;
    sendButton->setEnabled(!sending);
    if (!sending) {
        if (waiting_)
            waiting_->hide(true);
        // The box removes itself once hidden, so the pointer is dropped here and the next send
        // makes a new box.
        waiting_ = nullptr;
        return;
    }
    waiting_ = plat::ProgressHUD::showHUDAddedTo(view(), true);
    waiting_->setMode(plat::ProgressHUD::Mode::Indeterminate);
    waiting_->setLabelText(QStringLiteral("正在发送..."));
    waiting_->setRemoveFromSuperViewOnHide(true);
}

void SendAdviceViewController::showMsg(const QString& text)
{
    plat::ProgressHUD* hud = plat::ProgressHUD::showHUDAddedTo(view(), true);
    hud->setMode(plat::ProgressHUD::Mode::Text);
    hud->setLabelText(text);
    hud->setMargin(10);
    hud->setRemoveFromSuperViewOnHide(true);
    hud->hide(true, 1.0);
}
