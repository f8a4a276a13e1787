/*
 * Writes a reply key that matched no property to the log.
 */
#include "KeyValueFill.h"

#include "services/ServicesLog.h"

void keyvaluefill::logUndefinedKey(const char* model, const QString& key)
{
    qCInfo(lcServices).noquote() << model << QStringLiteral("forUndefinedKey:%1").arg(key);
}
