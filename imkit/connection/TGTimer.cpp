/*
 * Runs a completion on a serial queue after a delay in kit seconds, converted to wall-clock
 * milliseconds when the platform timer is armed. start() creates that platform timer, and its mere
 * existence is what isScheduled() reports. invalidate() takes it away again and serves the
 * destructor, resetTimeout() and a one-shot's own firing alike.
 */
#include "imkit/connection/TGTimer.h"

#include "platform/dispatch/DelayClock.h"
#include "platform/dispatch/SerialQueue.h"
#include "platform/dispatch/Timer.h"
#include "platform/foundation/DateFormatter.h"

#include <cfloat>
#include <cmath>

namespace {

double nowSeconds()
{
    return plat::now().toMSecsSinceEpoch() / 1000.0;
}

} // namespace

TGTimer::TGTimer(double timeout, bool repeat, plat::Task completion, plat::SerialQueue& queue)
    : timeout_(timeout)
    , repeat_(repeat)
    , completion_(std::move(completion))
    , queue_(queue)
{
}

TGTimer::~TGTimer()
{
    invalidate();
}

int TGTimer::milliseconds(double seconds)
{
    return plat::DelayClock::wallMs(seconds * 1000.0);
}

double TGTimer::seconds(qint64 wallMilliseconds)
{
    return plat::DelayClock::clockMs(wallMilliseconds) / 1000.0;
}

void TGTimer::start()
{
    timeoutDate_ = nowSeconds() + timeout_;
    timer_ = std::make_unique<plat::Timer>(queue_, [this] {
        // A one-shot is unscheduled before its completion runs, so the completion may call start()
        // again without the new timer being dropped afterwards.
        if (!repeat_)
            invalidate();
        // A repeating timer started before the clock's pace changed takes
        // the new pace from its next firing on.
        else if (timer_ && timer_->interval() != milliseconds(timeout_))
            timer_->setInterval(milliseconds(timeout_));
        if (completion_)
            completion_();
    });
    timer_->setSingleShot(!repeat_);
    timer_->start(milliseconds(timeout_));
}

void TGTimer::invalidate()
{
    timeoutDate_ = 0;
    if (timer_) {
        timer_->stop();
        // A one-shot timer invalidates itself from its own firing: the
        // platform timer is released once that firing has returned.
        if (queue_.isCurrent())
            queue_.async([timer = std::shared_ptr<plat::Timer>(std::move(timer_))] {});
        else
            timer_.reset();
    }
}

bool TGTimer::isScheduled() const
{
    return timer_ != nullptr;
}

void TGTimer::resetTimeout(double timeout)
{
    invalidate();
    timeout_ = timeout;
    start();
}

void TGTimer::fireAndInvalidate()
{
    // Here the completion runs first, so a start() made inside it is undone by the invalidate()
    // that follows.
    if (completion_)
        completion_();
    invalidate();
}

double TGTimer::remainingTime() const
{
    // invalidate() leaves 0 here, which stands for no deadline.
    if (timeoutDate_ < FLT_EPSILON)
        return DBL_MAX;
    return timeoutDate_ - nowSeconds();
}
