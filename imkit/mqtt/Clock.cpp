#include "imkit/mqtt/Clock.h"

#include <atomic>
#include <ctime>

namespace mqtt::clock {

namespace {
std::atomic<int64_t> testOffset{0};
}

int64_t now()
{
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<int64_t>(ts.tv_sec) + testOffset.load(std::memory_order_relaxed);
}

void advanceForTesting(int64_t seconds)
{
    testOffset.fetch_add(seconds, std::memory_order_relaxed);
}

} // namespace mqtt::clock
