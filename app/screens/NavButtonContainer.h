#pragma once

#include "platform/ui/View.h"

// Holds a navigation-bar button shifted to the right of the container's own
// place, and takes touches over the whole button: its touch area reaches
// `leftMargin` further left and `rightMargin` further right than its bounds.
class NavButtonContainer : public plat::View {
    Q_OBJECT
public:
    explicit NavButtonContainer(const QRect& frame, QWidget* parent = nullptr);

    qreal leftMargin() const { return leftMargin_; }
    void setLeftMargin(qreal margin) { leftMargin_ = margin; }
    qreal rightMargin() const { return rightMargin_; }
    // Also widens the container so the shifted button is drawn whole.
    void setRightMargin(qreal margin);

    // Moves the subviews: the point of them shown at the container's top left.
    void setBoundsX(int x);

    // Whether a point (in bounds coordinates) lies in the touch area.
    bool pointInside(const QPointF& point) const;

private:
    qreal leftMargin_ = 0;
    qreal rightMargin_ = 0;
    int frameWidth_ = 0;
};
