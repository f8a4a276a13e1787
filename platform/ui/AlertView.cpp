/*
 * Shows modal alerts over the key window one at a time and tells a delegate about each stage.
 * show() either presents the alert or puts it in a queue shared by the whole process; close() and
 * the destructor bring up the next one. Delegate calls may delete the alert, so code that runs
 * after them checks a QPointer before touching members. layoutSubviews() works out the panel and
 * button rectangles, and paintEvent() draws from those same rectangles.
 */
#include "platform/ui/AlertView.h"

#include "platform/ui/Button.h"
#include "platform/ui/Color.h"
#include "platform/ui/Font.h"
#include "platform/ui/Label.h"
#include "platform/ui/Overlay.h"
#include "platform/ui/TextField.h"
#include "platform/ui/UiLog.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QTimer>

namespace plat {

namespace {

constexpr int kPanelWidth = 270;
constexpr int kButtonHeight = 44;

// Holds guarded pointers, so an alert deleted elsewhere turns to null instead of dangling. Whoever
// reads the waiting list has to skip null entries.
struct AlertQueue {
    QPointer<AlertView> current;
    QList<QPointer<AlertView>> waiting;
};

AlertQueue& queue()
{
    static AlertQueue q;
    return q;
}

} // namespace

// Both labels are made before setTitle() and setMessage() run, because those write straight into
// them. With a cancel title and two others the button indexes are 0 for cancel, then 1 and 2;
// without a cancel title the others start at 0.
AlertView::AlertView(const QString& title, const QString& message, AlertViewDelegate* delegate,
                     const QString& cancelButtonTitle, const QStringList& otherButtonTitles)
    : ChoiceView(nullptr)
    , title_(title)
    , message_(message)
    , delegate_(delegate)
{
    setWindowFlags(Qt::FramelessWindowHint);
    setAttribute(Qt::WA_TranslucentBackground);
    titleLabel_ = new Label(this);
    titleLabel_->setFont(Font::boldSystemFont(17));
    titleLabel_->setTextAlignment(Qt::AlignHCenter);
    titleLabel_->setNumberOfLines(0);
    titleLabel_->setLineBreakMode(Label::LineBreakMode::WordWrapping);
    messageLabel_ = new Label(this);
    messageLabel_->setFont(Font::systemFont(14));
    messageLabel_->setTextAlignment(Qt::AlignHCenter);
    messageLabel_->setNumberOfLines(0);
    messageLabel_->setLineBreakMode(Label::LineBreakMode::WordWrapping);
    if (!cancelButtonTitle.isEmpty()) {
        buttonTitles_ << cancelButtonTitle;
        cancelIndex_ = 0;
    }
    buttonTitles_ << otherButtonTitles;
    // The members already hold these texts; the setters are called to fill the labels as well.
    setTitle(title);
    setMessage(message);
    rebuildButtons();
    resize(screenBounds().size());
}

// The guarded pointers still compare equal to this here, since they are cleared only later, in the
// base class destructors.
AlertView::~AlertView()
{
    AlertQueue& q = queue();
    q.waiting.removeAll(this);
    if (shown_ && q.current == this) {
        // Deleted while on screen: the next one comes up on the next pass.
        q.current = nullptr;
        // Put off to the event loop because presenting calls delegates and shows widgets, which
        // should not happen in the middle of a destructor. By then another alert may have been
        // shown, hence the fresh look at current.
        QTimer::singleShot(0, qApp, [] {
            AlertQueue& queued = queue();
            // Goes on until an alert holds the screen: one that its delegate deletes while it is
            // being presented leaves current null, and the next is tried.
            while (!queued.current && !queued.waiting.isEmpty()) {
                QPointer<AlertView> next = queued.waiting.takeFirst();
                if (next)
                    next->present();
            }
        });
    }
}

AlertView* AlertView::show(const QString& title, const QString& message, const QString& cancelButtonTitle,
                           const QStringList& otherButtonTitles, std::function<void(int)> clicked)
{
    auto* alert = new AlertView(title, message, nullptr, cancelButtonTitle, otherButtonTitles);
    alert->setClickedHandler(std::move(clicked));
    alert->show();
    return alert;
}

void AlertView::setTitle(const QString& title)
{
    title_ = title;
    titleLabel_->setText(title);
    layoutSubviews();
}

void AlertView::setMessage(const QString& message)
{
    message_ = message;
    messageLabel_->setText(message);
    layoutSubviews();
}

int AlertView::firstOtherButtonIndex() const
{
    // With only a cancel button, first is 1 and the list size is 1, so the answer is -1. With no
    // cancel button and one other, it is 0.
    const int first = cancelIndex_ == 0 ? 1 : 0;
    return first < buttonTitles_.size() ? first : -1;
}

void AlertView::setAlertViewStyle(Style style)
{
    style_ = style;
    // The old inputs are deleted at once with whatever was typed in them, even when the style
    // stays the same. Pointers got earlier from textFieldAtIndex() are invalid afterwards.
    qDeleteAll(fields_);
    fields_.clear();
    auto makeField = [this](bool secure, const QString& placeholder) {
        auto* field = new TextField(this);
        field->setBorderStyle(TextField::BorderStyle::Line);
        // The field draws no border of its own; paintEvent() draws the frame around it.
        field->setBorder(0, QColor());
        field->setFont(Font::systemFont(14));
        field->setSecureTextEntry(secure);
        field->setPlaceholder(placeholder);
        fields_ << field;
    };
    switch (style) {
    case Style::Default:
        break;
    case Style::PlainTextInput:
        makeField(false, {});
        break;
    case Style::SecureTextInput:
        makeField(true, {});
        break;
    case Style::LoginAndPasswordInput:
        makeField(false, QStringLiteral("登录名"));
        makeField(true, QStringLiteral("密码"));
        break;
    }
    layoutSubviews();
}

TextField* AlertView::textFieldAtIndex(int index) const
{
    // value() gives null for an index out of range, so the Default style answers null for every
    // index.
    return fields_.value(index);
}

void AlertView::styleButton(Button* button, int index)
{
    button->titleLabel()->setFont(index == cancelIndex_ ? Font::boldSystemFont(17) : Font::systemFont(17));
    button->setBackgroundColor(Color::clear());
}

AlertView* AlertView::current()
{
    return queue().current.data();
}

QList<AlertView*> AlertView::visibleAlerts()
{
    QList<AlertView*> list;
    if (AlertView* alert = current())
        list << alert;
    return list;
}

QList<AlertView*> AlertView::pendingAlerts()
{
    QList<AlertView*> list;
    for (const auto& alert : queue().waiting)
        if (alert)
            list << alert.data();
    return list;
}

void AlertView::show()
{
    // A repeated call does nothing, which keeps an alert from entering the queue twice or coming
    // back while it closes.
    if (shown_ || queued_ || closing_)
        return;
    AlertQueue& q = queue();
    if (q.current) {
        queued_ = true;
        q.waiting << this;
        return;
    }
    present();
}

void AlertView::showInView(QWidget* view)
{
    if (shown_ || queued_ || closing_ || !view)
        return;
    // Leaves the queue's current alert untouched, so an alert over the key window can be up at the
    // same time.
    appear(view);
}

void AlertView::present()
{
    AlertQueue& q = queue();
    queued_ = false;
    // Set before appear() so that an alert shown from within willPresentAlertView finds the place
    // taken and waits.
    q.current = this;
    appear(nullptr);
}

void AlertView::appear(QWidget* over)
{
    QPointer<AlertView> self(this);
    if (delegate_)
        delegate_->willPresentAlertView(this);
    // The delegate may have deleted the alert in the call above; no member may be touched then.
    if (!self)
        return;
    if (over) {
        // setParent() hides a widget, so the show further down has to come after it.
        setParent(over);
        setGeometry(over->rect());
    } else {
        coverKeyWindow(this);
    }
    shown_ = true;
    QWidget::show();
    raise();
    // Laid out again because the geometry was only just set to that of the view or window being
    // covered.
    layoutSubviews();
    if (!fields_.isEmpty())
        fields_.first()->becomeFirstResponder();
    if (delegate_)
        delegate_->didPresentAlertView(this);
}

void AlertView::dismissWithClickedButtonIndex(int buttonIndex, bool animated)
{
    // A waiting alert was never presented, so no delegate method is called. It leaves the queue at
    // once, before the delayed deletion, so that it cannot come up in between.
    if (queued_) {
        queued_ = false;
        queue().waiting.removeAll(this);
        deleteLater();
        return;
    }
    ChoiceView::dismissWithClickedButtonIndex(buttonIndex, animated);
}

void AlertView::tellClicked(int buttonIndex)
{
    if (delegate_)
        delegate_->clickedButtonAtIndex(this, buttonIndex);
}

void AlertView::tellWillDismiss(int buttonIndex)
{
    if (delegate_)
        delegate_->willDismissWithButtonIndex(this, buttonIndex);
}

void AlertView::close(int buttonIndex, bool tapped)
{
    QPointer<AlertView> self(this);
    if (tellChoice(buttonIndex, tapped)) {
        endEditing(true);
        QWidget::hide();
        // Cleared before the last delegate call: if the delegate deletes the alert there, the
        // destructor does not schedule the next one, and the loop below brings it up instead.
        shown_ = false;
        if (delegate_)
            delegate_->didDismissWithButtonIndex(this, buttonIndex);
    }
    // From here on the alert may be gone, so only locals and the static queue are used until self
    // has been checked.
    AlertQueue& q = queue();
    if (!self || q.current == self.data())
        q.current = nullptr;
    if (self)
        deleteLater();
    // The next waiting alert comes up (also when a delegate deleted this one).
    while (!q.current && !q.waiting.isEmpty()) {
        QPointer<AlertView> next = q.waiting.takeFirst();
        if (next)
            next->present();
    }
}

// Measures everything first, centres the panel, then places the parts from top to bottom. Example:
// a title 20 high, a message 34 high and two buttons give a content height of 20 + 6 + 34 = 60 and
// a panel of 20 + 60 + 20 + 44 = 144. In a view 600 high the panel starts at 228 and the buttons
// at 328.
void AlertView::layoutSubviews()
{
    // The message label is the later of the two to be made, so once it is set both can be used.
    if (!messageLabel_)
        return;
    const int inner = kPanelWidth - 32;
    int y = 20;
    const int titleHeight = title_.isEmpty() ? 0 : titleLabel_->sizeThatFits(QSize(inner, 0)).height();
    const int messageHeight = message_.isEmpty() ? 0 : messageLabel_->sizeThatFits(QSize(inner, 0)).height();
    // Each input takes 30: 28 for itself and 2 below. The 12 is the gap above the first, so two
    // inputs need 72.
    const int fieldsHeight = int(fields_.size()) * 30 + (fields_.isEmpty() ? 0 : 12);
    const bool sideBySide = buttons_.size() == 2;
    // Two buttons share one row of 44, while three are stacked to 132.
    const int buttonsHeight = buttons_.isEmpty() ? 0 : (sideBySide ? 1 : int(buttons_.size())) * kButtonHeight;
    const int contentHeight = titleHeight + (titleHeight && messageHeight ? 6 : 0) + messageHeight + fieldsHeight;
    const int panelHeight = 20 + contentHeight + 20 + buttonsHeight;
    panel_ = QRect((width() - kPanelWidth) / 2, (height() - panelHeight) / 2, kPanelWidth, panelHeight);

    y = panel_.top() + 20;
    titleLabel_->setGeometry(panel_.left() + 16, y, inner, titleHeight);
    y += titleHeight + (titleHeight && messageHeight ? 6 : 0);
    messageLabel_->setGeometry(panel_.left() + 16, y, inner, messageHeight);
    y += messageHeight + (fields_.isEmpty() ? 0 : 12);
    for (TextField* field : std::as_const(fields_)) {
        field->setGeometry(panel_.left() + 16, y, inner, 28);
        y += 30;
    }
    y = panel_.top() + 20 + contentHeight + 20;
    if (sideBySide) {
        // Index 0 goes left, so a cancel button is the left one of a pair. Each is 135 wide.
        buttons_[0]->setGeometry(panel_.left(), y, kPanelWidth / 2, kButtonHeight);
        buttons_[1]->setGeometry(panel_.left() + kPanelWidth / 2, y, kPanelWidth / 2, kButtonHeight);
    } else {
        // Stacked: the cancel button goes last, as on the phone.
        QList<Button*> order;
        for (int i = 0; i < buttons_.size(); ++i)
            if (i != cancelIndex_)
                order << buttons_[i];
        // The range check also covers an alert without a cancel button.
        if (cancelIndex_ >= 0 && cancelIndex_ < buttons_.size())
            order << buttons_[cancelIndex_];
        for (Button* button : order) {
            button->setGeometry(panel_.left(), y, kPanelWidth, kButtonHeight);
            y += kButtonHeight;
        }
    }
    // The backdrop and hairlines are painted from these rectangles and would otherwise stay at the
    // old place.
    update();
}

void AlertView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    paintBackdrop(painter, panel_, 8);
    // Hairlines above and between the buttons.
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(QColor(0, 0, 0, 45), 1));
    for (Button* button : std::as_const(buttons_)) {
        const QRect r = button->geometry();
        painter.drawLine(r.topLeft(), r.topRight());
        // Only the right button of a pair starts away from the panel's left edge, so stacked
        // buttons get no vertical line.
        if (r.left() > panel_.left())
            painter.drawLine(r.topLeft(), r.bottomLeft());
    }
    for (TextField* field : std::as_const(fields_)) {
        painter.setBrush(QColor(255, 255, 255));
        // A one pixel pen paints one pixel more than the rectangle's size, so this frame lies just
        // outside the input, where the child widget does not cover it: an input of 238 by 28 gets
        // a frame of 240 by 30.
        painter.drawRect(field->geometry().adjusted(-1, -1, 0, 0));
    }
}

} // namespace plat
