#pragma once

#include <QString>

class QWidget;
namespace plat {
class TableView;
}

// How a screen that loads from the service says that it could not, one way
// for every screen: a short message over the screen and, while its list has
// no rows to show, the same text in the list's empty space, so the screen is
// never a blank page (a screen without a list shows the text in its view). Rows the list showed before stay (the screen keeps its
// data on a failure); the text leaves the list when a load brings rows.
class LoadFailureNotice {
public:
    // For a screen without a failure text of its own.
    static QString networkFailedText() { return QStringLiteral("网络连接失败，请稍后重试"); }

    // The short message over `view`; and, given `emptyList` (a list with
    // nothing of its own to show), the text in its empty space under what it
    // shows (its header), until clear().
    static void show(const QString& text, QWidget* view, plat::TableView* emptyList = nullptr);
    // The same for a screen without a list that has nothing to show yet: the
    // text in `emptyView` itself, near its top, until clear(). `emptyView` may
    // be the part of the screen its missing content would fill; the message
    // is then over `screenView`, the whole screen.
    static void showInEmptyView(const QString& text, QWidget* emptyView, QWidget* screenView = nullptr);
    // A load brought what the list or view shows: the text leaves it.
    static void clear(QWidget* listOrView);
    // The text in the list's or view's empty space; empty when none.
    static QString textIn(const QWidget* listOrView);
};
