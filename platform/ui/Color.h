#pragma once

#include <QColor>
#include <QString>

namespace plat {

// Colours the way screens name them: 0-255 components, hex numbers and
// texts, and the platform's named colours.
class Color {
public:
    // Components 0-255, alpha 0.0-1.0.
    static QColor rgb(int red, int green, int blue, qreal alpha = 1.0);
    // 0xRRGGBB.
    static QColor hex(quint32 rgb, qreal alpha = 1.0);
    // "23baff", "#23BAFF" or "0x23baff"; a text that is not six hex digits
    // gives the fallback (clear by default) and never throws.
    static QColor fromHexString(const QString& text, const QColor& fallback = clear());
    static QColor withAlpha(const QColor& color, qreal alpha);

    static QColor clear() { return QColor(0, 0, 0, 0); }
    static QColor white() { return QColor(255, 255, 255); }
    static QColor black() { return QColor(0, 0, 0); }
    static QColor lightGray() { return QColor(170, 170, 170); }
    static QColor gray() { return QColor(128, 128, 128); }
    static QColor darkGray() { return QColor(85, 85, 85); }
    static QColor red() { return QColor(255, 0, 0); }
    static QColor blue() { return QColor(0, 0, 255); }
    // The platform's tint of system buttons and selected tabs.
    static QColor systemBlue() { return QColor(0, 122, 255); }
    // Background of grouped tables.
    static QColor groupTableViewBackground() { return QColor(239, 239, 244); }
    static QColor separator() { return QColor(200, 199, 204); }
};

} // namespace plat
