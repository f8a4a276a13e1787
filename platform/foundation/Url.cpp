#include "platform/foundation/Url.h"

namespace plat {

QUrl URLWithString(const QString& text)
{
    if (text.isEmpty())
        return {};
    static const QString kNeverInAddress = QStringLiteral("\"<>\\^`{|} ");
    for (const QChar c : text)
        if (c.unicode() < 0x21 || c.unicode() > 0x7e || kNeverInAddress.contains(c))
            return {};
    const QUrl url = QUrl::fromEncoded(text.toLatin1(), QUrl::StrictMode);
    return url.isValid() ? url : QUrl();
}

bool isWebAddress(const QUrl& url)
{
    const QString scheme = url.scheme().toLower();
    return scheme == u"http" || scheme == u"https";
}

bool isSafeFileName(const QString& name)
{
    return !name.isEmpty() && name != QLatin1String(".") && name != QLatin1String("..")
           && !name.contains(QLatin1Char('/')) && !name.contains(QLatin1Char('\\')) && !name.contains(QChar(0));
}

QString safeLastPathComponent(const QUrl& url)
{
    const QString path = url.path(QUrl::FullyDecoded);
    const QString name = path.section(QLatin1Char('/'), -1);
    return isSafeFileName(name) ? name : QString();
}

} // namespace plat
