#include "platform/dispatch/Timer.h"

#include "platform/dispatch/SerialQueue.h"

#include <QMutex>
#include <QThread>
#include <QTimer>

namespace plat {

// What the firing side and the owning side share: the handler (replaceable
// from any thread), whether the timer should be running (so stop() and
// destruction silence a firing already queued), and the cancelled flag.
struct Timer::Shared {
    QMutex mutex;
    Task handler;
    std::atomic<bool> running{false};
    std::atomic<bool> cancelled{false};
};

Timer::Timer(Task handler) : shared_(std::make_shared<Shared>())
{
    shared_->handler = std::move(handler);
    auto* timer = new QTimer;
    auto shared = shared_;
    QObject::connect(timer, &QTimer::timeout, timer, [shared, timer] {
        if (shared->cancelled || !shared->running)
            return;
        if (timer->isSingleShot())
            shared->running = false;
        Task handler;
        {
            QMutexLocker lock(&shared->mutex);
            handler = shared->handler;
        }
        runGuarded(handler, "timer");
    });
    timer_ = timer;
}

Timer::Timer(SerialQueue& queue, Task handler) : Timer(std::move(handler))
{
    // Made here, then handed to the queue's thread; as a child of the queue's
    // context it goes with the queue at the latest.
    QTimer* timer = timer_.data();
    timer->moveToThread(queue.context()->thread());
    QObject* parent = queue.context();
    QMetaObject::invokeMethod(
        parent, [timer, parent] { timer->setParent(parent); }, Qt::QueuedConnection);
}

Timer::~Timer()
{
    shared_->cancelled = true;
    shared_->running = false;
    QTimer* timer = timer_.data();
    if (!timer)
        return;
    if (timer->thread() == QThread::currentThread())
        delete timer;
    else
        timer->deleteLater(); // stopped and freed on its own thread
}

void Timer::setHandler(Task handler)
{
    QMutexLocker lock(&shared_->mutex);
    shared_->handler = std::move(handler);
}

void Timer::setInterval(int ms)
{
    interval_ = qMax(0, ms);
    const int value = interval_;
    onOwnerThread([value](QTimer* t) { t->setInterval(value); });
}

void Timer::setSingleShot(bool singleShot)
{
    singleShot_ = singleShot;
    onOwnerThread([singleShot](QTimer* t) { t->setSingleShot(singleShot); });
}

void Timer::start()
{
    shared_->running = true;
    const int value = interval_;
    const bool single = singleShot_;
    onOwnerThread([value, single, shared = shared_](QTimer* t) {
        if (!shared->running)
            return; // stopped again before this reached the timer
        t->setSingleShot(single);
        t->start(value);
    });
}

void Timer::start(int ms)
{
    interval_ = qMax(0, ms);
    start();
}

void Timer::stop()
{
    shared_->running = false;
    onOwnerThread([shared = shared_](QTimer* t) {
        if (!shared->running)
            t->stop();
    });
}

bool Timer::isActive() const
{
    return shared_->running;
}

void Timer::fire()
{
    if (!shared_->running || shared_->cancelled)
        return;
    if (singleShot_)
        stop();
    Task handler;
    {
        QMutexLocker lock(&shared_->mutex);
        handler = shared_->handler;
    }
    runGuarded(handler, "timer");
}

void Timer::onOwnerThread(std::function<void(QTimer*)> action)
{
    QTimer* timer = timer_.data();
    if (!timer)
        return;
    if (timer->thread() == QThread::currentThread()) {
        action(timer);
        return;
    }
    QPointer<QTimer> guard(timer);
    QMetaObject::invokeMethod(
        timer,
        [guard, action = std::move(action)] {
            if (guard)
                action(guard.data());
        },
        Qt::QueuedConnection);
}

} // namespace plat
