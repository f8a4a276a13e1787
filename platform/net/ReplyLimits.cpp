/*
 * Three process-wide settings, each in its own atomic, so threads can read and change them without
 * a lock; a change shows at the next read.
 */
#include "platform/net/ReplyLimits.h"

#include <atomic>

namespace plat {

namespace {

std::atomic<int> requestDeadline{ReplyLimits::DefaultDeadlineMs};
std::atomic<qint64> inMemoryBudget{ReplyLimits::InMemoryBudgetBytes};
std::atomic<int> stalledReply{ReplyLimits::DefaultStalledReplyMs};

} // namespace

int ReplyLimits::requestDeadlineMs()
{
    return requestDeadline;
}

void ReplyLimits::setRequestDeadlineMs(int ms)
{
    // Keeps the stored value above zero: 200 is stored as 200, -5 as 90000.
    requestDeadline = ms > 0 ? ms : DefaultDeadlineMs;
}

qint64 ReplyLimits::inMemoryBudgetBytes()
{
    return inMemoryBudget;
}

void ReplyLimits::setInMemoryBudgetBytes(qint64 bytes)
{
    inMemoryBudget = bytes > 0 ? bytes : InMemoryBudgetBytes;
}

int ReplyLimits::stalledReplyMs()
{
    return stalledReply;
}

void ReplyLimits::setStalledReplyMs(int ms)
{
    stalledReply = ms > 0 ? ms : DefaultStalledReplyMs;
}

} // namespace plat
