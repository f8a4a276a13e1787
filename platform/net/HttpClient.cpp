#include "platform/net/HttpClient.h"

#include "platform/net/CurlTransfer.h"
#include "platform/net/HttpActivity.h"
#include "platform/net/ReplyLimits.h"

#include "platform/dispatch/HandOver.h"
#include "platform/foundation/AppTeardown.h"

#include "platform/foundation/FoundationLog.h"
#include "platform/foundation/Url.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLocale>
#include <QSaveFile>
#include <QThread>
#include <QThreadPool>

#include <mutex>

#include <unistd.h>

namespace plat {

namespace detail {

// Counts, per origin, the requests whose callback has not finished; a job
// holds one mark from enqueue until its delivery ran (or it went unused).
class UndeliveredMark {
public:
    explicit UndeliveredMark(QString origin);
    ~UndeliveredMark() { done(); }
    UndeliveredMark(const UndeliveredMark&) = delete;
    UndeliveredMark& operator=(const UndeliveredMark&) = delete;
    void done();
    static int count(const QString& origin);

private:
    QString origin_;
    bool pending_ = true;
};

// Everything one request needs from start to delivery. Shared by the
// transfer, the worker that judges the answer and the delivery on the main
// thread; the client only keeps a weak reference.
struct HttpJob {
    HttpTaskPtr task;
    std::shared_ptr<const HttpRequestOperation> operation;
    HttpClient::Success success;
    HttpClient::Failure failure;
    HttpRequestOptions options;
    QNetworkRequest request;
    QByteArray verb; // "GET" or "POST"
    QByteArray body;
    // A multipart body: its pieces, sent as they are read, and the form to
    // frame anew should a file hold the boundary.
    std::optional<MultipartForm> form;
    MultipartForm::Streamed streamed;
    std::optional<HttpError> buildError;
    QString downloadPath;
    int timeoutMs = HttpClient::DefaultTimeoutMs;
    int deadlineMs = 0; // a download to a file has none
    std::unique_ptr<UndeliveredMark> undelivered;
};

namespace {
std::mutex undeliveredMutex;
QHash<QString, int> undeliveredByOrigin; // under undeliveredMutex
} // namespace

UndeliveredMark::UndeliveredMark(QString origin) : origin_(std::move(origin))
{
    std::lock_guard lock(undeliveredMutex);
    ++undeliveredByOrigin[origin_];
}

void UndeliveredMark::done()
{
    std::lock_guard lock(undeliveredMutex);
    if (!std::exchange(pending_, false))
        return;
    if (--undeliveredByOrigin[origin_] <= 0)
        undeliveredByOrigin.remove(origin_);
}

int UndeliveredMark::count(const QString& origin)
{
    std::lock_guard lock(undeliveredMutex);
    if (!origin.isEmpty())
        return undeliveredByOrigin.value(origin);
    int all = 0;
    for (int n : std::as_const(undeliveredByOrigin))
        all += n;
    return all;
}

// The one place that claims a request's delivery.
struct HttpDelivery {
    static bool claim(HttpTask& task) { return task.claimDelivery(); }
};

} // namespace detail

using detail::HttpJob;

namespace {

// Replies are judged off the main thread, one at a time, in the order they end.
QThreadPool* processingPool()
{
    struct OneThreadPool : QThreadPool {
        OneThreadPool()
        {
            setMaxThreadCount(1);
            joinAtApplicationTeardown(this);
        }
    };
    static OneThreadPool pool;
    return &pool;
}

void postToMain(std::function<void()> fn)
{
    if (QCoreApplication* app = QCoreApplication::instance())
        postTo(app, std::move(fn));
}

// Calls the one block of the request on the main thread; a request cancelled
// before this point gets the cancelled error whatever its answer was.
void deliver(const std::shared_ptr<HttpJob>& job, const HttpResponse& response, const HttpResult& result)
{
    postToMain([job, response, result] {
        if (!detail::HttpDelivery::claim(*job->task))
            return;
        HttpClient::Success success = std::move(job->success);
        HttpClient::Failure failure = std::move(job->failure);
        job->options = HttpRequestOptions();
        if (job->task->isCancelled()) {
            if (failure)
                failure(response, HttpError::transport(HttpError::Cancelled, job->task->url()));
        } else if (result.error) {
            if (failure)
                failure(response, *result.error);
        } else if (success) {
            success(response, result.parsed);
        }
        if (job->undelivered)
            job->undelivered->done();
    });
}

// The body stays counted against the budget of replies in memory until
// it is parsed.
void judge(const std::shared_ptr<HttpJob>& job, const HttpResponse& response, const detail::CountedBody& body)
{
    startOnPool(*processingPool(), [job, response, held = body]() mutable {
        const HttpResult result = job->operation->processResponse(response);
        held.release();
        deliver(job, response, result);
    });
}

QByteArray acceptLanguage()
{
    QByteArray out;
    const QStringList languages = QLocale::system().uiLanguages().mid(0, 6);
    for (qsizetype i = 0; i < languages.size(); ++i) {
        if (i)
            out += ", ";
        out += languages[i].toLatin1() + ";q=" + QByteArray::number(1.0 - 0.1 * double(i), 'g', 2);
    }
    return out.isEmpty() ? QByteArray("zh-Hans;q=1") : out;
}

void setHeader(HttpHeaders& headers, const QByteArray& name, const QByteArray& value)
{
    headers.removeIf([&](const auto& pair) { return pair.first.compare(name, Qt::CaseInsensitive) == 0; });
    if (!value.isEmpty())
        headers.append({name, value});
}

} // namespace

// The client's side of the cancel hook: cleared when the client goes, so a
// late cancel from another thread never reaches a destroyed client.
struct HttpClient::Link {
    std::mutex mutex;
    HttpClient* client = nullptr;
};

namespace detail {

// One running transfer, on the client's thread.
class HttpTransfer : public QObject {
public:
    HttpTransfer(HttpClient* client, std::shared_ptr<HttpJob> job, QSaveFile* file)
        : QObject(client)
        , client_(client)
        , job_(std::move(job))
        , file_(file)
    {
        if (file_)
            file_->setParent(this);
        launch();
    }

