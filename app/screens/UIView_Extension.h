/*
 * Gives frame-style access to a widget's geometry, which Qt measures relative to the parent
 * widget. The getters read it and the setters write back a changed copy. No method checks its
 * view, so it must not be null.
 */
#pragma once

#include <QPoint>
#include <QSize>
#include <QWidget>

// Parts of a view's frame, read and replaced one at a time.
class UIView_Extension {
public:
    static int width(const QWidget* view) { return view->geometry().width(); }
    static int height(const QWidget* view) { return view->geometry().height(); }
    static QSize size(const QWidget* view) { return view->geometry().size(); }
    static QPoint origin(const QWidget* view) { return view->geometry().topLeft(); }

    static void setWidth(QWidget* view, int width);
    static void setHeight(QWidget* view, int height);
    static void setSize(QWidget* view, const QSize& size);
    static void setOrigin(QWidget* view, const QPoint& origin);
};
