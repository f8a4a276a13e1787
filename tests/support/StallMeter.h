#pragma once

#include <QElapsedTimer>
#include <QTimer>

#include <algorithm>

namespace testsupport {

// The main thread's longest stall while it lives: the longest gap between
// the ticks of a 5 ms timer, less the 5 ms.
class StallMeter {
public:
    StallMeter()
    {
        timer_.setTimerType(Qt::PreciseTimer);
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            const qint64 now = clock_.elapsed();
            longestMs_ = std::max(longestMs_, now - lastMs_);
            lastMs_ = now;
        });
        clock_.start();
        timer_.start(5);
    }
    qint64 longestMs() const { return std::max<qint64>(0, std::max(longestMs_, clock_.elapsed() - lastMs_) - 5); }

private:
    QTimer timer_;
    QElapsedTimer clock_;
    qint64 lastMs_ = 0;
    qint64 longestMs_ = 0;
};

} // namespace testsupport
