/*
 * Paints the base view first, then tiles the pixmap over it; a null pixmap leaves just the base
 * painting.
 */
#include "platform/ui/PatternView.h"

#include <QPainter>

namespace plat {

PatternView::PatternView(const QPixmap& pattern, QWidget* parent) : View(parent), pattern_(pattern) {}

void PatternView::setPattern(const QPixmap& pattern)
{
    pattern_ = pattern;
    update();
}

void PatternView::paintEvent(QPaintEvent* event)
{
    View::paintEvent(event);
    if (pattern_.isNull())
        return;
    QPainter painter(this);
    painter.drawTiledPixmap(rect(), pattern_);
}

} // namespace plat
