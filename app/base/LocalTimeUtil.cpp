/*
 * Makes and examines time texts by cutting them at fixed positions, so callers must keep to the
 * 19-character layout. Day checks compare the first 10 characters with the current clock. For chat
 * rows, isShowTimeLabel reduces a time to its bucket key and passes that to the installed lookup.
 */
#include "app/base/LocalTimeUtil.h"

#include "platform/foundation/DateFormatter.h"
#include "platform/foundation/Values.h"

#include <QDate>
#include <QDateTime>

namespace {

constexpr char kTimePattern[] = "yyyy-MM-dd HH:mm:ss";

QString formatted(const QDateTime& when, const char* pattern)
{
    // A new formatter for every call: nothing is shared between calls.
    plat::DateFormatter formatter{QString::fromLatin1(pattern)};
    return formatter.stringFromDate(when);
}

QDate dateOfTimeText(const QString& time)
{
    // A text too short to hold a date gives an invalid QDate, which isYesterday answers with
    // false.
    if (time.size() < 10)
        return {};
    return QDate::fromString(time.left(10), QStringLiteral("yyyy-MM-dd"));
}

LocalTimeUtil::ShowtimeLabelLookup& showtimeLabelLookup()
{
    static LocalTimeUtil::ShowtimeLabelLookup lookup;
    return lookup;
}

} // namespace

QString LocalTimeUtil::getCurrentTime()
{
    return formatted(plat::now(), kTimePattern);
}

QString LocalTimeUtil::getLocalTimeWith(const QString& seconds)
{
    const qint64 value = plat::longLongValue(seconds);
    return formatted(QDateTime::fromSecsSinceEpoch(value), kTimePattern);
}

QString LocalTimeUtil::getLocalTimeWithNormal(const QString&)
{
    return formatted(plat::now(), "yyyy-MM-dd HH:mm:ss.sss");
}

bool LocalTimeUtil::isToday(const QString& time)
{
    return time.size() >= 10 && time.left(10) == getCurrentTime().left(10);
}

bool LocalTimeUtil::isYesterday(const QString& time)
{
    const QDate date = dateOfTimeText(time);
    // Calendar arithmetic carries over month ends: 2024-02-29 plus one day is 2024-03-01.
    return date.isValid() && date.addDays(1) == plat::now().date();
}

QString LocalTimeUtil::timeBucketKey(const QString& time)
{
    const int minute = time.mid(14, 2).toInt();
    const int second = time.mid(17, 2).toInt();
    // Seconds round the minute up: "2024-03-05 09:07:20" and "2024-03-05 09:08:00" both give
    // "2024-03-05 09:8". The hour is not carried, so 09:59:20 ends in "09:60".
    return time.left(14) + QString::number(second > 0 ? minute + 1 : minute);
}

bool LocalTimeUtil::isShowTimeLabel(const QString& time, QString* belongToTime)
{
    const QString key = timeBucketKey(time);
    // The key is handed out even when no lookup is installed.
    if (belongToTime)
        *belongToTime = key;
    const ShowtimeLabelLookup& lookup = showtimeLabelLookup();
    return lookup ? lookup(key) : false;
}

void LocalTimeUtil::setShowtimeLabelLookup(ShowtimeLabelLookup lookup)
{
    showtimeLabelLookup() = std::move(lookup);
}
