/*
 * Orders two date texts by parsing both with one pattern, once a plain text comparison has ruled
 * out equal ones.
 */
#include "app/base/NSDate_stringCompare.h"

#include "platform/foundation/DateFormatter.h"

#include <QDateTime>

bool NSDate_stringCompare::dateWithDate(const QString& first, const QString& second, const QString& dateFormatter)
{
    if (first == second)
        return false;
    const plat::DateFormatter formatter(dateFormatter);
    const QDateTime firstDate = first.isEmpty() ? QDateTime() : formatter.dateFromString(first);
    if (!firstDate.isValid())
        return false;
    const QDateTime secondDate = second.isEmpty() ? QDateTime() : formatter.dateFromString(second);
    if (!secondDate.isValid())
        return true;
    // Different texts can still read as the same moment, which counts as true.
    return firstDate >= secondDate;
}
