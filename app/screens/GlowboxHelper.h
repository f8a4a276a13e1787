#pragma once

#include <QString>

class QWidget;

// A one-line text laid over a view for one second (under its centre).
class GlowboxHelper {
public:
    static constexpr int YOffset = 150;
    static constexpr double Seconds = 1.0;

    static void showMsg(const QString& text, QWidget* view);
    // The same, hidden after `seconds`.
    static void showMsg(const QString& text, QWidget* view, double seconds);
};
