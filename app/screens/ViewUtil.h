#pragma once

#include <QRect>
#include <QString>

#include <functional>

namespace plat {
class BarButtonItem;
}

// The two kinds of button that screens put in the platform's navigation
// bar: the app's back button and a right-hand text button.
class ViewUtil {
public:
    // A text button on the app's button picture, in white bold 16. On the
    // new system it sits in a NavButtonContainer that shows it 15 further
    // right and still takes touches over the whole button.
    static plat::BarButtonItem* rightBarButtonItemWithTitle(const QString& title, std::function<void()> action,
                                                            const QRect& frame);
    // A 30 x 30 button with the app's back picture.
    static plat::BarButtonItem* backButtonItemWithTarget(std::function<void()> action);
};
