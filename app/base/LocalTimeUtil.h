#pragma once

#include <QString>

#include <functional>

// Time texts of chat rows and lists: "yyyy-MM-dd HH:mm:ss" in the device's
// time zone (19 characters, fields at fixed positions). The clock is read
// through plat::now().
class LocalTimeUtil {
public:
    // The current time as a time text.
    static QString getCurrentTime();

    // A seconds-since-1970 text (its leading integer; a fraction is cut off)
    // as a time text.
    static QString getLocalTimeWith(const QString& seconds);

    // The current time as "yyyy-MM-dd HH:mm:ss.sss"; the argument is unused.
    static QString getLocalTimeWithNormal(const QString& timestamp = QString());

    // Whether the time text's date (its first 10 characters) is today's.
    static bool isToday(const QString& time);

    // Whether the time text's date is the day before today, by the calendar
    // (so across month and year ends as well).
    static bool isYesterday(const QString& time);

    // The time bucket of a time text: its first 14 characters
    // ("yyyy-MM-dd HH:") and the minute, plus one when the second is above
    // zero, without leading zero (0 to 60).
    static QString timeBucketKey(const QString& time);

    // Puts the bucket key of `time` into `belongToTime` and answers whether
    // a stored chat row of the signed-in user in that bucket already shows a
    // time header (then the new message shows none).
    static bool isShowTimeLabel(const QString& time, QString* belongToTime);

    // The store installs the question "does a row with this bucket key and
    // a shown header exist?"; without it no such row exists.
    using ShowtimeLabelLookup = std::function<bool(const QString& bucketKey)>;
    static void setShowtimeLabelLookup(ShowtimeLabelLookup lookup);
};
