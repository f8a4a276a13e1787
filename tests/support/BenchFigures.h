#pragma once

#include <QFile>
#include <QString>

#include <algorithm>
#include <vector>

namespace testsupport {

// The middle value of a bench's rounds (0 when there were none).
inline double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

// The machine's load averages over 1, 5 and 15 minutes, printed beside a
// bench's figures.
inline QString loadAverage()
{
    QFile file(QStringLiteral("/proc/loadavg"));
    return file.open(QIODevice::ReadOnly) ? QString::fromLatin1(file.readAll()).section(QLatin1Char(' '), 0, 2)
                                          : QStringLiteral("?");
}

} // namespace testsupport
