#include "platform/foundation/AppTeardown.h"

#include <QCoreApplication>
#include <QPointer>
#include <QThreadPool>

#include <mutex>
#include <vector>

namespace plat {

namespace {

struct Hook {
    QPointer<QObject> owner;
    std::function<void()> run;
};

struct Hooks {
    std::mutex mutex;
    std::vector<Hook> hooks;
    std::vector<QPointer<QThreadPool>> pools;
    QCoreApplication* hookedApp = nullptr;
};

// A task still queued when the application goes may wait on the main
// thread, which no longer runs its loop: the wait for each pool is bounded.
constexpr int kPoolDrainMs = 5000;

Hooks& hooks()
{
    static Hooks* all = new Hooks;
    return *all;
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
    for (const QPointer<QThreadPool>& pool : pools)
        if (pool)
            pool->waitForDone(kPoolDrainMs);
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

} // namespace plat
