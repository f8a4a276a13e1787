#include "platform/dispatch/Dispatch.h"

#include "platform/foundation/FoundationLog.h"

#include <QCoreApplication>
#include <QPointer>
#include <QThread>
#include <QThreadPool>
#include <QTimer>

#include <exception>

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
    QThreadPool::globalInstance()->start([task = std::move(task)] { runGuarded(task, "global queue"); });
}

const GlobalQueue& globalQueue()
{
    static const GlobalQueue queue;
    return queue;
}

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
        QTimer::singleShot(qMax(0, ms), receiver, [task = std::move(task)] { runGuarded(task, "after"); });
    };
    if (isMainThread())
        arm();
    else
        mainQueue().async(std::move(arm));
}

} // namespace plat