    HttpTask* task() const { return job_->task.get(); }

    void abort()
    {
        shutDown();
        client_->transferEnded(this);
    }

    // The client is going: end without waiting for the network.
    void shutDown()
    {
        transfer_->abort();
        if (file_) {
            QSaveFile* file = handOver();
            offMainThread([file] {
                file->cancelWriting();
                delete file;
            });
        }
        deliver(job_, HttpResponse(), HttpResult::failure(HttpError::transport(HttpError::Cancelled, task()->url())));
    }

private:
    void launch()
    {
        CurlRequest request;
        request.url = job_->request.url();
        request.verb = job_->verb;
        request.body = std::exchange(job_->body, QByteArray());
        request.pieces = job_->streamed.pieces;
        request.watchFor = job_->streamed.delimiter;
        for (const QByteArray& name : job_->request.rawHeaderList())
            request.headers.append({name, job_->request.rawHeader(name)});
        // A body held in memory is bounded where the socket is read; a
        // download streams to its file.
        request.maxBodyBytes = file_ ? -1 : ReplyLimits::ReplyBytes;
        request.idleMs = job_->timeoutMs;
        request.deadlineMs = file_ ? 0 : job_->deadlineMs;
        transfer_ = new CurlTransfer(*client_->multi_, std::move(request), this);
        // Progress is queued like the result (and so reaches the caller before
        // it): a caller may then drop the client from its progress block.
        // Only asked for when the caller follows it: each step of a large
        // transfer would otherwise wake this thread for nothing.
        if (job_->options.uploadProgress)
            transfer_->onUpload = [this](qint64 sent, qint64 total) {
                if (auto progress = job_->options.uploadProgress; progress && total > 0)
                    postToMain([progress, sent, total] { progress(sent, total); });
            };
        if (job_->options.downloadProgress)
            transfer_->onDownload = [this](qint64 received, qint64 total) {
                if (auto progress = job_->options.downloadProgress; progress && (received > 0 || total > 0))
                    postToMain([progress, received, total] { progress(received, total); });
            };
        if (file_)
            transfer_->onBody = [this](const char* data, qsizetype size) { return write(data, size); };
        transfer_->onFinished = [this] { finished(); };
        transfer_->start();
    }

