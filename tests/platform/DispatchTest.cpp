/*
 * Exercises the ways work is handed to a thread: the main queue, serial queues, the global queue,
 * delays and timers. Tasks for the main thread run only while the test lets its event loop turn,
 * so such tests post first and then wait with waitUntil or a similar helper. Serial queues have a
 * thread of their own, and there an empty or short sync serves as a barrier: once it returns, what
 * was queued before it has run. Checks that something does not happen first give it time to
 * happen.
 */
#include "platform/dispatch/Dispatch.h"
#include "platform/dispatch/DelayClock.h"
#include "platform/dispatch/SerialQueue.h"
#include "platform/dispatch/Timer.h"
#include "tests/support/AppTest.h"
#include "tests/support/Waits.h"

#include <QMutex>
#include <QThread>

#include <atomic>
#include <thread>
#include <vector>

using namespace plat;
using testsupport::waitUntil;

namespace {
class DispatchTest : public testsupport::AppTest {};
} // namespace

TEST_F(DispatchTest, MainQueueRunsOnTheGuiThreadInOrderFromAnyThread)
{
    EXPECT_TRUE(isMainThread());
    // Guards the list even though the tasks should share one thread: if one ran elsewhere, the
    // test should report it through offMain, not corrupt the vector.
    QMutex mutex;
    std::vector<int> order;
    std::atomic<int> offMain{0};
    std::vector<std::thread> workers;
    for (int w = 0; w < 3; ++w) {
        workers.emplace_back([&, w] {
            EXPECT_FALSE(isMainThread());
            for (int i = 0; i < 100; ++i) {
                mainQueue().async([&, w, i] {
                    if (!isMainThread())
                        ++offMain;
                    QMutexLocker lock(&mutex);
                    // Packs poster and sequence into one number: task 57 of worker 2 is 2057,
                    // which the check below splits into 2057 / 1000 = 2 and 2057 % 1000 = 57.
                    order.push_back(w * 1000 + i);
                });
            }
        });
    }
    for (auto& t : workers)
        t.join();
    // Joining the workers first is fine because async does not wait for its task; the 300 tasks
    // run while this wait turns the event loop.
    ASSERT_TRUE(waitUntil([&] {
        QMutexLocker lock(&mutex);
        return order.size() == 300;
    }));
    EXPECT_EQ(offMain, 0);
    // Each poster's tasks keep their order.
    for (int w = 0; w < 3; ++w) {
        // Starts below the first sequence number, 0. Tasks of different workers may interleave
        // freely; only the order within one worker is checked.
        int last = -1;
        for (int v : order) {
            if (v / 1000 == w) {
                EXPECT_GT(v % 1000, last);
                last = v % 1000;
            }
        }
    }
}

TEST_F(DispatchTest, MainQueueSyncFromAWorkerWaitsAndInlineOnMain)
{
    int ranInline = 0;
    // Already on the main thread, the task must run in place: waiting for the event loop here
    // would wait for itself.
    mainQueue().sync([&] { ++ranInline; });
    EXPECT_EQ(ranInline, 1);

    std::atomic<bool> done{false};
    bool ranOnMain = false;
    std::thread worker([&] {
        mainQueue().sync([&] { ranOnMain = isMainThread(); });
        done = true; // only after the task ran
    });
    // The wait has to come before the join. The worker is blocked until the main thread runs its
    // task, so joining first would deadlock.
    EXPECT_TRUE(waitUntil([&] { return done.load(); }));
    worker.join();
    EXPECT_TRUE(ranOnMain);
}

TEST_F(DispatchTest, SerialQueueRunsInOrderOnItsOwnThreadAndSyncsOntoItself)
{
    SerialQueue queue("test.serial");
    std::vector<int> order;
    QThread* thread = nullptr;
    for (int i = 0; i < 200; ++i)
        queue.async([&, i] {
            order.push_back(i);
            thread = QThread::currentThread();
        });
    bool nestedRan = false;
    bool wasCurrent = false;
    // Also the barrier for the 200 tasks above: once it returns they have run, so order and thread
    // can be read here without a lock.
    queue.sync([&] {
        wasCurrent = queue.isCurrent();
        queue.sync([&] { nestedRan = true; }); // from the queue itself: inline
    });
    EXPECT_TRUE(wasCurrent);
    EXPECT_TRUE(nestedRan);
    EXPECT_FALSE(queue.isCurrent());
    ASSERT_EQ(order.size(), 200u);
    for (int i = 0; i < 200; ++i)
        EXPECT_EQ(order[i], i);
    EXPECT_NE(thread, QThread::currentThread());
}

