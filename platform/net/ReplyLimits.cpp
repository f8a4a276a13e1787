#include "platform/net/ReplyLimits.h"

#include <atomic>

namespace plat {

namespace {

std::atomic<int> requestDeadline{ReplyLimits::DefaultDeadlineMs};
std::atomic<qint64> inMemoryBudget{ReplyLimits::InMemoryBudgetBytes};

} // namespace

int ReplyLimits::requestDeadlineMs()
{
    return requestDeadline;
}

void ReplyLimits::setRequestDeadlineMs(int ms)
{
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

} // namespace plat
