#pragma once

#include <QString>

// Comparing two date texts.
class NSDate_stringCompare {
public:
    // NO when the texts are equal. Otherwise both are read with the date
    // pattern (device time zone): NO when the first does not read; YES when
    // the second is missing or does not read (anything is newer than no
    // date); else YES when the first date is not earlier than the second.
    static bool dateWithDate(const QString& first, const QString& second, const QString& dateFormatter);
};