TEST_F(DispatchTest, DestroyingAQueueRunsWhatWasQueuedAndJoins)
{
    // Both counters are declared outside the block, so they outlive the queue and its last tasks.
    std::atomic<int> ran{0};
    std::atomic<bool> lateRan{false};
    {
        SerialQueue queue("test.drain");
        for (int i = 0; i < 50; ++i)
            queue.async([&] {
                QThread::usleep(100);
                ++ran;
            });
        // Runs behind 50 tasks that sleep 100 µs each, at least 5 ms in all, by which time the
        // destructor is normally closing the queue. The outer task still runs, but the one it
        // posts is dropped.
        queue.async([&] { queue.async([&] { lateRan = true; }); }); // queued while closing
    }
    EXPECT_EQ(ran, 50);
    EXPECT_FALSE(lateRan);
}

// What happens to a process-wide queue when the application object goes away:
// it finishes what it holds, takes nothing more, and its thread has ended, so
// no task can run while globals are being torn down.
TEST_F(DispatchTest, StoppingForExitDrainsTheQueueAndEndsItsThread)
{
    std::atomic<int> ran{0};
    std::atomic<bool> lateRan{false};
    SerialQueue queue("test.exit");
    QThread* thread = nullptr;
    // Notes the queue's thread while it is alive, so that its end can be checked after the stop.
    queue.sync([&] { thread = QThread::currentThread(); });
    for (int i = 0; i < 20; ++i)
        queue.async([&] {
            QThread::usleep(100);
            ++ran;
        });
    queue.stopForExit(5000);
    EXPECT_EQ(ran, 20);
    EXPECT_TRUE(thread->isFinished());
    queue.async([&] { lateRan = true; });
    testsupport::spinFor(20);
    EXPECT_FALSE(lateRan);
} // the queue's own destruction after the stop must not hang or crash

TEST_F(DispatchTest, ThrowingTaskDoesNotEndTheQueue)
{
    SerialQueue queue("test.throw");
    // An exception that left the thread's own function would end the whole process, so the queue
    // has to catch it; the sync behind it shows that the thread still takes work.
    queue.async([] { throw std::runtime_error("boom"); });
    bool after = false;
    queue.sync([&] { after = true; });
    EXPECT_TRUE(after);
}

TEST_F(DispatchTest, AfterFiresOnMainUnlessContextDies)
{
    bool fired = false, cancelled = false, fromWorker = false;
    after(10, [&] { fired = isMainThread(); });
    auto* context = new QObject;
    after(
        10, [&] { cancelled = true; }, context);
    delete context;
    // The thread that starts this delay is gone before it is due, yet the task must still arrive
    // on the main thread.
    std::thread([&] { after(5, [&] { fromWorker = isMainThread(); }); }).join();
    EXPECT_TRUE(waitUntil([&] { return fired && fromWorker; }));
    // The one whose context went was dropped, not left waiting.
    ASSERT_TRUE(testsupport::waitForDelays());
    EXPECT_FALSE(cancelled);
}

TEST_F(DispatchTest, ALongDelayIsNoLongerPendingOnceItsContextWent)
{
    bool ran = false;
    auto* context = new QObject;
    after(
        60000, [&] { ran = true; }, context);
    // A count of exactly 1 needs no other delay to be pending on the real clock at this point.
    EXPECT_EQ(DelayClock::pending(), 1);
    delete context;
    // Nothing of it is left to wait for: not its minute, not its task.
    EXPECT_EQ(DelayClock::pending(), 0);
    ASSERT_TRUE(testsupport::drainMainQueue());
    EXPECT_FALSE(ran);
}

TEST_F(DispatchTest, OnTheManualClockDelaysRunInTheirOrderOnlyWhenItsTimeHasCome)
{
    // From here time moves only through advance(), so the order below does not depend on the
    // machine's speed.
    DelayClock::setManual(true);
    QStringList ran;
    auto* context = new QObject;
    after(20, [&] { ran << "b"; });
    after(10, [&] {
        ran << "a";
        after(10, [&] { ran << "a+10"; }); // due with b, started after it
    });
    after(
        15, [&] { ran << "gone"; }, context);
    after(20, [&] { ran << "c"; });
    delete context;
    EXPECT_EQ(DelayClock::pending(), 0); // nothing on the real clock

    DelayClock::advance(9);
    EXPECT_TRUE(ran.isEmpty());
    DelayClock::advance(1);
    EXPECT_EQ(ran, QStringList{"a"});
    // Time goes from 10 to 20, where three delays are due together. They run in the order they
    // were started: b, c, then a+10, which was started only when a ran at 10.
    DelayClock::advance(10);
    EXPECT_EQ(ran, (QStringList{"a", "b", "c", "a+10"}));

    // Back on the real clock, a delay is counted until it ran.
    DelayClock::setManual(false);
    bool real = false;
    after(5, [&] { real = true; });
    EXPECT_EQ(DelayClock::pending(), 1);
    ASSERT_TRUE(testsupport::waitForDelays());
    EXPECT_TRUE(real);
}

