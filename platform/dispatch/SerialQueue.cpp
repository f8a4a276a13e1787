#include "platform/dispatch/SerialQueue.h"

#include "platform/foundation/Log.h"

#include <QObject>
#include <QThread>

#include <atomic>

namespace plat {

SerialQueue::SerialQueue(const QString& label)
    : label_(label)
    , closed_(std::make_shared<std::atomic<bool>>(false))
{
    thread_ = new QThread;
    thread_->setObjectName(label);
    worker_ = new QObject;
    worker_->moveToThread(thread_);
    thread_->start();
}

SerialQueue::~SerialQueue()
{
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
    QMetaObject::invokeMethod(worker_, [thread] { thread->quit(); }, Qt::QueuedConnection);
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
    QMetaObject::invokeMethod(worker_, [&task] { runGuarded(task, "serial queue"); }, Qt::BlockingQueuedConnection);
}

bool SerialQueue::isCurrent() const { return QThread::currentThread() == thread_; }

QObject* SerialQueue::context() const { return worker_; }

} // namespace plat
