/*
 * Draws a centred row of dots and turns a mouse release on either half into a move of one page.
 * The setters keep the current page in range and repaint without an event; tapSide() is where
 * ValueChanged is sent.
 */
#include "platform/ui/PageControl.h"

#include "platform/ui/Color.h"

#include <QMouseEvent>
#include <QPainter>

namespace plat {

PageControl::PageControl(QWidget* parent)
    : Control(parent)
    , tint_(Color::withAlpha(Color::white(), 0.4))
    , currentTint_(Color::white())
{
    resize(100, 20);
}

void PageControl::setNumberOfPages(int pages)
{
    pages_ = std::max(0, pages);
    // Brings the current page back into the new range: on page 4 of 5, a cut to 3 pages gives page
    // 2.
    setCurrentPage(current_);
    updateVisibility();
}

void PageControl::setCurrentPage(int page)
{
    // No pages is a case of its own, since std::clamp needs an upper bound not below the lower
    // one.
    current_ = pages_ == 0 ? 0 : std::clamp(page, 0, pages_ - 1);
    update();
}

void PageControl::setHidesForSinglePage(bool hides)
{
    hidesForSinglePage_ = hides;
    updateVisibility();
}

void PageControl::setPageIndicatorTintColor(const QColor& color)
{
    tint_ = color;
    update();
}

void PageControl::setCurrentPageIndicatorTintColor(const QColor& color)
{
    currentTint_ = color;
    update();
}

QSize PageControl::sizeForNumberOfPages(int pages) const
{
    return QSize(std::max(0, pages) * 16, 20);
}

void PageControl::updateVisibility()
{
    // While the flag is off, visibility is left to the caller.
    if (hidesForSinglePage_)
        setVisible(pages_ > 1);
    update();
}

bool PageControl::tapSide(bool right)
{
    if (!isEnabled() || !isReachableByTouch(this) || pages_ == 0)
        return false;
    // A left tap on page 0 gives -1, clamped to 0: the tap counts as handled but sends no event.
    const int target = std::clamp(current_ + (right ? 1 : -1), 0, pages_ - 1);
    if (target != current_) {
        current_ = target;
        update();
        sendActionsForControlEvents(ControlEvent::ValueChanged);
    }
    return true;
}

void PageControl::mouseReleaseEvent(QMouseEvent* event)
{
    Control::mouseReleaseEvent(event);
    if (rect().contains(event->position().toPoint()))
        tapSide(event->position().x() > width() / 2.0);
}

void PageControl::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    paintBackground(painter);
    if (pages_ == 0)
        return;
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    constexpr qreal dot = 7;
    constexpr qreal spacing = 9;
    // Three dots take 3 * 7 + 2 * 9 = 39; in a width of 100 they start at 30.5, 46.5 and 62.5.
    const qreal total = pages_ * dot + (pages_ - 1) * spacing;
    qreal x = (width() - total) / 2;
    const qreal y = (height() - dot) / 2;
    for (int i = 0; i < pages_; ++i) {
        painter.setBrush(i == current_ ? currentTint_ : tint_);
        painter.drawEllipse(QRectF(x, y, dot, dot));
        x += dot + spacing;
    }
}

} // namespace plat
