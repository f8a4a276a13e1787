/*
 * Each setter takes the view's current geometry, replaces one part and applies the whole rectangle
 * again, so the other parts keep their values.
 */
#include "app/screens/UIView_Extension.h"

void UIView_Extension::setWidth(QWidget* view, int width)
{
    QRect frame = view->geometry();
    // Keeps the left edge and moves the right one.
    frame.setWidth(width);
    view->setGeometry(frame);
}

void UIView_Extension::setHeight(QWidget* view, int height)
{
    QRect frame = view->geometry();
    frame.setHeight(height);
    view->setGeometry(frame);
}

void UIView_Extension::setSize(QWidget* view, const QSize& size)
{
    view->setGeometry(QRect(view->geometry().topLeft(), size));
}

void UIView_Extension::setOrigin(QWidget* view, const QPoint& origin)
{
    view->setGeometry(QRect(origin, view->geometry().size()));
}
