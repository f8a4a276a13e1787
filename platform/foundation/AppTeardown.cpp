#include "platform/foundation/AppTeardown.h"

#include <QCoreApplication>
#include <QPointer>
#include <QThread>
#include <QThreadPool>

#include <algorithm>
#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include <unistd.h>

namespace plat {

namespace {

struct Hook {
    QPointer<QObject> owner;
    std::function<void()> run;
};

struct Worker {
    QThreadPool* pool;
    pid_t id; // the system's thread id
};

struct Hooks {
    std::mutex mutex;
    std::vector<Hook> hooks;
    std::vector<QPointer<QThreadPool>> pools;
    QCoreApplication* hookedApp = nullptr;
    std::vector<Worker> workers;                   // noted by the pools' threads, the gone ones pruned
    std::unordered_set<QThread*> watchedThreads;   // whose starts are noted
    std::unordered_map<QThread*, pid_t> threadIds; // of their latest start
};

// A task still queued when the application goes may wait on the main
// thread, which no longer runs its loop: the wait for each pool is bounded.
constexpr int kPoolDrainMs = 5000;
// A thread's loop ends at its next turn; a turn of the network's is short.
constexpr int kThreadQuitMs = 2000;
// A thread Qt counts as finished destroys its thread-local objects and is
// let go by the system soon after: the wait for that is bounded all the same.
constexpr std::chrono::milliseconds kThreadGoneWait{2000};

Hooks& hooks()
{
    static Hooks* all = new Hooks;
    return *all;
}

bool threadGone(pid_t id)
{
    return ::access(("/proc/self/task/" + std::to_string(id)).c_str(), F_OK) != 0;
}

// Waits until the system has let go of every one of the threads, or the
// bound passed.
void waitUntilGone(const std::vector<pid_t>& ids)
{
    const auto until = std::chrono::steady_clock::now() + kThreadGoneWait;
    while (!std::all_of(ids.cbegin(), ids.cend(), threadGone) && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

std::vector<pid_t> workersOf(QThreadPool* pool)
{
    Hooks& all = hooks();
    std::lock_guard lock(all.mutex);
    std::vector<pid_t> ids;
    for (const Worker& worker : all.workers)
        if (worker.pool == pool)
            ids.push_back(worker.id);
    return ids;
}

// Qt's own pool, when the platform's tasks ran on it: Qt joins it only
// after this teardown, and as loosely as any.
QThreadPool* globalPoolUsed(const std::vector<QPointer<QThreadPool>>& joined)
{
    Hooks& all = hooks();
    std::vector<QThreadPool*> others;
    {
        std::lock_guard lock(all.mutex);
        for (const Worker& worker : all.workers)
            if (std::find(joined.cbegin(), joined.cend(), worker.pool) == joined.cend())
                others.push_back(worker.pool);
    }
    if (others.empty())
        return nullptr;
    QThreadPool* global = QThreadPool::globalInstance();
    return std::find(others.cbegin(), others.cend(), global) != others.cend() ? global : nullptr;
}

void runHooks()
{
    std::vector<Hook> due;
    std::vector<QPointer<QThreadPool>> pools;
    {
        Hooks& all = hooks();
        std::lock_guard lock(all.mutex);
        due.swap(all.hooks);
        pools = all.pools; // they live on, and end again with the next application
        all.hookedApp = nullptr;
    }
    for (const Hook& hook : due)
        if (hook.owner)
            hook.run();
    if (QThreadPool* global = globalPoolUsed(pools))
        pools.push_back(global);
    for (const QPointer<QThreadPool>& pool : pools)
        if (pool && pool->waitForDone(kPoolDrainMs))
            waitUntilGone(workersOf(pool));
}

// Under the lock: the hooks run when this application object goes.
void hookApplication(Hooks& all)
{
    if (QCoreApplication* app = QCoreApplication::instance(); app && all.hookedApp != app) {
        all.hookedApp = app;
        qAddPostRoutine(runHooks);
    }
}

} // namespace

void atApplicationTeardown(QObject* owner, std::function<void()> hook)
{
    Hooks& all = hooks();
    std::lock_guard lock(all.mutex);
    all.hooks.push_back(Hook{owner, std::move(hook)});
    hookApplication(all);
}

void joinAtApplicationTeardown(QThreadPool* pool)
{
    Hooks& all = hooks();
    std::lock_guard lock(all.mutex);
    all.pools.push_back(pool);
    hookApplication(all);
}

void joinAtApplicationTeardown(QThread* thread)
{
    Hooks& all = hooks();
    std::lock_guard lock(all.mutex);
    if (all.watchedThreads.insert(thread).second) {
        // On the thread itself, as it starts.
        QObject::connect(thread, &QThread::started, [thread] {
            Hooks& shared = hooks();
            std::lock_guard started(shared.mutex);
            shared.threadIds[thread] = ::gettid();
        });
    }
    all.hooks.push_back(Hook{thread, [thread] {
                                 thread->quit();
                                 if (!thread->wait(kThreadQuitMs))
                                     return;
                                 pid_t id = 0;
                                 {
                                     Hooks& shared = hooks();
                                     std::lock_guard lock(shared.mutex);
                                     id = shared.threadIds[thread];
                                 }
                                 if (id > 0)
                                     waitUntilGone({id});
                             }});
    hookApplication(all);
}

void noteWorkerOf(QThreadPool* pool)
{
    thread_local QThreadPool* noted = nullptr;
    if (noted == pool)
        return;
    noted = pool;
    Hooks& all = hooks();
    std::lock_guard lock(all.mutex);
    // Pools end idle threads and start new ones: the list keeps the living.
    std::erase_if(all.workers, [](const Worker& worker) { return threadGone(worker.id); });
    all.workers.push_back(Worker{pool, ::gettid()});
}

} // namespace plat
