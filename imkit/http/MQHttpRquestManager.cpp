/*
 * Sends form posts, multipart uploads and downloads through one HTTP client and repeats failed
 * attempts. Each public call fills a request record and passes it through submit() to
 * enqueueRawHttpRequest(), which starts one attempt. The attempt's result moves to the facade's
 * send-file queue, where rawHttpRequestCompleted() either ends the record or schedules the next
 * attempt from the same record. Cancelling runs on that queue too, so it can't interleave with the
 * handling of a result.
 */
#include "imkit/http/MQHttpRquestManager.h"

#include "imkit/VYImKit.h"
#include "imkit/connection/TGTimer.h"
#include "imkit/util/VYKitLog.h"
#include "platform/dispatch/Dispatch.h"
#include "platform/net/HttpClient.h"
#include "platform/net/JSONRequestOperation.h"
#include "platform/net/MultipartForm.h"

#include <QCoreApplication>

namespace {

constexpr int kTimeoutMs = 10000;
constexpr int kUploadTimeoutMs = 60000;
// In kit seconds, converted by TGTimer at each retry, while the two timeouts above go to the
// client unconverted.
constexpr double kRetryDelay = 1.0;

// The kit's server answers JSON under any of these content types.
class KitJsonOperation : public plat::JSONRequestOperation {
public:
    KitJsonOperation()
    {
        setAcceptableContentTypes({QStringLiteral("application/json"), QStringLiteral("text/json"),
                                   QStringLiteral("text/javascript"), QStringLiteral("text/html")});
    }
};

void onSendFileQueue(plat::Task task)
{
    VYImKitInstance()->dispatchOnSendFileQueue(std::move(task));
}

} // namespace

MQHttpRquestManager* MQHttpRquestManager::getInstance()
{
    // Made on first use and not deleted: the transfer callbacks and waiting retries hold a bare
    // `this`, which has to stay valid until they run.
    static MQHttpRquestManager* manager = new MQHttpRquestManager;
    return manager;
}

MQHttpRquestManager::MQHttpRquestManager() : client_(std::make_unique<plat::HttpClient>())
{
    // The client's transfers run on the main thread's event loop, whichever
    // thread asked for the manager first.
    if (QCoreApplication::instance() && client_->thread() != QCoreApplication::instance()->thread())
        client_->moveToThread(QCoreApplication::instance()->thread());
    client_->registerOperationClass([] { return std::make_unique<KitJsonOperation>(); });
    client_->setDefaultHeader("Accept", "application/json, text/json, text/javascript, text/html");
}

// Shared last step of the three public calls. The first attempt starts on the caller's thread,
// later ones on the send-file queue, so the record must be filled in before it gets here. The
// returned record is also the token for cancelRequestByToken().
MQHttpRequsetPtr MQHttpRquestManager::submit(const MQHttpRequsetPtr& request, const QString& url, Finish finish,
                                             Progress progress)
{
    request->url = url;
    request->progressBlock = std::move(progress);
    // The caller's finish runs at most once: with the reply, or with an invalid QVariant after the
    // last failed attempt. A cancelled request doesn't call it.
    request->completionBlock = [url, finish = std::move(finish)](const QVariant& reply) {
        if (finish)
            finish(url, reply);
        return true;
    };
    enqueueRawHttpRequest(request);
    return request;
}

MQHttpRequsetPtr MQHttpRquestManager::doRequestRawHttp(const QString& url, int maxRetryCount,
                                                       const plat::FormFields& postData, Finish finish,
                                                       Progress progress)
{
    auto request = std::make_shared<MQHttpRequset>();
    request->postData = postData;
    request->maxRetryCount = maxRetryCount;
    return submit(request, url, std::move(finish), std::move(progress));
}

MQHttpRequsetPtr MQHttpRquestManager::doUploadFile(const QString& url, const QByteArray& data,
                                                   const plat::FormFields& params, const QString& filename,
                                                   Finish finish, Progress progress)
{
    auto request = std::make_shared<MQHttpRequset>();
    request->postData = params;
    // An unreadable file still goes as an empty part: the server's answer
    // then decides, as it would for any other upload.
    request->fileToUpload = data.isNull() ? QByteArray("") : data;
    request->filename = filename;
    request->upload = true;
    return submit(request, url, std::move(finish), std::move(progress));
}

MQHttpRequsetPtr MQHttpRquestManager::doDownloadFile(const QString& url, const QString& filename, Finish finish,
                                                     Progress progress)
{
    auto request = std::make_shared<MQHttpRequset>();
    request->filename = filename;
    request->download = true;
    return submit(request, url, std::move(finish), std::move(progress));
}

