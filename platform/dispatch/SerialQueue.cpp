#include "platform/dispatch/SerialQueue.h"

#include "platform/foundation/FoundationLog.h"

#include <QCoreApplication>
#include <QObject>
#include <QThread>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <set>

namespace plat {

// The object on a serial queue's thread that runs its tasks, one per wake-up.
// A task is handed over in a list under a lock of this object, not inside
// Qt's event: the event that wakes the thread carries nothing, so the thread
// reads only what the lock (or the thread's start) handed to it. (Qt's own
// locks are invisible to the thread sanitizer; a task read from the event
// looked unsynchronised to it.)
class SerialQueueWorker : public QObject {
public:
    // Queues `task` and wakes the thread for it; false, and the task
    // dropped, once the queue is closed.
    bool add(Task task);
    // Takes no more tasks and ends the thread after those already queued.
    void close();
    bool isClosed() const { return closed_.load(); }

    void runNext();
    void finish();

private:
    std::mutex mutex_; // the list and the order of the wake-ups
    std::deque<Task> tasks_;
    std::atomic<bool> closed_{false};
};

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

bool SerialQueueWorker::add(Task task)
{
    std::lock_guard lock(mutex_);
    if (closed_.load())
        return false;
    tasks_.push_back(std::move(task));
    // Woken under the lock: the wake-ups keep the order of the tasks, and
    // the end of the thread comes after every task taken before it.
    QMetaObject::invokeMethod(
        this, [this] { runNext(); }, Qt::QueuedConnection);
    return true;
}

void SerialQueueWorker::close()
{
    std::lock_guard lock(mutex_);
    if (closed_.exchange(true))
        return;
    QMetaObject::invokeMethod(
        this, [this] { finish(); }, Qt::QueuedConnection);
}

void SerialQueueWorker::runNext()
{
    Task task;
    {
        std::lock_guard lock(mutex_);
        if (tasks_.empty())
            return;
        task = std::move(tasks_.front());
        tasks_.pop_front();
    }
    runGuarded(task, "serial queue");
}

void SerialQueueWorker::finish()
{
    QThread::currentThread()->quit();
}

SerialQueue& SerialQueue::named(const QString& label)
{
    static std::mutex* const mutex = new std::mutex;
    static auto* const queues = new std::map<QString, SerialQueue*>;
    std::lock_guard lock(*mutex);
    SerialQueue*& queue = (*queues)[label];
    if (!queue)
        queue = new SerialQueue(label);
    return *queue;
}

SerialQueue::SerialQueue(const QString& label) : label_(label)
{
    thread_ = new QThread;
    thread_->setObjectName(label);
    worker_ = new SerialQueueWorker;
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
    worker_->close();
    // Bounded: a task blocked on the (now stopped) main loop must not hang the exit.
    if (!thread_->wait(drainMs))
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
    worker_->close();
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
    thread->wait();
    delete worker_;
    delete thread;
}

void SerialQueue::async(Task task)
{
    if (task)
        worker_->add(std::move(task));
}

void SerialQueue::sync(Task task)
{
    if (!task)
        return;
    if (isCurrent()) {
        runGuarded(task, "serial queue");
        return;
    }
    // The caller waits on a lock of its own, not on Qt's: the task's end
    // (or its drop, when the queue ended first) is told when the queue lets
    // go of it.
    struct Done {
        std::mutex mutex;
        std::condition_variable changed;
        bool done = false;
    };
    auto done = std::make_shared<Done>();
    std::shared_ptr<void> told(nullptr, [done](void*) {
        {
            std::lock_guard lock(done->mutex);
            done->done = true;
        }
        done->changed.notify_all();
    });
    if (!worker_->add([&task, told = std::move(told)] { runGuarded(task, "serial queue"); }))
        return;
    std::unique_lock lock(done->mutex);
    done->changed.wait(lock, [&] { return done->done; });
}

bool SerialQueue::isCurrent() const
{
    return QThread::currentThread() == thread_;
}

QObject* SerialQueue::context() const
{
    return worker_;
}

bool SerialQueue::isStopped() const
{
    return worker_->isClosed();
}

} // namespace plat
