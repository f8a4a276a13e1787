#pragma once

// The push channels' clock, defined beside them (platform/push/PushChannel.cpp)
// and declared only here: the app never runs it faster.
namespace plat::pushclock {
void setScale(int scale);
} // namespace plat::pushclock

namespace testsupport {

// While one of these lives, every push channel's clock (its waits,
// keep-alive and hellos) runs `scale` times faster than real time, so a
// test passes a long outage without waiting for it. Main thread.
class FastPushChannelClock {
public:
    explicit FastPushChannelClock(int scale) { plat::pushclock::setScale(scale); }
    ~FastPushChannelClock() { realTime(); }
    FastPushChannelClock(const FastPushChannelClock&) = delete;
    FastPushChannelClock& operator=(const FastPushChannelClock&) = delete;

    // Back to real time before this ends.
    void realTime() { plat::pushclock::setScale(1); }
};

} // namespace testsupport
