/*
 * Passes the first cancel() of an undelivered request on to the hook set by the client.
 */
#include "platform/net/HttpTask.h"

namespace plat {

HttpTask::HttpTask(const QUrl& url) : url_(url) {}

void HttpTask::cancel()
{
    if (cancelled_.exchange(true) || finished_)
        return;
    std::function<void()> hook;
    {
        // Copied under the lock but called outside it, so the hook never runs with hookMutex_
        // held.
        std::lock_guard lock(hookMutex_);
        hook = abortHook_;
    }
    if (hook)
        hook();
}

void HttpTask::setAbortHook(std::function<void()> hook)
{
    std::lock_guard lock(hookMutex_);
    abortHook_ = std::move(hook);
}

} // namespace plat
