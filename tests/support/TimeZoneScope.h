#pragma once

#include <QByteArray>
#include <QtGlobal>

#include <ctime>

namespace testsupport {

// The machine's time zone set to `zone` (a tz database name) for the life of
// the object, then the one pinned before it again.
class TimeZoneScope {
public:
    explicit TimeZoneScope(const char* zone) : before_(qgetenv("TZ"))
    {
        qputenv("TZ", zone);
        tzset();
    }
    ~TimeZoneScope()
    {
        qputenv("TZ", before_);
        tzset();
    }
    TimeZoneScope(const TimeZoneScope&) = delete;
    TimeZoneScope& operator=(const TimeZoneScope&) = delete;

private:
    QByteArray before_;
};

} // namespace testsupport
