/*
 * Widens a container for a shifted button while remembering its construction width, the base for
 * both resizing and the touch area.
 */
#include "app/screens/NavButtonContainer.h"

#include <cmath>

NavButtonContainer::NavButtonContainer(const QRect& frame, QWidget* parent)
    : plat::View(frame, parent)
    , frameWidth_(frame.width())
{
}

void NavButtonContainer::setRightMargin(qreal margin)
{
    rightMargin_ = margin;
    // Starting from frameWidth_ keeps calls from adding up: 40 with margin 10 is 50, then with
    // margin 4 is 44.
    resize(frameWidth_ + int(std::lround(std::max<qreal>(0, margin))), height());
}

void NavButtonContainer::setBoundsX(int x)
{
    setBoundsOrigin(QPoint(x, boundsOrigin().y()));
}

bool NavButtonContainer::pointInside(const QPointF& point) const
{
    // Not width(), which already holds the right margin.
    const QRectF b(boundsOrigin(), QSizeF(frameWidth_, height()));
    const QRectF area(b.x() - leftMargin_, b.y(), b.width() + leftMargin_ + rightMargin_, b.height());
    return area.contains(point);
}
