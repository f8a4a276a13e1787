/*
 * Keeps a label's margins and answers textRect() with what they leave of its bounds.
 */
#include "app/screens/InsetsLabel.h"

#include <cmath>

InsetsLabel::InsetsLabel(const QRect& frame, const QMarginsF& insets, QWidget* parent)
    : plat::Label(frame, parent)
    , insets_(insets)
{
}

void InsetsLabel::setInsets(const QMarginsF& insets)
{
    insets_ = insets;
    update();
}

QRect InsetsLabel::textRect() const
{
    // Insets of 10, 5, 10, 5 turn a 100 x 30 label into 80 x 20 at (10, 5).
    const QRectF inner = QRectF(rect()).marginsRemoved(insets_);
    return QRect(int(std::lround(inner.x())), int(std::lround(inner.y())), int(std::lround(inner.width())),
                 int(std::lround(inner.height())));
}
