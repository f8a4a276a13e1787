/*
 * Builds QColor values from integer components, packed numbers and text; fromHexString() goes
 * through hex(), and hex() through rgb(), where components are clamped into range.
 */
#include "platform/ui/Color.h"

#include <algorithm>

namespace plat {

QColor Color::rgb(int red, int green, int blue, qreal alpha)
{
    QColor c(std::clamp(red, 0, 255), std::clamp(green, 0, 255), std::clamp(blue, 0, 255));
    c.setAlphaF(float(std::clamp(alpha, 0.0, 1.0)));
    return c;
}

QColor Color::hex(quint32 value, qreal alpha)
{
    // Bits above the low 24 are dropped: 0x23baff gives red 35, green 186 and blue 255.
    return rgb(int((value >> 16) & 0xff), int((value >> 8) & 0xff), int(value & 0xff), alpha);
}

QColor Color::fromHexString(const QString& text, const QColor& fallback)
{
    QString digits = text.trimmed();
    if (digits.startsWith('#'))
        digits.remove(0, 1);
    else if (digits.startsWith(QLatin1String("0x"), Qt::CaseInsensitive))
        digits.remove(0, 2);
    // Short forms such as "#fff" also give the fallback.
    if (digits.size() != 6)
        return fallback;
    bool ok = false;
    const uint value = digits.toUInt(&ok, 16);
    return ok ? hex(value) : fallback;
}

QColor Color::withAlpha(const QColor& color, qreal alpha)
{
    QColor c = color;
    c.setAlphaF(float(std::clamp(alpha, 0.0, 1.0)));
    return c;
}

} // namespace plat