void MQHttpRquestManager::cancelRequestByToken(const MQHttpRequsetPtr& token, bool)
{
    if (!token)
        return;
    // Cancelling takes its turn on the queue, so a result queued ahead of it is still delivered.
    // The task holds the record until it has run.
    onSendFileQueue([token] { token->cancel(); });
}

void MQHttpRquestManager::enqueueRawHttpRequest(const MQHttpRequsetPtr& request)
{
    plat::HttpRequestOptions options;
    // File transfers in either direction get 60 s, a plain form 10 s. Testing for null rather than
    // empty keeps the upload of an empty file among the former.
    options.timeoutMs = request->download || !request->fileToUpload.isNull() ? kUploadTimeoutMs : kTimeoutMs;
    if (request->progressBlock) {
        // Progress comes on the main thread: it keeps its own copy of the
        // block, which the send-file queue may clear meanwhile.
        auto reported = std::make_shared<qint64>(0);
        // The log shows the step since the last report, the amount done and the total: reports of
        // 300 and then 500 out of 1000 log "200 = 500 = 1000" the second time and pass on 0.5. The
        // last amount sits behind a shared pointer, so copies of this block count together.
        auto report = [progress = request->progressBlock, reported](qint64 done, qint64 total) {
            VYKitLog(QStringLiteral("%1 = %2 = %3").arg(done - *reported).arg(done).arg(total));
            *reported = done;
            // Without a positive total there is no fraction to compute, so the report is only
            // logged.
            if (total > 0)
                progress(static_cast<float>(static_cast<double>(done) / static_cast<double>(total)));
        };
        if (request->upload)
            options.uploadProgress = report;
        else
            options.downloadProgress = report;
    }
    // Both callbacks share ownership of the record, so it survives a caller that drops the token.
    // They only hop queues, because the record may be changed only on the send-file queue once its
    // first attempt is out.
    auto succeeded = [this, request](const plat::HttpResponse&, const QVariant& parsed) {
        onSendFileQueue([this, request, parsed] { rawHttpRequestCompleted(request, parsed, std::nullopt); });
    };
    auto failed = [this, request](const plat::HttpResponse&, const plat::HttpError& error) {
        onSendFileQueue([this, request, error] { rawHttpRequestCompleted(request, QVariant(), error); });
    };
    const QString url = request->url;
    if (request->download) {
        // The body goes to the file, so a QByteArray stands in for the parsed reply. It keeps the
        // QVariant valid, which is how finish tells success from failure.
        request->realManager = client_->download(
            url, request->filename,
            [succeeded](const plat::HttpResponse& response, const QVariant&) { succeeded(response, QByteArray("")); },
            failed, options);
    } else if (!request->fileToUpload.isNull()) {
        plat::MultipartForm form;
        for (const auto& [name, value] : request->postData)
            form.addField(name, value);
        form.addFile(QStringLiteral("filedata"), request->filename, QStringLiteral("image/jpg"), request->fileToUpload);
        request->realManager = client_->postMultipart(url, form, succeeded, failed, options);
    } else {
        request->realManager = client_->postForm(url, request->postData, succeeded, failed, options);
    }
    VYKitLog(url);
}

// Decides on the send-file queue what follows an attempt: drop the result, deliver it, give up or
// try again. The caller's finish therefore runs on that queue as well.
void MQHttpRquestManager::rawHttpRequestCompleted(const MQHttpRequsetPtr& request, const QVariant& response,
                                                  const std::optional<plat::HttpError>& error)
{
    // A cancel may have run between the transfer's end and this task; its result is then dropped.
    if (request->cancelled) {
        request->dispose();
        return;
    }
    ++request->retryCount;
    if (!error) {
        if (request->completionBlock)
            request->completionBlock(response);
        // dispose() leaves this block alone, so it is cleared here to free what the caller's
        // finish captured, even while the token is still held.
        request->completionBlock = nullptr;
        request->dispose();
        return;
    }
    VYKitLog(QStringLiteral("Http error: %1 %2 (%3)").arg(error->domain).arg(error->code).arg(error->description));
    // The limit counts attempts, not repeats. With 3, failures bring retryCount to 1, 2 and 3: two
    // repeats go out and the third failure ends the request. A limit of 0 or 1 allows a single
    // attempt.
    if (request->maxRetryCount != -1 && request->retryCount >= request->maxRetryCount) {
        if (request->completionBlock)
            request->completionBlock(QVariant());
        request->completionBlock = nullptr;
        request->dispose();
        return;
    }
    // The wait is the same before every repeat. The record is not disposed meanwhile, since the
    // next attempt rebuilds its options and body from it.
    plat::after(TGTimer::milliseconds(kRetryDelay), [this, request] {
        onSendFileQueue([this, request] {
            // Cancelled while it waited: nothing more goes out.
            if (request->cancelled) {
                request->dispose();
                return;
            }
            enqueueRawHttpRequest(request);
        });
    });
}
