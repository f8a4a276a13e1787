#pragma once

#include <QDateTime>
#include <QString>

// Times as the web-socket chat writes them: milliseconds since 1970 as text.
class TimeHelper {
public:
    // The whole seconds of the date followed by "000".
    static QString convertDateToTimestamp(const QDateTime& date);
    // The date of such a text (its leading number divided by 1000; a text
    // without a number reads as 1970).
    static QDateTime convertTimestampToNSDate(const QString& timestamp);
};
