#pragma once

#include "platform/dispatch/Dispatch.h"

#include <QString>

#include <memory>

class QObject;
class QThread;

namespace plat {

class SerialQueueWorker;

// A queue with a thread of its own: tasks run one at a time, in the order
// they were queued. Destroying the queue runs the tasks already queued,
// drops any queued after that, and joins the thread.
class SerialQueue {
public:
    explicit SerialQueue(const QString& label);
    ~SerialQueue();

    SerialQueue(const SerialQueue&) = delete;
    SerialQueue& operator=(const SerialQueue&) = delete;

    // The process-wide queue of `label`, made on first use and never
    // destroyed: whatever names the label shares its queue.
    static SerialQueue& named(const QString& label);

    void async(Task task);
    // Runs `task` on the queue and waits for it; inline when called from the
    // queue itself, so a task may sync onto its own queue without deadlock.
    void sync(Task task);
    // True while the calling code runs on this queue's thread.
    bool isCurrent() const;

    QString label() const { return label_; }
    // True once the queue stopped taking tasks (it is going away, or the
    // application has ended): a task queued now would be dropped.
    bool isStopped() const;
    // The object living on the queue's thread (timers and other objects of
    // the queue attach to it).
    QObject* context() const;

    // Stops taking tasks, runs those already queued and ends the thread,
    // waiting at most `drainMs`. Called for every live queue when the
    // application object is destroyed.
    void stopForExit(unsigned long drainMs);

private:
    QString label_;
    QThread* thread_ = nullptr;
    SerialQueueWorker* worker_ = nullptr;
};

} // namespace plat
