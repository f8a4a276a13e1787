/*
 * Writes an array as log text through NSDictionary_Log::describe, which calls back here for arrays
 * nested inside it.
 */
#include "app/base/NSArray_Log.h"

#include "app/base/NSDictionary_Log.h"

QString NSArray_Log::descriptionWithLocale(const QVariantList& array)
{
    QString text = QStringLiteral("[\n");
    for (const QVariant& element : array)
        text += NSDictionary_Log::describe(element) + QStringLiteral(",\n");
    text += QLatin1Char(']');
    return NSDictionary_Log::withoutLastComma(text);
}
