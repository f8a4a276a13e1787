/*
 * Converts dates to millisecond text and back; fractions of a second are dropped only when
 * writing.
 */
#include "app/base/TimeHelper.h"

#include "platform/foundation/Values.h"

QString TimeHelper::convertDateToTimestamp(const QDateTime& date)
{
    // Whole seconds, then "000".
    return QString::number(date.toSecsSinceEpoch()) + QStringLiteral("000");
}

QDateTime TimeHelper::convertTimestampToNSDate(const QString& timestamp)
{
    return QDateTime::fromMSecsSinceEpoch(plat::longLongValue(timestamp));
}
