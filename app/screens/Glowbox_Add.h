#pragma once

#include <QString>

class QWidget;

// A short text with an icon above it, for 0.7 seconds, over a view or, when
// none is given, over the whole window (so it outlives the screen that
// asked for it).
class Glowbox_Add {
public:
    static constexpr double Seconds = 0.7;

    static void showSuccess(const QString& text, QWidget* view = nullptr);
    // `icon` is a picture of the bundle folder "Glowbox.bundle".
    static void show(const QString& text, const QString& icon, QWidget* view = nullptr);
};
