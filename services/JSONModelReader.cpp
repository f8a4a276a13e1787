/*
 * Reads typed properties out of one JSON object and remembers the first problem met. After a
 * failure, later reads return empty values without looking at the object, so callers can read
 * straight through and test once in finish().
 */
#include "services/JSONModelReader.h"

#include "platform/foundation/Values.h"

#include <cmath>
#include <limits>

JSONModelReader::JSONModelReader(const QVariant& object, const QString& where)
    : where_(where.isEmpty() ? QStringLiteral("reply") : where)
{
    if (plat::isDictionary(object))
        object_ = object.toMap();
    else
        error_ = QStringLiteral("%1 is not an object").arg(where_);
}

QVariant JSONModelReader::present(const QString& key, Presence presence)
{
    if (!ok())
        return {};
    const QVariant value = plat::valueForKey(object_, key);
    if (plat::isNil(value) || plat::isNull(value)) {
        if (presence == Required)
            fail(key, QStringLiteral("is missing"));
        return {};
    }
    return value;
}

void JSONModelReader::fail(const QString& key, const QString& problem)
{
    // Later problems are dropped, so the message names the first cause.
    if (ok())
        error_ = QStringLiteral("%1.%2 %3").arg(where_, key, problem);
}

QString JSONModelReader::text(const QString& key, Presence presence)
{
    const QVariant value = present(key, presence);
    if (!value.isValid())
        return {};
    if (plat::isText(value) || plat::isNumber(value))
        return plat::stringValue(value);
    fail(key, QStringLiteral("is not a text"));
    return {};
}

int JSONModelReader::int32(const QString& key, Presence presence)
{
    const QVariant value = present(key, presence);
    if (!value.isValid())
        return 0;
    double number = 0;
    bool converted = false;
    if (plat::isNumber(value)) {
        number = plat::doubleValue(value);
        converted = true;
    } else if (plat::isText(value)) {
        number = value.toString().trimmed().toDouble(&converted);
    }
    if (!converted || !std::isfinite(number)) {
        fail(key, QStringLiteral("is not a number"));
        return 0;
    }
    // Cutting the fraction before the range test lets 2147483647.9 through as 2147483647, while
    // 2147483648 fails; converting an out-of-range double to int would be undefined.
    number = std::trunc(number);
    if (number < double(std::numeric_limits<int>::min()) || number > double(std::numeric_limits<int>::max())) {
        fail(key, QStringLiteral("is out of range"));
        return 0;
    }
    return int(number);
}