TEST_F(DispatchTest, TimersRepeatFireOnceAndStop)
{
    std::atomic<int> ticks{0};
    Timer repeating([&] { ++ticks; });
    repeating.start(5);
    EXPECT_TRUE(repeating.isActive());
    ASSERT_TRUE(waitUntil([&] { return ticks >= 3; }));
    repeating.stop();
    EXPECT_FALSE(repeating.isActive());
    // Timer and test share the main thread, so no tick can slip in between the stop and this read.
    const int stoppedAt = ticks;
    testsupport::spinFor(40);
    EXPECT_EQ(ticks, stoppedAt);

    int once = 0;
    Timer single([&] { ++once; });
    single.setSingleShot(true);
    single.start(5);
    ASSERT_TRUE(waitUntil([&] { return once == 1; }));
    // Eight intervals' worth of time, in which a timer that wrongly repeated would tick again.
    testsupport::spinFor(40);
    EXPECT_EQ(once, 1);
    EXPECT_FALSE(single.isActive());
}

// fire() moves time on for a test: an hour-long timer runs its handler now.
TEST_F(DispatchTest, FiringATimerRunsItsHandlerNow)
{
    int ticks = 0;
    Timer repeating([&] { ++ticks; });
    repeating.fire();
    EXPECT_EQ(ticks, 0) << "a stopped timer does not fire";
    repeating.start(3600 * 1000);
    // Each call runs the handler before it returns, so the count can be checked without turning
    // the event loop, and a repeating timer stays active.
    repeating.fire();
    repeating.fire();
    EXPECT_EQ(ticks, 2);
    EXPECT_TRUE(repeating.isActive());

    int once = 0;
    Timer single([&] { ++once; });
    single.setSingleShot(true);
    single.start(3600 * 1000);
    single.fire();
    // The first fire used up the single shot and stopped the timer, so this one does nothing.
    single.fire();
    EXPECT_EQ(once, 1);
    EXPECT_FALSE(single.isActive());
}

TEST_F(DispatchTest, TimerOnASerialQueueFiresOnThatQueue)
{
    // Declared before the timer so that it is destroyed after it; the handler also uses the queue.
    SerialQueue queue("test.timer");
    std::atomic<int> ticks{0};
    std::atomic<int> offQueue{0};
    {
        Timer timer(queue, [&] {
            if (!queue.isCurrent())
                ++offQueue;
            ++ticks;
        });
        timer.setInterval(5);
        timer.start(); // from the main thread
        ASSERT_TRUE(waitUntil([&] { return ticks >= 3; }));
        timer.stop();
        queue.sync([] {}); // the stop has reached the queue
        const int stoppedAt = ticks;
        // Holds the queue for six intervals. A tick that came due meanwhile would be waiting
        // behind this task, and the empty sync after it lets such a tick run before the count is
        // compared.
        queue.sync([] { QThread::msleep(30); });
        queue.sync([] {});
        EXPECT_EQ(ticks, stoppedAt);

        queue.sync([&] { timer.start(5); }); // from the queue itself
        ASSERT_TRUE(waitUntil([&] { return ticks >= stoppedAt + 2; }));
    } // destroyed while running
    queue.sync([] { QThread::msleep(30); });
    // Read only after the queue has been through a sync, so a tick under way when the timer was
    // destroyed is already counted.
    const int afterDestruction = ticks;
    queue.sync([] { QThread::msleep(30); });
    EXPECT_EQ(ticks, afterDestruction);
    EXPECT_EQ(offQueue, 0);
}

TEST_F(DispatchTest, GlobalQueueRunsOffTheMainThread)
{
    std::atomic<int> offMain{0};
    for (int i = 0; i < 10; ++i)
        globalQueue().async([&] {
            if (!isMainThread())
                ++offMain;
        });
    // Only tasks off the main thread are counted, so reaching 10 shows that none of the ten ran on
    // it; a single stray would let the wait run out.
    EXPECT_TRUE(waitUntil([&] { return offMain == 10; }));
}
