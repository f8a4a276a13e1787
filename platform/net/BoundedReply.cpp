/*
 * Keeps the process-wide request deadline in one atomic, so threads can read and change it without
 * a lock.
 */
#include "platform/net/BoundedReply.h"

#include <atomic>

namespace plat {

namespace {

std::atomic<int> requestDeadline{ReplyLimits::DefaultDeadlineMs};

} // namespace

int ReplyLimits::requestDeadlineMs()
{
    return requestDeadline;
}

void ReplyLimits::setRequestDeadlineMs(int ms)
{
    requestDeadline = ms > 0 ? ms : DefaultDeadlineMs;
}

} // namespace plat
