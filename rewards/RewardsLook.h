#pragma once

#include <QColor>
#include <QString>

#include <functional>

class QWidget;

namespace plat {
class BarButtonItem;
class ImageView;
class View;
} // namespace plat

// What the reward screens share in their looks.
namespace RewardsLook {

// The light grey of the screens' ground.
inline QColor groundGrey()
{
    return QColor(231, 231, 231);
}

// The 25 × 25 "title_btn_back" button of the navigation bar.
plat::BarButtonItem* backItem(std::function<void()> action);

// The bundle picture `name` repeated over the whole view as its ground,
// behind everything else; it follows the view's size.
plat::ImageView* setPatternGround(plat::View* view, const QString& name);

} // namespace RewardsLook
