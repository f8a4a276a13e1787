#include "imkit/mqtt/Clock.h"

#include <atomic>
#include <ctime>
#include <mutex>

namespace mqtt::clock {

namespace {

std::atomic<int64_t> testOffset{0};

// The scaled clock: from the monotonic moment `since` on, `scale` times
// faster than real time, starting at `startNs`. Only tests set it.
std::atomic<bool> scaled{false};
std::mutex scaleMutex;
int64_t since = 0;
int64_t startNs = 0;
int scaleFactor = 1;

int64_t monotonicNs()
{
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<int64_t>(ts.tv_sec) * 1'000'000'000 + ts.tv_nsec;
}

int64_t scaledNs(int64_t realNs)
{
    return startNs + (realNs - since) * scaleFactor;
}

} // namespace

int64_t nowMs()
{
    int64_t ns = monotonicNs();
    if (scaled.load(std::memory_order_acquire)) {
        std::lock_guard lock(scaleMutex);
        ns = scaledNs(ns);
    }
    return ns / 1'000'000 + testOffset.load(std::memory_order_relaxed) * 1000;
}

int64_t now()
{
    return nowMs() / 1000;
}

void advanceForTesting(int64_t seconds)
{
    testOffset.fetch_add(seconds, std::memory_order_relaxed);
}

void setScaleForTesting(int scale)
{
    std::lock_guard lock(scaleMutex);
    const int64_t real = monotonicNs();
    startNs = scaled.load() ? scaledNs(real) : real;
    since = real;
    scaleFactor = scale < 1 ? 1 : scale;
    scaled.store(true, std::memory_order_release);
}

} // namespace mqtt::clock
