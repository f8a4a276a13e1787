/*
 * Writes nested values as log text by recursion: describe picks the writer by kind, and the
 * collection writers call it again for each value.
 */
#include "app/base/NSDictionary_Log.h"

#include "app/base/NSArray_Log.h"

#include "platform/foundation/Values.h"

QString NSDictionary_Log::describe(const QVariant& value)
{
    if (plat::isDictionary(value))
        return descriptionWithLocale(value.toMap());
    if (plat::isArray(value))
        return NSArray_Log::descriptionWithLocale(value.toList());
    // Only non-collections get here, so the describer set by install() is not entered again
    // endlessly.
    return plat::description(value);
}

QString NSDictionary_Log::descriptionWithLocale(const QVariantMap& dictionary)
{
    QString text = QStringLiteral("{\n");
    for (auto it = dictionary.cbegin(); it != dictionary.cend(); ++it)
        text += QLatin1Char('\t') + it.key() + QStringLiteral(" = ") + describe(it.value()) + QStringLiteral(",\n");
    text += QLatin1Char('}');
    return NSDictionary_Log::withoutLastComma(text);
}

QString NSDictionary_Log::withoutLastComma(QString text)
{
    // Just a line break and the closing bracket follow the final entry's comma, so that one is
    // found; an empty collection has none.
    const qsizetype comma = text.lastIndexOf(QLatin1Char(','));
    if (comma >= 0)
        text.remove(comma, 1);
    return text;
}

void NSDictionary_Log::install()
{
    plat::setCollectionDescriber(&NSDictionary_Log::describe);
}
