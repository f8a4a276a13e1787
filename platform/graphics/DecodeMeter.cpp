#include "platform/graphics/DecodeMeter.h"

#include "platform/foundation/FoundationLog.h"
#include "platform/graphics/DecodeLimits.h"

#include <atomic>
#include <time.h>

namespace plat {

namespace {

std::atomic<int> generation{0};
// The stop flag of the decode this thread runs, if its caller gave one.
thread_local const std::atomic<bool>* threadStopFlag = nullptr;

qint64 threadCpuNs()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return qint64(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}

// The thread's clock is a system call: read once in so many checks (a
// row of a narrow picture costs far less than the call). The cancel flag
// is read at every one.
constexpr int kCallsPerReading = 64;

} // namespace

DecodeMeter::DecodeMeter(const QString& what, int generation)
    : what_(what)
    , generation_(generation)
    , startNs_(threadCpuNs())
{
}

int DecodeMeter::currentGeneration()
{
    return generation.load(std::memory_order_acquire);
}

void DecodeMeter::cancelAll()
{
    generation.fetch_add(1, std::memory_order_acq_rel);
}

DecodeMeter::StopFlagScope::StopFlagScope(const std::atomic<bool>* flag) : previous_(threadStopFlag)
{
    threadStopFlag = flag;
}

DecodeMeter::StopFlagScope::~StopFlagScope()
{
    threadStopFlag = previous_;
}

qint64 DecodeMeter::spentNs() const
{
    return threadCpuNs() - startNs_;
}

bool DecodeMeter::check()
{
    if (stop_ != Stop::None)
        return false;
    if (generation.load(std::memory_order_relaxed) != generation_) {
        stop_ = Stop::Cancelled;
        reason_ = QStringLiteral("its decode was cancelled: the application is going");
        return false;
    }
    if (threadStopFlag && threadStopFlag->load(std::memory_order_relaxed)) {
        stop_ = Stop::Cancelled;
        reason_ = QStringLiteral("its decode was cancelled: the picture is no longer wanted");
        return false;
    }
    if (++calls_ % kCallsPerReading != 0)
        return true;
    const qint64 spent = spentNs();
    if (spent > DecodeLimits::WatchdogLogAfterNs && !logged_) {
        logged_ = true;
        qCWarning(lcPlatform, "picture decode running long: %s has taken %lld ms of its thread's processor",
                  qPrintable(what_), spent / 1'000'000);
    }
    if (spent <= DecodeLimits::WatchdogStopAfterNs)
        return true;
    stop_ = Stop::Watchdog;
    reason_ = QStringLiteral("its decode ran %1 s of its thread's processor, far past any honest picture's")
                  .arg(spent / 1'000'000'000);
    return false;
}

bool DecodeMeter::stop(const QString& reason)
{
    if (stop_ == Stop::None) {
        stop_ = Stop::Work;
        reason_ = reason;
    }
    return false;
}

} // namespace plat
