#pragma once

#include <QFile>
#include <QString>

#include <algorithm>
#include <cstddef>
#include <vector>

#include <time.h>

namespace testsupport {

// The middle value of a bench's rounds (0 when there were none).
inline double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

// The value below which `share` (0 to 1) of a bench's samples lie, by the
// nearest rank (0 when there were none): the spread around a median.
inline double percentile(std::vector<double> values, double share)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    const auto rank = static_cast<std::size_t>(share * double(values.size() - 1) + 0.5);
    return values[std::min(rank, values.size() - 1)];
}

// The machine's load averages over 1, 5 and 15 minutes, printed beside a
// bench's figures.
inline QString loadAverage()
{
    QFile file(QStringLiteral("/proc/loadavg"));
    return file.open(QIODevice::ReadOnly) ? QString::fromLatin1(file.readAll()).section(QLatin1Char(' '), 0, 2)
                                          : QStringLiteral("?");
}

// Processor time of the whole process (Qt scales a large picture on threads
// of its pool) or of the calling thread alone, in milliseconds.
inline double benchCpuMs(clockid_t clock = CLOCK_PROCESS_CPUTIME_ID)
{
    timespec now{};
    clock_gettime(clock, &now);
    return double(now.tv_sec) * 1000 + double(now.tv_nsec) / 1e6;
}

} // namespace testsupport
