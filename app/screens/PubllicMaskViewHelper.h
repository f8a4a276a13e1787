#pragma once

#include <QPoint>
#include <QString>

class QWidget;

// A text of several lines laid over a view for a given number of seconds.
class PubllicMaskViewHelper {
public:
    // Centred on the view, at least 80 x 80.
    static void showTipViewWith(const QString& text, QWidget* superView, int seconds);
    // At least 80 x 40, moved down by `yOffset` (up when negative).
    static void showTipViewWith(const QString& text, QWidget* superView, int seconds, int yOffset);
    // Centred on the key window, at least 100 x 30; the centre is not used.
    static void showTipViewWithWhenChattingWithCenter(const QString& text, const QPoint& center, int seconds);
};
