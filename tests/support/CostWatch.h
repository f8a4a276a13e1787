#pragma once

#include "tests/support/SanitizerSlowdown.h"

#include "platform/graphics/DecodeQueue.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTimer>

#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <thread>

// What a piece of work costs the test's own process while it runs: the
// growth of its resident memory over what it was at the start (sampled
// every millisecond on a thread of its own, so the main thread may be
// stuck), and the longest time the main thread's event loop went without
// running a timer (a tick every 5 ms). A gap is the main thread held, or
// the machine busy elsewhere: the stall counts only the processor time the
// main thread itself spent in the gap, so a loaded machine does not pass
// for a held thread; the gap's wall time is told too.
namespace testsupport {

// A bound on processor time (or on the main thread's longest hold) of `ms`
// in a plain build, stretched in a sanitizer's build, which runs slower.
constexpr qint64 cpuAllowanceMs(qint64 ms)
{
    return ms * kSanitizerSlowdown;
}

// The processor time the calling thread has spent, in milliseconds.
inline qint64 threadCpuMs()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return qint64(now.tv_sec) * 1000 + now.tv_nsec / 1'000'000;
}

// The processor time the whole process has spent, in milliseconds.
inline qint64 processCpuMs()
{
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return qint64(now.tv_sec) * 1000 + now.tv_nsec / 1'000'000;
}

// The processor time the process's threads named `name` have spent, in
// milliseconds (-1 when none has that name): a thread's share of some
// work, told apart from the rest of the process. Linux keeps 15 bytes of a
// thread's name.
inline qint64 namedThreadCpuMs(const QByteArray& name)
{
    qint64 total = -1;
    const QDir tasks(QStringLiteral("/proc/self/task"));
    for (const QString& task : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile comm(tasks.filePath(task) + QStringLiteral("/comm"));
        if (!comm.open(QIODevice::ReadOnly) || comm.readAll().trimmed() != name.left(15))
            continue;
        // The thread's own processor clock, as Linux numbers it from its id.
        const clockid_t clock = clockid_t((~unsigned(task.toInt()) << 3) | 6);
        timespec spent{};
        if (clock_gettime(clock, &spent) == 0)
            total = std::max<qint64>(total, 0) + qint64(spent.tv_sec) * 1000 + spent.tv_nsec / 1'000'000;
    }
    return total;
}

// The processor time the picture decoder's threads have spent, in
// milliseconds: the decodes' own work, told apart from the servers, the
// test's waiting and whatever else the process runs.
inline qint64 decodingCpuMs()
{
    return std::max<qint64>(0, namedThreadCpuMs(plat::DecodeQueue::ThreadName));
}

// The process's resident memory in bytes.
inline qint64 residentBytes()
{
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly))
        return 0;
    const QList<QByteArray> fields = statm.readAll().split(' ');
    return fields.value(1).toLongLong() * sysconf(_SC_PAGESIZE);
}

class CostWatch {
public:
    CostWatch() : start_(residentBytes()), peak_(start_)
    {
        sampler_ = std::thread([this] {
            while (!stop_) {
                const qint64 now = residentBytes();
                qint64 seen = peak_;
                while (now > seen && !peak_.compare_exchange_weak(seen, now)) {
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
            samplerCpuMs_ = threadCpuMs();
        });
        clock_.start();
        startCpuMs_ = processCpuMs();
        startDecodingMs_ = decodingCpuMs();
        lastTick_.start();
        lastCpuMs_ = threadCpuMs();
        startMainCpuMs_ = lastCpuMs_;
        ticks_.setInterval(5);
        QObject::connect(&ticks_, &QTimer::timeout, [this] { tick(); });
        ticks_.start();
    }
    ~CostWatch() { stop(); }
    CostWatch(const CostWatch&) = delete;
    CostWatch& operator=(const CostWatch&) = delete;

    // Ends the watch; what follows reads what was seen until then.
    void stop()
    {
        if (stop_)
            return;
        tick();
        elapsedMs_ = clock_.elapsed();
        decodingMs_ = decodingCpuMs() - startDecodingMs_;
        mainCpuMs_ = threadCpuMs() - startMainCpuMs_ - setAsideMs_;
        ticks_.stop();
        stop_ = true;
        sampler_.join();
        // The sampler's own reads, a thousand a second however long the
        // work takes on a busy machine, are no part of the work.
        cpuMs_ = processCpuMs() - startCpuMs_ - samplerCpuMs_;
    }
    // Runs the test's own main-thread work (a screenshot, say) unwatched: it
    // holds the main thread as the app never does.
    template <typename Work>
    void setAside(Work&& work)
    {
        tick();
        const qint64 before = threadCpuMs();
        work();
        lastCpuMs_ = threadCpuMs();
        setAsideMs_ += lastCpuMs_ - before;
        lastTick_.restart();
    }
    double peakGrowthMb() const { return (peak_ - start_) / (1024.0 * 1024.0); }
    // The most processor time the main thread spent between two ticks.
    qint64 longestStallMs() const { return longestHeldMs_; }
    // The longest wall time between two ticks.
    qint64 longestGapMs() const { return longestGapMs_; }
    qint64 elapsedMs() const { return elapsedMs_; }
    // The processor time of all the process's threads but the watch's own
    // sampler: the work done, whatever else the machine was doing.
    qint64 cpuMs() const { return cpuMs_; }
    // The processor time the picture decoder's threads spent: the decodes'
    // work alone, which a loaded machine stretches little.
    qint64 decodingCpuMs() const { return decodingMs_; }
    // The processor time the main thread (the one that made the watch)
    // spent in all, less what was set aside: the work a piece of the app
    // left on it, however finely cut, with the test's own waiting (a few
    // milliseconds a second of an event loop with little to do).
    qint64 mainThreadCpuMs() const { return mainCpuMs_; }
    // One line for a test's log.
    QString summary() const
    {
        return QStringLiteral("%1 ms (%5 ms of processor, %6 ms on the main thread, %8 ms decoding; the watch's "
                              "sampler %7 ms), +%2 MB, main thread held %3 ms (longest gap %4 ms)")
            .arg(elapsedMs_)
            .arg(peakGrowthMb(), 0, 'f', 1)
            .arg(longestHeldMs_)
            .arg(longestGapMs_)
            .arg(cpuMs_)
            .arg(mainCpuMs_)
            .arg(samplerCpuMs_.load())
            .arg(decodingMs_);
    }

private:
    // On the main thread.
    void tick()
    {
        const qint64 cpu = threadCpuMs();
        longestHeldMs_ = std::max(longestHeldMs_, cpu - lastCpuMs_);
        lastCpuMs_ = cpu;
        longestGapMs_ = std::max(longestGapMs_, lastTick_.restart());
    }

    qint64 start_;
    std::atomic<qint64> peak_;
    std::atomic<bool> stop_{false};
    std::atomic<qint64> samplerCpuMs_{0};
    std::thread sampler_;
    QElapsedTimer clock_;
    QElapsedTimer lastTick_;
    QTimer ticks_;
    qint64 lastCpuMs_ = 0;
    qint64 longestHeldMs_ = 0;
    qint64 longestGapMs_ = 0;
    qint64 elapsedMs_ = 0;
    qint64 startCpuMs_ = 0;
    qint64 cpuMs_ = 0;
    qint64 startMainCpuMs_ = 0;
    qint64 setAsideMs_ = 0;
    qint64 mainCpuMs_ = 0;
    qint64 startDecodingMs_ = 0;
    qint64 decodingMs_ = 0;
};

} // namespace testsupport
