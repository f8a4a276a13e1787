#pragma once

#include <QColor>
#include <QString>

class QRect;
class QWidget;

namespace plat {
class Label;
class View;
} // namespace plat

// What the reward screens share in their looks.
namespace RewardsLook {

// The light grey of the screens' ground.
inline QColor groundGrey()
{
    return QColor(231, 231, 231);
}

// A clear label of the system font at `size` in `colour`.
plat::Label* label(const QRect& frame, QWidget* parent, int size, const QColor& colour);

// The bundle picture `name` repeated over the whole view as its ground,
// behind everything else; it follows the view's size.
plat::View* setPatternGround(plat::View* view, const QString& name);

} // namespace RewardsLook
