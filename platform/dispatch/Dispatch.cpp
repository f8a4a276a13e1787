#include "platform/dispatch/Dispatch.h"

#include "platform/dispatch/DelayClock.h"
#include "platform/dispatch/HandOver.h"

#include "platform/foundation/FoundationLog.h"

#include <QCoreApplication>
#include <QPointer>
#include <QThread>
#include <QThreadPool>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <exception>
#include <memory>
#include <vector>

namespace plat {

void runGuarded(const Task& task, const char* where)
{
    if (!task)
        return;
    try {
        task();
    } catch (const std::exception& e) {
        qCCritical(lcPlatform) << where << "task threw:" << e.what();
    } catch (...) {
        qCCritical(lcPlatform) << where << "task threw an unknown exception";
    }
}

bool isMainThread()
{
    const QCoreApplication* app = QCoreApplication::instance();
    return app && QThread::currentThread() == app->thread();
}

void MainQueue::async(Task task) const
{
    QCoreApplication* app = QCoreApplication::instance();
    if (!app || !task) {
        qCWarning(lcPlatform) << "main queue: no application; task dropped";
        return;
    }
    QMetaObject::invokeMethod(
        app, [task = std::move(task)] { runGuarded(task, "main queue"); }, Qt::QueuedConnection);
}

void MainQueue::sync(Task task) const
{
    if (!task)
        return;
    if (isMainThread()) {
        runGuarded(task, "main queue");
        return;
    }
    QCoreApplication* app = QCoreApplication::instance();
    if (!app) {
        qCWarning(lcPlatform) << "main queue: no application; task dropped";
        return;
    }
    QMetaObject::invokeMethod(
        app, [&task] { runGuarded(task, "main queue"); }, Qt::BlockingQueuedConnection);
}

const MainQueue& mainQueue()
{
    static const MainQueue queue;
    return queue;
}

void GlobalQueue::async(Task task) const
{
    if (!task)
        return;
    QThreadPool* pool = QThreadPool::globalInstance();
    if (!pool) {
        // The application is gone and its pool with it (an object let go
        // as the process ends): the work runs here, as nothing else would
        // run it.
        runGuarded(task, "global queue");
        return;
    }
    startOnPool(*pool, [task = std::move(task)] { runGuarded(task, "global queue"); });
}

const GlobalQueue& globalQueue()
{
    static const GlobalQueue queue;
    return queue;
}

namespace {

struct ManualDelay {
    qint64 due = 0;
    quint64 order = 0; // among delays due at once, the first scheduled runs first
    QPointer<QObject> receiver;
    Task task;
};

// The manual clock; touched on the main thread only.
struct ManualClock {
    bool manual = false;
    qint64 now = 0;
    quint64 scheduled = 0;
    std::vector<ManualDelay> delays;
};

ManualClock& manualClock()
{
    static ManualClock* const clock = new ManualClock;
    return *clock;
}

// Counts a delay from its start until it ran or was dropped with its
// receiver (the timer's functor, and with it this mark, goes then).
std::atomic<int> delaysPending{0};

std::atomic<double> clockPace{1.0};

struct PendingMark {
    PendingMark() { ++delaysPending; }
    ~PendingMark() { --delaysPending; }
    PendingMark(const PendingMark&) = delete;
    PendingMark& operator=(const PendingMark&) = delete;
};

} // namespace

void DelayClock::setManual(bool manual)
{
    ManualClock& clock = manualClock();
    clock.manual = manual;
    clock.now = 0;
    if (!manual)
        clock.delays.clear();
}

bool DelayClock::isManual()
{
    return manualClock().manual;
}

int DelayClock::pending()
{
    return delaysPending;
}

void DelayClock::advance(int ms)
{
    ManualClock& clock = manualClock();
    const qint64 until = clock.now + qMax(0, ms);
    for (;;) {
        auto next = std::min_element(clock.delays.begin(), clock.delays.end(), [](const auto& a, const auto& b) {
            return a.due != b.due ? a.due < b.due : a.order < b.order;
        });
        if (next == clock.delays.end() || next->due > until)
            break;
        ManualDelay delay = std::move(*next);
        clock.delays.erase(next);
        clock.now = delay.due;
        if (delay.receiver)
            runGuarded(delay.task, "after");
    }
    clock.now = until;
}

void DelayClock::schedule(int ms, QObject* receiver, Task task)
{
    if (!receiver || !task)
        return;
    ManualClock& clock = manualClock();
    if (clock.manual) {
        clock.delays.push_back({clock.now + qMax(0, ms), clock.scheduled++, receiver, std::move(task)});
        return;
    }
    auto mark = std::make_shared<PendingMark>();
    if (receiver->thread() != QThread::currentThread()) {
        QTimer::singleShot(qMax(0, ms), receiver, [mark, task = std::move(task)]() mutable {
            const std::shared_ptr<PendingMark> ran = std::move(mark);
            runGuarded(task, "after");
        });
        return;
    }
    // The timer is the receiver's child: when the receiver goes first, the
    // timer goes with it, and so do the task and its mark. (A single-shot
    // timer of Qt's would keep them until its time came.)
    auto* timer = new QTimer(receiver);
    timer->setSingleShot(true);
    QObject::connect(timer, &QTimer::timeout, timer, [timer, mark, task = std::move(task)]() mutable {
        const std::shared_ptr<PendingMark> ran = std::move(mark);
        const Task due = std::move(task);
        timer->deleteLater();
        runGuarded(due, "after");
    });
    timer->start(qMax(0, ms));
}

double DelayClock::pace()
{
    return clockPace.load(std::memory_order_relaxed);
}

int DelayClock::wallMs(double ms)
{
    return int(std::llround(ms / pace()));
}

double DelayClock::clockMs(qint64 wallMs)
{
    return double(wallMs) * pace();
}

// Sets the pace. No part of the clock's interface: only the tests' support
// declares it (tests/support/ClockPace.h), to pass minutes of the kit's or
// a push channel's waits in seconds.
namespace clockpace {
void set(double pace)
{
    clockPace.store(pace > 0 ? pace : 1.0, std::memory_order_relaxed);
}
} // namespace clockpace

void after(int ms, Task task, QObject* context)
{
    if (!task)
        return;
    QPointer<QObject> guard(context);
    const bool hasContext = context != nullptr;
    auto arm = [ms, guard, hasContext, task = std::move(task)]() mutable {
        QObject* receiver = hasContext ? guard.data() : QCoreApplication::instance();
        if (!receiver)
            return; // the context went before the timer could start
        DelayClock::schedule(ms, receiver, std::move(task));
    };
    if (isMainThread())
        arm();
    else
        mainQueue().async(std::move(arm));
}

} // namespace plat
