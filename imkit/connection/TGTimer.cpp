#include "imkit/connection/TGTimer.h"

#include "platform/dispatch/SerialQueue.h"
#include "platform/dispatch/Timer.h"
#include "platform/foundation/DateFormatter.h"

#include <atomic>
#include <cfloat>
#include <cmath>

namespace {

std::atomic<double>& scaleValue()
{
    static std::atomic<double> scale{1.0};
    return scale;
}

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
    return static_cast<int>(std::lround(seconds * 1000.0 / scaleValue().load()));
}

double TGTimer::seconds(qint64 wallMilliseconds)
{
    return static_cast<double>(wallMilliseconds) * scaleValue().load() / 1000.0;
}

void TGTimer::setClockScale(double scale)
{
    scaleValue().store(scale > 0 ? scale : 1.0);
}

double TGTimer::clockScale()
{
    return scaleValue().load();
}

void TGTimer::start()
{
    timeoutDate_ = nowSeconds() + timeout_;
    timer_ = std::make_unique<plat::Timer>(queue_, [this] {
        if (!repeat_)
            invalidate();
        // A repeating timer started before the clock scale changed takes
        // the new scale from its next firing on.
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
    if (completion_)
        completion_();
    invalidate();
}

double TGTimer::remainingTime() const
{
    if (timeoutDate_ < FLT_EPSILON)
        return DBL_MAX;
    return timeoutDate_ - nowSeconds();
}
