#pragma once

#include "platform/dispatch/Dispatch.h"

#include <QObject>

#include <atomic>
#include <deque>
#include <mutex>

namespace plat {

// The object on a serial queue's thread that runs its tasks, one per wake-up.
// A task is handed over in a list under a lock of this object, not inside
// Qt's event: the event that wakes the thread carries nothing, so the thread
// reads only what the lock (or the thread's start) handed to it. (Qt's own
// locks are invisible to the thread sanitizer; a task read from the event
// looked unsynchronised to it.)
class SerialQueueWorker : public QObject {
    Q_OBJECT
public:
    // Queues `task` and wakes the thread for it; false, and the task
    // dropped, once the queue is closed.
    bool add(Task task);
    // Takes no more tasks and ends the thread after those already queued.
    void close();
    bool isClosed() const { return closed_.load(); }

    Q_INVOKABLE void runNext();
    Q_INVOKABLE void finish();

private:
    std::mutex mutex_; // the list and the order of the wake-ups
    std::deque<Task> tasks_;
    std::atomic<bool> closed_{false};
};

} // namespace plat
