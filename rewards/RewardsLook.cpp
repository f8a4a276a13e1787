/*
 * Makes the clear labels and the repeated picture ground that the reward screens share.
 */
#include "rewards/RewardsLook.h"

#include "platform/ui/Color.h"
#include "platform/ui/Font.h"
#include "platform/ui/Image.h"
#include "platform/ui/Label.h"
#include "platform/ui/PatternView.h"

namespace RewardsLook {

plat::Label* label(const QRect& frame, QWidget* parent, int size, const QColor& colour)
{
    auto* made = new plat::Label(frame, parent);
    made->setFont(plat::Font::systemFont(size));
    made->setTextColor(colour);
    made->setBackgroundColor(plat::Color::clear());
    return made;
}

plat::View* setPatternGround(plat::View* view, const QString& name)
{
    auto* ground = new plat::PatternView(plat::Image::named(name), view);
    ground->setFrame(view->rect());
    // The ground covers the whole view, so it has to let touches through.
    ground->setUserInteractionEnabled(false);
    ground->setAutoresizingMask(plat::View::FlexibleWidth | plat::View::FlexibleHeight);
    // A new child view lies on top of its siblings, so without this the ground would hide whatever
    // the view already holds.
    view->sendSubviewToBack(ground);
    return ground;
}

} // namespace RewardsLook
