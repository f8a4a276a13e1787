#pragma once

#include "platform/dispatch/Dispatch.h"

#include <QPointer>

#include <atomic>
#include <memory>

class QTimer;

namespace plat {

class SerialQueue;

// A repeating or one-shot timer whose handler runs on one thread: the
// thread that made the timer, or a serial queue's thread. start, stop and
// setInterval may be called from any thread; from another thread they take
// effect shortly after (in order). After stop() or destruction returns, no
// new firing begins.
class Timer {
public:
    // On the calling thread (which must run a Qt event loop).
    explicit Timer(Task handler = {});
    // On `queue`'s thread; the queue must outlive the timer's use.
    Timer(SerialQueue& queue, Task handler = {});
    ~Timer();

    Timer(const Timer&) = delete;
    Timer& operator=(const Timer&) = delete;

    void setHandler(Task handler);
    void setInterval(int ms);
    int interval() const { return interval_.load(); }
    void setSingleShot(bool singleShot);
    bool isSingleShot() const { return singleShot_.load(); }

    void start();
    void start(int ms);
    void stop();
    bool isActive() const;
    // Runs the handler now, on the calling thread, as if the time had come:
    // a one-shot timer is then done, a repeating one keeps its schedule.
    // Nothing happens while the timer is stopped. Lets a test move time on.
    void fire();

private:
    struct Shared;
    void onOwnerThread(std::function<void(QTimer*)> action);

    std::shared_ptr<Shared> shared_;
    QPointer<QTimer> timer_;
    std::atomic<int> interval_{0};
    std::atomic<bool> singleShot_{false};
};

} // namespace plat
