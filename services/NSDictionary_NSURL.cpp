/*
 * Writes form fields as URL query text, escaping names and values separately so that the = and &
 * added here remain the only unescaped ones.
 */
#include "services/NSDictionary_NSURL.h"

#include "platform/foundation/Values.h"

namespace {

QString queryEscaped(const QString& text)
{
    static const QByteArray kept = "-._~!$'()*,;:@/";
    return QString::fromLatin1(text.toUtf8().toPercentEncoding(kept));
}

} // namespace

QString NSDictionary_NSURL::getAsQueryParams(const plat::FormFields& fields)
{
    QStringList pairs;
    for (const auto& [name, value] : fields)
        pairs.append(queryEscaped(name) + QLatin1Char('=') + queryEscaped(plat::description(value)));
    return pairs.join(QLatin1Char('&'));
}
