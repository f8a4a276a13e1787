/*
 * Keeps the coming wait ready: next() hands it out and stores its successor.
 */
#include "platform/net/RetryWaits.h"

#include <algorithm>

namespace plat {

RetryWaits::RetryWaits(int shortest, int longest, bool firstAtOnce)
    : shortest_(shortest)
    , longest_(std::max(shortest, longest))
    , firstAtOnce_(firstAtOnce)
    , next_(firstAtOnce ? 0 : shortest)
{
}

int RetryWaits::next()
{
    const int wait = next_;
    // With 500 and 30000: 500, 1000, up to 16000, then 30000. The max lifts a first wait of 0,
    // which doubling leaves at 0.
    next_ = std::min(std::max(shortest_, next_ * 2), longest_);
    return wait;
}

void RetryWaits::reset()
{
    next_ = firstAtOnce_ ? 0 : shortest_;
}

} // namespace plat