    // Flushed chunk by chunk: the file buffers what it is given, and a full
    // disk shows only when the buffer goes out.
    bool write(const char* data, qsizetype size)
    {
        if (file_->write(data, size) != size || !file_->flush())
            return false;
        written_ += size;
        return true;
    }

    void finished()
    {
        if (transfer_->bodyHeldWatched() && job_->form && !job_->task->isCancelled()) {
            // A file holds the boundary: framed anew with a fresh one, once.
            job_->streamed = job_->form->stream(job_->request.url(), true);
            job_->form.reset();
            job_->request.setRawHeader("Content-Type", job_->streamed.contentType);
            transfer_->deleteLater();
            launch();
            return;
        }
        HttpResponse response;
        response.url = transfer_->effectiveUrl();
        response.statusCode = transfer_->statusCode();
        response.headers = transfer_->headers();
        CountedBody body;
        if (!file_) {
            body = transfer_->takeCountedBody();
            response.body = body.bytes();
        }

        std::optional<HttpError> failure;
        if (job_->task->isCancelled()) {
            failure = HttpError::transport(HttpError::Cancelled, job_->task->url());
        } else if (transfer_->writeFailed()) {
            qCWarning(lcPlatform).noquote() << "download not stored:" << job_->downloadPath << file_->errorString();
            failure = HttpError::transport(HttpError::CannotWriteToFile, response.url, job_->downloadPath);
        } else if (transfer_->error()) {
            failure = transfer_->error();
        }

        const std::shared_ptr<HttpJob> job = job_;
        if (file_) {
            // Put in place, or dropped, on a worker: syncing and closing a
            // large file takes the file system long.
            QSaveFile* file = handOver();
            const qint64 written = written_;
            offMainThread([job, response, failure, file, written] {
                HttpResult result = HttpResult::failure(failure.value_or(HttpError()));
                if (failure)
                    file->cancelWriting();
                else
                    result = storeDownload(*file, written, *job, response);
                delete file;
                deliver(job, response, result);
            });
        } else if (failure) {
            deliver(job, response, HttpResult::failure(*failure)); // a failed transfer's body is empty
        } else {
            judge(job, response, body);
        }
        client_->transferEnded(this);
    }

    // The download's file, for a worker to finish with.
    QSaveFile* handOver()
    {
        QSaveFile* file = std::exchange(file_, nullptr);
        file->setParent(nullptr);
        file->moveToThread(nullptr);
        return file;
    }

    static void offMainThread(std::function<void()> work)
    {
        startOnPool(*QThreadPool::globalInstance(), std::move(work));
    }

    // The body's length as the reply announced it; -1 when it did not, or
    // when the body came encoded (its length is then the encoded one).
    static qint64 announcedLength(const HttpResponse& response)
    {
        QByteArray length;
        for (const auto& [name, value] : response.headers) {
            if (name.compare("Content-Encoding", Qt::CaseInsensitive) == 0 && !value.trimmed().isEmpty()
                && value.trimmed().compare("identity", Qt::CaseInsensitive) != 0)
                return -1;
            if (name.compare("Content-Length", Qt::CaseInsensitive) == 0)
                length = value.trimmed();
        }
        bool ok = false;
        const qint64 value = length.toLongLong(&ok);
        return ok && value >= 0 ? value : -1;
    }

