#pragma once

#include <QUrl>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>

namespace plat {

namespace detail {
struct HttpDelivery;
}

// The handle of one request, returned by every HttpClient call. It may be
// kept and used on any thread.
//
// cancel(): a request cancelled before its result was delivered ends with
// the failure block and the error HttpError::Cancelled (-999); one whose
// result was already delivered is left as it is. Either way each request
// calls exactly one of its blocks, once.
class HttpTask {
public:
    explicit HttpTask(const QUrl& url);
    HttpTask(const HttpTask&) = delete;
    HttpTask& operator=(const HttpTask&) = delete;

    QUrl url() const { return url_; }
    void cancel();
    bool isCancelled() const { return cancelled_; }
    // True once its block has been called.
    bool isFinished() const { return finished_; }

private:
    friend class HttpClient;
    friend struct detail::HttpDelivery;
    // Set by the client: asks its thread to stop the transfer.
    void setAbortHook(std::function<void()> hook);
    // Claims the one delivery; false when it was already made.
    bool claimDelivery() { return !finished_.exchange(true); }

    const QUrl url_;
    std::atomic<bool> cancelled_{false};
    std::atomic<bool> finished_{false};
    std::mutex hookMutex_;
    std::function<void()> abortHook_;
};

using HttpTaskPtr = std::shared_ptr<HttpTask>;

} // namespace plat
