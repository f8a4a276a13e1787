#include "platform/dispatch/HandOver.h"

#include "platform/foundation/AppTeardown.h"

#include <QObject>
#include <QRunnable>
#include <QThreadPool>

#include <memory>

#if defined(__SANITIZE_THREAD__)
#define VZ_TELL_THREAD_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define VZ_TELL_THREAD_SANITIZER 1
#endif
#endif

#ifdef VZ_TELL_THREAD_SANITIZER
#include <sanitizer/tsan_interface.h>
#endif

namespace plat {

namespace {

// Everything the calling thread did so far happens before what the thread
// that takes `work` over does after taking it.
void handOver([[maybe_unused]] const void* work)
{
#ifdef VZ_TELL_THREAD_SANITIZER
    __tsan_release(const_cast<void*>(work));
#endif
}

void takeOver([[maybe_unused]] const void* work)
{
#ifdef VZ_TELL_THREAD_SANITIZER
    __tsan_acquire(const_cast<void*>(work));
#endif
}

class PoolTask : public QRunnable {
public:
    PoolTask(QThreadPool& pool, std::function<void()> task) : pool_(pool), task_(std::move(task))
    {
        setAutoDelete(true);
    }

    void run() override
    {
        takeOver(this);
        noteWorkerOf(&pool_); // so the teardown knows which threads to see gone
        task_();
    }

private:
    QThreadPool& pool_;
    std::function<void()> task_;
};

} // namespace

void startOnPool(QThreadPool& pool, std::function<void()> task)
{
    auto* runnable = new PoolTask(pool, std::move(task));
    handOver(runnable); // made whole
    pool.start(runnable);
}

void postTo(QObject* receiver, std::function<void()> call)
{
    auto work = std::make_shared<std::function<void()>>(std::move(call));
    handOver(work.get());
    QMetaObject::invokeMethod(
        receiver,
        [work] {
            takeOver(work.get());
            (*work)();
        },
        Qt::QueuedConnection);
}

} // namespace plat
