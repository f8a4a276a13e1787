/*
 * Keeps the titles, buttons and closing state that a modal choice needs, and leaves looks,
 * delegate calls and the closing itself to subclasses. A tap and a dismissal by code both end in
 * close(), told apart by its tapped flag; tellChoice() is there to report the choice.
 */
#include "platform/ui/ChoiceView.h"

#include "platform/ui/Button.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPointer>

namespace plat {

ChoiceView::ChoiceView(QWidget* parent) : View(parent) {}

int ChoiceView::addButtonWithTitle(const QString& title)
{
    buttonTitles_ << title;
    rebuildButtons();
    return int(buttonTitles_.size()) - 1;
}

void ChoiceView::rebuildButtons()
{
    qDeleteAll(buttons_);
    buttons_.clear();
    for (int i = 0; i < buttonTitles_.size(); ++i) {
        auto* button = new Button(Button::Type::System, this);
        button->setTitle(buttonTitles_[i]);
        styleButton(button, i);
        // The target holds the index, which matches the title's place because titles are only
        // appended here.
        button->addTarget([this, i] { clickButtonAtIndex(i); });
        buttons_ << button;
    }
    layoutSubviews();
}

bool ChoiceView::clickButtonAtIndex(int buttonIndex)
{
    // Once closing_ is set a second tap is refused, so one choice is told once.
    if (!shown_ || closing_ || buttonIndex < 0 || buttonIndex >= buttonTitles_.size())
        return false;
    close(buttonIndex, true);
    return true;
}

void ChoiceView::dismissWithClickedButtonIndex(int buttonIndex, bool)
{
    if (shown_ && !closing_)
        close(buttonIndex, false);
}

bool ChoiceView::tellChoice(int buttonIndex, bool tapped)
{
    // Set before the handlers run, so that a dismissal from inside one does nothing.
    closing_ = true;
    // A handler may delete the view, hence the check before each further step.
    QPointer<ChoiceView> self(this);
    if (tapped) {
        tellClicked(buttonIndex);
        if (self && clickedHandler_)
            clickedHandler_(buttonIndex);
    }
    if (self)
        tellWillDismiss(buttonIndex);
    return !self.isNull();
}

void ChoiceView::paintBackdrop(QPainter& painter, const QRect& panel, qreal radius)
{
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillRect(rect(), QColor(0, 0, 0, 100));
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(248, 248, 248, 245));
    painter.drawRoundedRect(QRectF(panel), radius, radius);
}

void ChoiceView::mousePressEvent(QMouseEvent* event)
{
    event->accept();
}

} // namespace plat
