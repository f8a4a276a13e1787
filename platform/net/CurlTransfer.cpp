#include "platform/net/CurlTransfer.h"

#include "platform/dispatch/HandOver.h"
#include "platform/net/CurlExchange.h"

#include <QTimer>

namespace plat::detail {

CurlMulti::CurlMulti(QObject* parent, TransportUse use)
    : QObject(parent)
    // Goes on its own thread once the last transfer that uses it has gone.
    , engine_(new CurlEngine, [](CurlEngine* engine) { engine->deleteLater(); })
{
    engine_->moveToThread(CurlEngine::transportThread(use));
}

CurlMulti::~CurlMulti() = default;

void CurlMulti::clearCookies()
{
    QMetaObject::invokeMethod(
        engine_.get(), [engine = engine_] { engine->clearCookies(); }, Qt::QueuedConnection);
}

void CurlMulti::clearAllCookies()
{
    CurlEngine::clearAllCookies();
}

CurlTransfer::CurlTransfer(CurlMulti& multi, CurlRequest request, QObject* parent)
    : QObject(parent)
    , engine_(multi.engine_)
    , request_(std::move(request))
    , link_(std::make_shared<TransferLink>())
{
    link_->transfer = this;
}

CurlTransfer::~CurlTransfer()
{
    abort();
}

void CurlTransfer::start()
{
    if (std::exchange(started_, true))
        return;
    link_->wantsUpload = bool(onUpload);
    link_->wantsDownload = bool(onDownload);
    if (request_.bodyOutlivesAbort && onBody)
        link_->unlockedBody = std::make_shared<const std::function<bool(const char*, qsizetype)>>(onBody);
    QMetaObject::invokeMethod(
        engine_.get(),
        [engine = engine_, link = link_, request = std::move(request_)]() mutable {
            {
                std::lock_guard lock(link->mutex);
                if (!link->transfer)
                    return; // aborted before it began
            }
            auto* exchange = new CurlExchange(engine, std::move(request), link);
            link->exchange = exchange;
            exchange->start();
        },
        Qt::QueuedConnection);
}

void CurlTransfer::abort()
{
    // A body callback outside the lock starts no more.
    link_->aborted = true;
    {
        // Waits for a callback under way on the transport's thread: after
        // this none runs.
        std::lock_guard lock(link_->mutex);
        std::lock_guard pointer(link_->transferMutex);
        if (!link_->transfer)
            return;
        link_->transfer = nullptr;
    }
    onFinished = nullptr;
    if (started_)
        QMetaObject::invokeMethod(
            engine_.get(),
            [link = link_] {
                if (CurlExchange* exchange = std::exchange(link->exchange, nullptr))
                    exchange->abort();
            },
            Qt::QueuedConnection);
}

QByteArray CurlTransfer::takeBody()
{
    return std::exchange(end_.body, CountedBody()).bytes();
}

bool TransferLink::head(int status, const HttpHeaders& headers)
{
    std::lock_guard lock(mutex);
    if (!transfer)
        return false;
    transfer->end_.status = status;
    transfer->end_.headers = headers;
    return !transfer->onHead || transfer->onHead();
}

bool TransferLink::body(const char* data, qsizetype size, bool* writeFailed)
{
    if (unlockedBody) {
        // An abort does not wait for the disk: it only keeps the next call
        // from starting.
        if (aborted)
            return false;
        if (!(*unlockedBody)(data, size)) {
            *writeFailed = true;
            return false;
        }
        return true;
    }
    std::lock_guard lock(mutex);
    if (!transfer)
        return false;
    if (transfer->onBody && !transfer->onBody(data, size)) {
        *writeFailed = true;
        return false;
    }
    return true;
}

void TransferLink::post(const std::shared_ptr<TransferLink>& link, std::function<void(CurlTransfer&)> call)
{
    // Never waits for a callback under way (onBody on a file worker may be
    // held up by its disk): the call waits for it on the transfer's thread.
    std::lock_guard lock(link->transferMutex);
    if (link->transfer)
        deliver(link, QPointer<CurlTransfer>(link->transfer), std::move(call));
}

void TransferLink::deliver(const std::shared_ptr<TransferLink>& link, const QPointer<CurlTransfer>& to,
                           std::function<void(CurlTransfer&)> call)
{
    // Dropped by Qt should the transfer go first.
    postTo(to.data(), [link, to, call = std::move(call)]() mutable {
        {
            std::lock_guard pointer(link->transferMutex);
            link->deferred.push_back(std::move(call));
        }
        runDeferred(link, to);
    });
}

void TransferLink::runDeferred(const std::shared_ptr<TransferLink>& link, const QPointer<CurlTransfer>& to)
{
    std::unique_lock lock(link->mutex, std::try_to_lock);
    if (!lock.owns_lock()) {
        // A callback runs on another thread (a write that the disk holds
        // up, say): this thread does not wait for it; the calls come a
        // little later, in their order, and before the end.
        if (to)
            QTimer::singleShot(1, to.data(), [link, to] { runDeferred(link, to); });
        return;
    }
    runDeferredLocked(link);
}

void TransferLink::runDeferredLocked(const std::shared_ptr<TransferLink>& link)
{
    for (;;) {
        std::function<void(CurlTransfer&)> call;
        {
            std::lock_guard pointer(link->transferMutex);
            if (link->deferred.empty())
                return;
            call = std::move(link->deferred.front());
            link->deferred.pop_front();
        }
        if (link->transfer)
            call(*link->transfer);
    }
}

void TransferLink::end(const std::shared_ptr<TransferLink>& link, End end)
{
    std::lock_guard lock(link->mutex);
    if (!link->transfer)
        return;
    postTo(link->transfer, [link, end = std::move(end)]() mutable {
        CurlTransfer* transfer = nullptr;
        {
            std::lock_guard lock(link->mutex);
            runDeferredLocked(link); // progress told before the end
            std::lock_guard pointer(link->transferMutex);
            transfer = std::exchange(link->transfer, nullptr);
        }
        if (!transfer)
            return;
        transfer->end_ = std::move(end);
        // It may delete the transfer.
        if (std::function<void()> done = std::exchange(transfer->onFinished, nullptr))
            done();
    });
}

} // namespace plat::detail
