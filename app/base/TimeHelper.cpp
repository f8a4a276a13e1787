#include "app/base/TimeHelper.h"

#include "platform/foundation/Values.h"

QString TimeHelper::convertDateToTimestamp(const QDateTime& date)
{
    return QStringLiteral("%1000").arg(date.toSecsSinceEpoch());
}

QDateTime TimeHelper::convertTimestampToNSDate(const QString& timestamp)
{
    return QDateTime::fromMSecsSinceEpoch(plat::longLongValue(timestamp));
}
