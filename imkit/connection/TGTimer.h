#pragma once

#include "platform/dispatch/Dispatch.h"

#include <QtGlobal>

#include <memory>

namespace plat {
class SerialQueue;
class Timer;
} // namespace plat

// A repeating or one-shot timer that fires on a serial queue. The kit's
// periods (the 1 s service tick, the 0.5 s send tick, the HTTP retry delay)
// all run on the platform's delay clock, at its pace (DelayClock::pace).
class TGTimer {
public:
    TGTimer(double timeout, bool repeat, plat::Task completion, plat::SerialQueue& queue);
    ~TGTimer();
    TGTimer(const TGTimer&) = delete;
    TGTimer& operator=(const TGTimer&) = delete;

    // First firing after `timeout`, then every `timeout` when repeating.
    void start();
    void invalidate();
    bool isScheduled() const;
    // Invalidates, takes the new period and starts a full period from now.
    void resetTimeout(double timeout);
    void fireAndInvalidate();
    // Seconds to the next firing; the largest double when not scheduled.
    double remainingTime() const;

    double timeout() const { return timeout_; }
    bool repeat() const { return repeat_; }
    double timeoutDate() const { return timeoutDate_; }

    // Kit seconds as wall-clock milliseconds, at the delay clock's pace.
    static int milliseconds(double seconds);
    // Wall-clock milliseconds as kit seconds: the inverse of milliseconds().
    static double seconds(qint64 wallMilliseconds);

private:
    double timeout_;
    bool repeat_;
    plat::Task completion_;
    plat::SerialQueue& queue_;
    double timeoutDate_ = 2147483647.0;
    std::unique_ptr<plat::Timer> timer_;
};