    static HttpResult storeDownload(QSaveFile& file, qint64 written, const HttpJob& job, const HttpResponse& response)
    {
        if (!HttpRequestOperation::isAcceptableStatus(response.statusCode)) {
            file.cancelWriting();
            return HttpResult::failure(HttpError::badStatus(response.statusCode, response.url));
        }
        // The body is put in place only whole: every byte written and on the
        // disk, and as many as the reply announced (a cut connection or a
        // full disk would otherwise leave a short file that is reused as
        // good on every later play).
        const qint64 announced = announcedLength(response);
        if (announced >= 0 && written != announced) {
            file.cancelWriting();
            return HttpResult::failure(
                HttpError::transport(HttpError::NetworkConnectionLost, response.url,
                                     QStringLiteral("%1 of %2 bytes arrived").arg(written).arg(announced)));
        }
        if (!file.flush() || ::fsync(file.handle()) != 0 || file.size() != written || !file.commit()) {
            qCWarning(lcPlatform).noquote() << "download not stored:" << job.downloadPath << file.errorString();
            file.cancelWriting();
            return HttpResult::failure(
                HttpError::transport(HttpError::CannotWriteToFile, response.url, job.downloadPath));
        }
        return HttpResult::success(job.downloadPath);
    }

    HttpClient* client_;
    std::shared_ptr<HttpJob> job_;
    QSaveFile* file_;
    CurlTransfer* transfer_; // a child
    qint64 written_ = 0;
};

} // namespace detail

using detail::HttpTransfer;

HttpClient::HttpClient(BaseUrlSource baseUrl, QObject* parent) : HttpClient(QUrl(), parent)
{
    baseSource_ = std::move(baseUrl);
}

HttpClient::HttpClient(const QUrl& baseUrl, QObject* parent)
    : QObject(parent)
    , baseUrl_(baseUrl)
    , multi_(new detail::CurlMulti(this))
    , link_(std::make_shared<Link>())
{
    link_->client = this;
    defaultHeaders_.append({"Accept-Language", acceptLanguage()});
    defaultHeaders_.append({"User-Agent", detail::appUserAgent()});
    // Shared clients live for the process; their transfers must not be
    // left running while the process tears down.
    atApplicationTeardown(this, [this] {
        if (thread() != QThread::currentThread())
            return;
        endTransfers();
        delete multi_;
        multi_ = nullptr;
    });
}

HttpClient::~HttpClient()
{
    {
        std::lock_guard lock(link_->mutex);
        link_->client = nullptr;
    }
    endTransfers();
}

void HttpClient::endTransfers()
{
    const QList<HttpTransfer*> running = transfers_.values();
    transfers_.clear();
    for (HttpTransfer* transfer : running)
        transfer->shutDown();
    // Transfers go before the transport they run on does.
    const QObjectList owned = children();
    for (QObject* child : owned) {
        if (child != multi_)
            delete child;
    }
    // Requests still waiting to start on this thread end as cancelled too.
    std::vector<std::weak_ptr<HttpJob>> jobs;
    {
        QMutexLocker lock(&mutex_);
        jobs.swap(liveJobs_);
    }
    for (const auto& weak : jobs) {
        if (std::shared_ptr<HttpJob> job = weak.lock(); job && !job->task->isFinished())
            deliver(job, HttpResponse(),
                    HttpResult::failure(HttpError::transport(HttpError::Cancelled, job->task->url())));
    }
}

QUrl HttpClient::urlForPath(const QString& path) const
{
    const QUrl relative(path);
    const QUrl base = baseUrl();
    return base.isEmpty() ? relative : base.resolved(relative);
}

void HttpClient::setDefaultHeader(const QByteArray& name, const QByteArray& value)
{
    QMutexLocker lock(&mutex_);
    setHeader(defaultHeaders_, name, value);
}

QByteArray HttpClient::defaultHeader(const QByteArray& name) const
{
    QMutexLocker lock(&mutex_);
    return headerValue(defaultHeaders_, name);
}

void HttpClient::setTimeoutInterval(int ms)
{
    QMutexLocker lock(&mutex_);
    timeoutMs_ = ms > 0 ? ms : DefaultTimeoutMs;
}

int HttpClient::timeoutInterval() const
{
    QMutexLocker lock(&mutex_);
    return timeoutMs_;
}

void HttpClient::registerOperationClass(OperationFactory factory)
{
    if (!factory)
        return;
    QMutexLocker lock(&mutex_);
    factories_.insert(factories_.begin(), std::move(factory));
}

QNetworkRequest HttpClient::makeRequest(const QUrl& url, const HttpRequestOptions& options) const
{
    QNetworkRequest request(url);
    HttpHeaders headers;
    {
        QMutexLocker lock(&mutex_);
        headers = defaultHeaders_;
    }
    for (const auto& [name, value] : options.headers)
        setHeader(headers, name, value);
    for (const auto& [name, value] : headers)
        request.setRawHeader(name, value);
    return request;
}

HttpTaskPtr HttpClient::postForm(const QString& path, const FormFields& fields, Success success, Failure failure,
                                 const HttpRequestOptions& options)
{
    auto job = std::make_shared<HttpJob>();
    job->request = makeRequest(urlForPath(path), options);
    job->request.setRawHeader("Content-Type", "application/x-www-form-urlencoded; charset=utf-8");
    for (const auto& [name, value] : options.headers) {
        if (name.compare("Content-Type", Qt::CaseInsensitive) == 0)
            job->request.setRawHeader(name, value);
    }
    job->verb = "POST";
    job->body = encodeFormFields(fields);
    job->success = std::move(success);
    job->failure = std::move(failure);
    job->options = options;
    return enqueue(job);
}

HttpTaskPtr HttpClient::postMultipart(const QString& path, const MultipartForm& form, Success success, Failure failure,
                                      const HttpRequestOptions& options)
{
    auto job = std::make_shared<HttpJob>();
    const QUrl url = urlForPath(path);
    job->request = makeRequest(url, options);
    job->streamed = form.stream(url);
    job->form = form;
    job->request.setRawHeader("Content-Type", job->streamed.contentType);
    job->verb = "POST";
    job->buildError = job->streamed.error;
    job->success = std::move(success);
    job->failure = std::move(failure);
    job->options = options;
    return enqueue(job);
}

HttpTaskPtr HttpClient::get(const QString& path, const FormFields& query, Success success, Failure failure,
                            const HttpRequestOptions& options)
{
    QUrl url = urlForPath(path);
    if (!query.isEmpty()) {
        QByteArray encoded = url.toEncoded();
        encoded += (url.hasQuery() ? "&" : "?") + encodeFormFields(query);
        url = QUrl::fromEncoded(encoded, QUrl::StrictMode);
    }
    auto job = std::make_shared<HttpJob>();
    job->request = makeRequest(url, options);
    job->verb = "GET";
    job->success = std::move(success);
    job->failure = std::move(failure);
    job->options = options;
    return enqueue(job);
}

HttpTaskPtr HttpClient::download(const QString& path, const QString& filePath, Success success, Failure failure,
                                 const HttpRequestOptions& options)
{
    auto job = std::make_shared<HttpJob>();
    job->request = makeRequest(urlForPath(path), options);
    job->verb = "GET";
    job->downloadPath = filePath;
    // A name that would land somewhere else ("tmp/.." is the home) is refused.
    if (filePath.isEmpty() || !isSafeFileName(QFileInfo(filePath).fileName()))
        job->buildError = HttpError::transport(HttpError::CannotWriteToFile, job->request.url(), filePath);
    job->success = std::move(success);
    job->failure = std::move(failure);
    job->options = options;
    return enqueue(job);
}

int undeliveredHttpRequests(const QString& origin)
{
    return detail::UndeliveredMark::count(origin);
}

void HttpClient::cancelAllOperations()
{
    std::vector<std::weak_ptr<HttpJob>> jobs;
    {
        QMutexLocker lock(&mutex_);
        jobs = liveJobs_;
    }
    for (const auto& weak : jobs) {
        if (std::shared_ptr<HttpJob> job = weak.lock())
            job->task->cancel();
    }
}

void HttpClient::clearCookies()
{
    // In order with the requests: on the client's thread, where they start.
    auto clear = [this] {
        if (multi_)
            multi_->clearCookies();
    };
    if (QThread::currentThread() == thread())
        clear();
    else
        QMetaObject::invokeMethod(this, clear, Qt::QueuedConnection);
}

void HttpClient::clearAllCookies()
{
    detail::CurlMulti::clearAllCookies();
}

HttpTaskPtr HttpClient::enqueue(std::shared_ptr<HttpJob> job)
{
    const QUrl url = job->request.url();
    job->task = std::make_shared<HttpTask>(url);
    job->undelivered =
        std::make_unique<detail::UndeliveredMark>(url.host() + QLatin1Char(':') + QString::number(url.port(80)));
    if (!job->buildError && (!url.isValid() || url.scheme().isEmpty()))
        job->buildError = HttpError::transport(HttpError::BadURL, url, url.toString());

    std::vector<OperationFactory> factories;
    {
        QMutexLocker lock(&mutex_);
        factories = factories_;
        job->timeoutMs = job->options.timeoutMs > 0 ? job->options.timeoutMs : timeoutMs_;
        job->deadlineMs = ReplyLimits::requestDeadlineMs();
        std::erase_if(liveJobs_, [](const std::weak_ptr<HttpJob>& weak) { return weak.expired(); });
        liveJobs_.push_back(job);
    }
    job->operation = job->options.operation;
    for (const OperationFactory& factory : factories) {
        if (job->operation)
            break;
        std::unique_ptr<HttpRequestOperation> operation = factory();
        if (operation && operation->canProcessRequest(job->request))
            job->operation = std::move(operation);
    }
    if (!job->operation)
        job->operation = std::make_shared<HttpRequestOperation>();

    std::weak_ptr<HttpTask> weakTask = job->task;
    job->task->setAbortHook([link = link_, weakTask] {
        std::lock_guard lock(link->mutex);
        if (!link->client)
            return;
        HttpClient* client = link->client;
        QMetaObject::invokeMethod(
            client,
            [client, weakTask] {
                if (HttpTaskPtr task = weakTask.lock())
                    client->abortTask(task.get());
            },
            Qt::QueuedConnection);
    });

    HttpTaskPtr task = job->task;
    if (QThread::currentThread() == thread())
        start(job);
    else
        QMetaObject::invokeMethod(
            this, [this, job] { start(job); }, Qt::QueuedConnection);
    return task;
}

void HttpClient::start(const std::shared_ptr<HttpJob>& job)
{
    if (job->task->isCancelled()) {
        deliver(job, HttpResponse(), HttpResult::failure(HttpError::transport(HttpError::Cancelled, job->task->url())));
        return;
    }
    if (job->buildError) {
        deliver(job, HttpResponse(), HttpResult::failure(*job->buildError));
        return;
    }
    QSaveFile* file = nullptr;
    if (!job->downloadPath.isEmpty()) {
        QDir().mkpath(QFileInfo(job->downloadPath).absolutePath());
        file = new QSaveFile(job->downloadPath);
        if (!file->open(QIODevice::WriteOnly)) {
            delete file;
            deliver(job, HttpResponse(),
                    HttpResult::failure(
                        HttpError::transport(HttpError::CannotWriteToFile, job->task->url(), job->downloadPath)));
            return;
        }
    }
    if (!multi_) { // the application is going away
        delete file;
        deliver(job, HttpResponse(), HttpResult::failure(HttpError::transport(HttpError::Cancelled, job->task->url())));
        return;
    }
    auto* transfer = new HttpTransfer(this, job, file);
    transfers_.insert(job->task.get(), transfer);
}

void HttpClient::abortTask(HttpTask* task)
{
    if (HttpTransfer* transfer = transfers_.value(task))
        transfer->abort();
}

void HttpClient::transferEnded(HttpTransfer* transfer)
{
    transfers_.remove(transfer->task());
    transfer->deleteLater();
}

} // namespace plat
