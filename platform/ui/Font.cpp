#include "platform/ui/Font.h"

#include <QApplication>
#include <QFontDatabase>

#include <cmath>

namespace plat {

QString Font::familyName()
{
    static const QString family = [] {
        const QStringList families = QFontDatabase::families();
        for (const char* wanted : {"WenQuanYi Micro Hei", "Noto Sans CJK SC", "Droid Sans Fallback"}) {
            if (families.contains(QLatin1String(wanted)))
                return QString::fromLatin1(wanted);
        }
        return QApplication::font().family();
    }();
    return family;
}

namespace {

// The colour emoji family, when installed: asked right after a font's own
// family, so emoji in texts show in colour rather than as another font's
// black outlines.
QString emojiFamily()
{
    static const QString family = QFontDatabase::families().contains(QLatin1String("Noto Color Emoji"))
                                      ? QStringLiteral("Noto Color Emoji")
                                      : QString();
    return family;
}

} // namespace

QFont Font::fontWithName(const QString& family, qreal pointSize)
{
    QFont font(family);
    if (!emojiFamily().isEmpty() && family != emojiFamily())
        font.setFamilies({family, emojiFamily()});
    font.setPixelSize(std::max(1, int(std::lround(pointSize))));
    font.setStyleStrategy(QFont::PreferAntialias);
    return font;
}

QFont Font::systemFont(qreal pointSize)
{
    return fontWithName(familyName(), pointSize);
}

QFont Font::boldSystemFont(qreal pointSize)
{
    QFont font = systemFont(pointSize);
    font.setBold(true);
    return font;
}

void Font::installApplicationFont()
{
    QApplication::setFont(systemFont(14));
}

} // namespace plat
