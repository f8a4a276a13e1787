#pragma once

#include <QFont>
#include <QString>

namespace plat {

// Fonts in points (one point is one logical pixel), in the CJK family the
// app is drawn with, so Chinese text renders the same on every machine.
class Font {
public:
    static QFont systemFont(qreal pointSize);
    static QFont boldSystemFont(qreal pointSize);
    static QFont fontWithName(const QString& family, qreal pointSize);

    // The family every kit widget uses ("WenQuanYi Micro Hei" when installed).
    static QString familyName();
    // Makes the CJK family the application font (done by plat::Application).
    static void installApplicationFont();
};

} // namespace plat
