#include "platform/dispatch/SerialQueue.h"

#include "platform/foundation/FoundationLog.h"

#include <QCoreApplication>
#include <QObject>
#include <QThread>

#include <atomic>
#include <mutex>
#include <set>

namespace plat {

namespace {

// Process-wide queues are usually never destroyed. If their threads still
// ran while the process tears down its globals, a task could touch freed
// memory; so when the application object goes away, every queue still alive
// stops taking tasks, finishes what it holds and ends its thread.
struct LiveQueues {
    std::mutex mutex;
    std::set<SerialQueue*> queues;
    QCoreApplication* hookedApp = nullptr;
};

LiveQueues& liveQueues()
{
    static LiveQueues* live = new LiveQueues;
    return *live;
}

constexpr unsigned long kExitDrainMs = 2000;

void stopLiveQueuesAtExit()
{
    // Held throughout so no queue can be destroyed while it is being stopped.
    LiveQueues& live = liveQueues();
    std::lock_guard lock(live.mutex);
    live.hookedApp = nullptr;
    for (SerialQueue* queue : live.queues)
        queue->stopForExit(kExitDrainMs);
}

} // namespace

SerialQueue::SerialQueue(const QString& label) : label_(label), closed_(std::make_shared<std::atomic<bool>>(false))
{
    thread_ = new QThread;
    thread_->setObjectName(label);
    worker_ = new QObject;
    worker_->moveToThread(thread_);
    thread_->start();

    LiveQueues& live = liveQueues();
    std::lock_guard lock(live.mutex);
    live.queues.insert(this);
    if (QCoreApplication* app = QCoreApplication::instance(); app && live.hookedApp != app) {
        live.hookedApp = app;
        qAddPostRoutine(stopLiveQueuesAtExit);
    }
}

void SerialQueue::stopForExit(unsigned long drainMs)
{
    closed_->store(true);
    QThread* thread = thread_;
    QMetaObject::invokeMethod(
        worker_, [thread] { thread->quit(); }, Qt::QueuedConnection);
    // Bounded: a task blocked on the (now stopped) main loop must not hang the exit.
    if (!thread->wait(drainMs))
        qCWarning(lcPlatform) << "serial queue" << label_ << "still busy at exit";
}

SerialQueue::~SerialQueue()
{
    {
        LiveQueues& live = liveQueues();
        std::lock_guard lock(live.mutex);
        live.queues.erase(this);
    }
    // Everything queued before this point runs (the queue is FIFO and the
    // thread's loop ends only after the quit task); later tasks are dropped.
    QThread* thread = thread_;
    closed_->store(true);
    if (isCurrent()) {
        // Destroyed by one of its own tasks: the thread cannot join itself,
        // so it ends after this task and cleans up after itself.
        qCWarning(lcPlatform) << "serial queue" << label_ << "destroyed from its own thread";
        QObject* worker = worker_;
        QObject::connect(thread, &QThread::finished, thread, [thread, worker] {
            delete worker;
            thread->deleteLater();
        });
        thread->quit();
        return;
    }
    QMetaObject::invokeMethod(
        worker_, [thread] { thread->quit(); }, Qt::QueuedConnection);
    thread->wait();
    delete worker_;
    delete thread;
}

void SerialQueue::async(Task task)
{
    if (!task || closed_->load())
        return;
    QMetaObject::invokeMethod(
        worker_, [task = std::move(task)] { runGuarded(task, "serial queue"); }, Qt::QueuedConnection);
}

void SerialQueue::sync(Task task)
{
    if (!task)
        return;
    if (isCurrent()) {
        runGuarded(task, "serial queue");
        return;
    }
    if (closed_->load())
        return;
    QMetaObject::invokeMethod(
        worker_, [&task] { runGuarded(task, "serial queue"); }, Qt::BlockingQueuedConnection);
}

bool SerialQueue::isCurrent() const
{
    return QThread::currentThread() == thread_;
}

QObject* SerialQueue::context() const
{
    return worker_;
}

} // namespace plat
