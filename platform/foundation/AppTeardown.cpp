#include "platform/foundation/AppTeardown.h"

#include <QCoreApplication>
#include <QPointer>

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
    QCoreApplication* hookedApp = nullptr;
};

Hooks& hooks()
{
    static Hooks* all = new Hooks;
    return *all;
}

void runHooks()
{
    std::vector<Hook> due;
    {
        Hooks& all = hooks();
        std::lock_guard lock(all.mutex);
        due.swap(all.hooks);
        all.hookedApp = nullptr;
    }
    for (const Hook& hook : due)
        if (hook.owner)
            hook.run();
}

} // namespace

void atApplicationTeardown(QObject* owner, std::function<void()> hook)
{
    Hooks& all = hooks();
    std::lock_guard lock(all.mutex);
    all.hooks.push_back(Hook{owner, std::move(hook)});
    if (QCoreApplication* app = QCoreApplication::instance(); app && all.hookedApp != app) {
        all.hookedApp = app;
        qAddPostRoutine(runHooks);
    }
}

} // namespace plat
