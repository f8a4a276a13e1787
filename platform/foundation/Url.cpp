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

} // namespace plat
