/*
 * Lets a button open a text bar in the key window and pass what was typed to a delegate. The send
 * button and the return key run sendmesssage, which calls receiveText on the CommentButton; that
 * marks the text as sent, hides the bar and calls sendmsg. The text stays in the field until
 * makeText takes it. issend_ is not reset here, so one button sends a single time.
 */
#include "feed/CommentButton.h"

#include "app/base/globinfo.h"

#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/Color.h"
#include "platform/ui/Font.h"
#include "platform/ui/Keyboard.h"
#include "platform/ui/Window.h"

#include "app/base/FontSizeUtil.h"

ViewOnKeyboard::ViewOnKeyboard(const QRect& frame, QWidget* parent) : plat::View(frame, parent)
{
    setBackgroundColor(plat::Color::white());
    textView_ = new plat::TextView(QRect(5, 5, 250, 30), this);
    textView_->setFont(plat::Font::systemFont(23));
    textView_->setBorder(1, plat::Color::lightGray());
    textView_->setCornerRadius(5);
    textView_->setDelegate(this);
    sendbutton_ = new plat::Button(QRect(260, 5, 52, 30), this);
    sendbutton_->setTitle(QStringLiteral("发送"));
    sendbutton_->setTitleColor(plat::Color::white());
    sendbutton_->setBackgroundColor(globinfo::stringTOColor(QStringLiteral("23baff")));
    sendbutton_->setCornerRadius(4);
    sendbutton_->addTarget([this] { sendmesssage(); });
}

void ViewOnKeyboard::sendmesssage()
{
    // The delegate's work may destroy the bar, so the field is watched through a local pointer and
    // no member is touched after the call.
    QPointer<plat::TextView> field(textView_);
    if (ViewOnKeyboardDelegate* delegate = delegate_.get())
        delegate->receiveText();
    if (field)
        field->resignFirstResponder();
}

bool ViewOnKeyboard::shouldChangeTextInRange(plat::TextView* textView, const plat::Range& range,
                                             const QString& replacementText)
{
    if (replacementText == QLatin1String("\n")) {
        sendmesssage();
        return false;
    }
    Q_UNUSED(range);
    // Counts the new text on top of the whole old one. A deletion brings an empty replacement and
    // so still passes at 140.
    return textView->text().size() + replacementText.size() <= kMaxLength;
}

void ViewOnKeyboard::textViewDidChange(plat::TextView*)
{
    fitToText();
}

void ViewOnKeyboard::fitToText()
{
    const QSizeF size =
        FontSizeUtil::boundingSize(textView_->text(), plat::Font::systemFont(23), textView_->width(), false);
    // Text 52 high gives 62; for a field 30 high at y 5 the growth is 32, so y becomes -27 and the
    // bottom stays at 35.
    const int height = int(std::min<qreal>(size.height(), 2000)) + 10;
    const QRect old = textView_->frame();
    const int growth = height - old.height();
    if (growth == 0)
        return;
    // The bottom edge stays where it is; the field grows upwards.
    textView_->setFrame(QRect(old.x(), old.y() - growth, old.width(), height));
}

CommentButton::CommentButton(const QRect& frame, QWidget* parent) : plat::Button(frame, parent)
{
    // Has no parent until becomeFirstResponder puts it in the key window, hence the QPointer and
    // the delete in the destructor.
    bar_ = new ViewOnKeyboard(QRect(0, 0, 320, 40));
    bar_->setDelegate(this);
    bar_->hide();
    plat::NotificationCenter::defaultCenter().addObserver(
        this, plat::Keyboard::WillHideNotification, [this](const plat::Notification&) {
            // The bar lives over the keyboard: it goes when the keyboard does.
            if (bar_ && bar_->isVisible() && !bar_->textView()->isFirstResponder())
                hideBar();
        });
}

CommentButton::~CommentButton()
{
    plat::NotificationCenter::defaultCenter().removeObserver(this);
    delete bar_.data();
}

bool CommentButton::becomeFirstResponder()
{
    if (issend_ || !bar_)
        return false;
    plat::Window* window = plat::Window::keyWindow();
    if (!window)
        return false;
    bar_->setParent(window);
    bar_->show();
    bar_->raise();
    if (!bar_->textView()->becomeFirstResponder()) {
        hideBar();
        return false;
    }
    // An empty frame means no keyboard on screen, and the bar then sits at the window's bottom: at
    // height 568 its top is 528.
    const QRect keyboard = plat::Keyboard::frame();
    const int bottom = keyboard.isEmpty() ? window->height() : keyboard.top();
    bar_->setFrame(QRect(0, bottom - 40, window->width(), 40));
    return true;
}

void CommentButton::hideBar()
{
    if (bar_)
        bar_->hide();
}

void CommentButton::receiveText()
{
    if (issend_ || !bar_)
        return;
    const QString text = bar_->textView()->text();
    // Set before the delegate runs, so a second receiveText during sendmsg returns at once.
    issend_ = true;
    hideBar();
    if (CommentButtonDelegate* delegate = delegate_.get())
        delegate->sendmsg(text);
}

QString CommentButton::makeText()
{
    if (!bar_)
        return QString();
    const QString text = bar_->textView()->text();
    bar_->textView()->setText(QString());
    return text;
}
