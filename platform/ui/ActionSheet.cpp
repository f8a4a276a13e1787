/*
 * Builds the button list of a bottom sheet, places and paints it, and reports its dismissal to the
 * delegate. The constructor fixes the order of the titles, and destructiveIndex_ and cancelIndex_
 * then decide style and place. layoutSubviews() computes sheet_ and cancelRect_, which painting
 * and the tap test both read, so it must run after a change of buttons or size. One sheet at a
 * time is current: showInView() dismisses the previous one, and close() gives up the place.
 */
#include "platform/ui/ActionSheet.h"

#include "platform/ui/Button.h"
#include "platform/ui/Color.h"
#include "platform/ui/Font.h"
#include "platform/ui/Label.h"
#include "platform/ui/Window.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPointer>

namespace plat {

namespace {
constexpr int kRowHeight = 50;
constexpr int kSideMargin = 8;

QPointer<ActionSheet>& currentSheet()
{
    static QPointer<ActionSheet> sheet;
    return sheet;
}
} // namespace

ActionSheet::ActionSheet(const QString& title, ActionSheetDelegate* delegate, const QString& cancelButtonTitle,
                         const QString& destructiveButtonTitle, const QStringList& otherButtonTitles)
    : ChoiceView(nullptr)
    , title_(title)
    , delegate_(delegate)
{
    // With "Delete", then "Copy" and "Move", then "Cancel", the indexes are 0, 1, 2 and 3, so
    // destructiveIndex_ is 0 and cancelIndex_ is 3. An empty title adds no button and leaves its
    // index at -1.
    if (!destructiveButtonTitle.isEmpty()) {
        buttonTitles_ << destructiveButtonTitle;
        destructiveIndex_ = 0;
    }
    buttonTitles_ << otherButtonTitles;
    if (!cancelButtonTitle.isEmpty()) {
        buttonTitles_ << cancelButtonTitle;
        cancelIndex_ = int(buttonTitles_.size()) - 1;
    }
    titleLabel_ = new Label(this);
    titleLabel_->setFont(Font::systemFont(13));
    titleLabel_->setTextColor(Color::hex(0x8f8f8f));
    titleLabel_->setTextAlignment(Qt::AlignHCenter);
    titleLabel_->setNumberOfLines(0);
    titleLabel_->setLineBreakMode(Label::LineBreakMode::WordWrapping);
    titleLabel_->setText(title);
    resize(screenBounds().size());
    rebuildButtons();
}

ActionSheet::~ActionSheet()
{
    // Cleared here so that current() does not answer a half-destroyed sheet while the base
    // destructors run. Another sheet's entry is left alone.
    if (currentSheet() == this)
        currentSheet() = nullptr;
}

ActionSheet* ActionSheet::current()
{
    return currentSheet().data();
}

void ActionSheet::setCancelButtonIndex(int index)
{
    // An index out of range means no cancel button: all buttons then stand in the main list and a
    // tap outside does nothing.
    cancelIndex_ = (index >= 0 && index < buttonTitles_.size()) ? index : -1;
    rebuildButtons();
}

int ActionSheet::firstOtherButtonIndex() const
{
    for (int i = 0; i < buttonTitles_.size(); ++i)
        if (i != cancelIndex_ && i != destructiveIndex_)
            return i;
    return -1;
}

void ActionSheet::styleButton(Button* button, int index)
{
    button->titleLabel()->setFont(index == cancelIndex_ ? Font::boldSystemFont(20) : Font::systemFont(20));
    if (index == destructiveIndex_)
        button->setTitleColor(QColor(255, 59, 48));
}

void ActionSheet::showInView(QWidget* view)
{
    if (shown_ || closing_)
        return;
    // The earlier sheet ends as if cancelled, and its delegate gets -1 when it has no cancel
    // button.
    if (ActionSheet* other = current(); other && other != this)
        other->dismissWithClickedButtonIndex(other->cancelButtonIndex(), false);
    QWidget* host = view ? view->window() : Window::keyWindow();
    if (auto* window = qobject_cast<Window*>(host))
        window->addSubview(this);
    else if (host)
        setParent(host);
    // Without a host the sheet keeps the screen size the constructor gave it.
    if (QWidget* parent = parentWidget())
        setGeometry(parent->rect());
    shown_ = true;
    currentSheet() = this;
    QWidget::show();
    raise();
    layoutSubviews();
}

void ActionSheet::tellClicked(int buttonIndex)
{
    if (delegate_)
        delegate_->clickedButtonAtIndex(this, buttonIndex);
}

void ActionSheet::tellWillDismiss(int buttonIndex)
{
    if (delegate_)
        delegate_->willDismissWithButtonIndex(this, buttonIndex);
}

void ActionSheet::close(int buttonIndex, bool tapped)
{
    QPointer<ActionSheet> self(this);
    if (!tellChoice(buttonIndex, tapped))
        return;
    // The sheet is hidden and no longer current before the delegate hears of it, so the delegate
    // may show another sheet from that call without this one being dismissed again.
    QWidget::hide();
    shown_ = false;
    if (currentSheet() == this)
        currentSheet() = nullptr;
    if (delegate_)
        delegate_->didDismissWithButtonIndex(this, buttonIndex);
    // The delegate may have deleted the sheet in the call above. Otherwise deletion waits for the
    // event loop, so the callers still on the stack finish with a live object.
    if (self)
        deleteLater();
}

// A button added after the cancel one still comes before it on screen, but
// keeps the next index.
void ActionSheet::layoutSubviews()
{
    if (!titleLabel_)
        return;
    const int inner = width() - 2 * kSideMargin;
    // The 28 is 14 above and 14 below the text; the 30 is 15 on each side.
    const int titleHeight = title_.isEmpty() ? 0 : titleLabel_->sizeThatFits(QSize(inner - 30, 0)).height() + 28;
    QList<Button*> main;
    for (int i = 0; i < buttons_.size(); ++i)
        if (i != cancelIndex_)
            main << buttons_[i];
    const bool hasCancel = cancelIndex_ >= 0 && cancelIndex_ < buttons_.size();
    const int mainHeight = titleHeight + int(main.size()) * kRowHeight;
    // At height 568 with no title, three main buttons and a cancel one, total is 150 + 58 + 8 =
    // 216. The list runs from 352 to 502 and the cancel button from 510 to 560, leaving the margin
    // of 8 below.
    const int total = mainHeight + (hasCancel ? 8 + kRowHeight : 0) + kSideMargin;
    int y = height() - total;
    sheet_ = QRect(kSideMargin, y, inner, mainHeight);
    titleLabel_->setGeometry(kSideMargin + 15, y + 14, inner - 30, std::max(0, titleHeight - 28));
    y += titleHeight;
    for (Button* button : main) {
        button->setGeometry(kSideMargin, y, inner, kRowHeight);
        y += kRowHeight;
    }
    // Stays null without a cancel button, so nothing is painted for it and no tap falls inside it.
    cancelRect_ = QRect();
    if (hasCancel) {
        y += 8;
        cancelRect_ = QRect(kSideMargin, y, inner, kRowHeight);
        buttons_[cancelIndex_]->setGeometry(cancelRect_);
    }
    update();
}

void ActionSheet::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    paintBackdrop(painter, sheet_, 6);
    if (!cancelRect_.isNull())
        painter.drawRoundedRect(QRectF(cancelRect_), 6, 6);
    painter.setPen(QPen(QColor(0, 0, 0, 40), 1));
    for (int i = 0; i < buttons_.size(); ++i) {
        const QRect r = buttons_[i]->geometry();
        // Each main button gets a line along its top edge, except one that starts at the very top
        // of the list, as the first does when there is no title.
        if (i != cancelIndex_ && r.top() > sheet_.top())
            painter.drawLine(r.topLeft(), r.topRight());
    }
}

void ActionSheet::mouseReleaseEvent(QMouseEvent* event)
{
    // A tap on the dimmed screen above the list cancels.
    const QPoint p = event->position().toPoint();
    // The side margins and the gap above the cancel button count as outside too, while a tap on
    // the title does not.
    if (!sheet_.contains(p) && !cancelRect_.contains(p) && cancelIndex_ >= 0)
        clickButtonAtIndex(cancelIndex_);
}

} // namespace plat
