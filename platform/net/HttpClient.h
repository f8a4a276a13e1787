#pragma once

#include "platform/net/FormFields.h"
#include "platform/net/HttpError.h"
#include "platform/net/HttpRequestOperation.h"
#include "platform/net/HttpResponse.h"
#include "platform/net/HttpTask.h"
#include "platform/net/MultipartForm.h"

#include <QHash>
#include <QMutex>
#include <QObject>
#include <QUrl>

#include <functional>
#include <memory>
#include <vector>

namespace plat {

namespace detail {
struct HttpJob;
class HttpTransfer;
class CurlMulti;
} // namespace detail

struct HttpRequestOptions {
    int timeoutMs = 0;   // idle time-out of this request; 0: the client's timeoutInterval()
    HttpHeaders headers; // set on this request after the client's default headers
    std::function<void(qint64 sent, qint64 total)> uploadProgress;       // main thread
    std::function<void(qint64 received, qint64 total)> downloadProgress; // main thread; total -1 when unknown
    // Judges this request's answer instead of the operations registered on
    // the client (a request whose reply needs reading of its own kind).
    std::shared_ptr<const HttpRequestOperation> operation;
};

// One HTTP client with a base address, default headers and the reply
// operations registered on it; built on libcurl, whose transfers run on the
// transport's own thread (CurlMulti), so the client's thread never waits on
// the network.
//
// - Paths resolve against the base address the way relative addresses do
//   ("classSpace/module/terminal/terminal" against "http://host:8082/"); a
//   full address is used as it is.
// - Calls may come from any thread and return at once. The transfer is
//   handed from the client's own thread (the one it was made on) to the
//   transport's, where its body is decoded and a download written to its
//   file; an answer is judged by the request's operation on a worker
//   thread, and then exactly one block is
//   called, once, on the main thread: success(response, parsed) or
//   failure(response, error) -- also for a cancelled request (error
//   HttpError::Cancelled) and for a client destroyed while requests run.
// - Two time-outs end a request with HttpError::TimedOut: the idle one, when
//   no byte moved for that long (default 60 s; an upload's bytes move until
//   the far side has taken them, not when they are handed to the socket,
//   whose buffers may hold a photo's whole body for minutes on a slow
//   link), and a lack of progress over
//   the request deadline (ReplyLimits: slower than its low-speed limit, or
//   no head by then), so a server that trickles its bytes cannot hold a
//   screen for ever while a slow but moving link is waited for. A download
//   to a file has the idle one only: a large file on a slow network may
//   rightly take long, and its panel shows it moving and can stop it.
// - An answer is read into memory within ReplyLimits::ReplyBytes, counted
//   where the socket is read and after decoding (gzip, deflate): a longer
//   one announced is refused before its body is read, and one that turns
//   out longer is stopped at the byte that passes the bound
//   (HttpError::replyTooLarge), whatever its framing (chunks, redirects, a
//   request with a body). A body that cannot be decoded, or comes in an
//   encoding not asked for, fails with HttpError::CannotDecodeRawData; a
//   compressed one whose connection closes before its stream ends, with
//   HttpError::NetworkConnectionLost. A download streams to its file
//   unbounded. All answers held in memory at once, of every client and the
//   picture downloader, share one budget (ReplyLimits), until they are
//   parsed: one that would pass it waits, paused, until memory is given
//   back; only one that alone cannot fit fails as too large, and one whose
//   server fell silent gives its room to the ones waiting.
// - At most six connections go to one host at once (a redirected request
//   counts against the host it reached); further requests wait for one of
//   them, alive while the host's transfers move. The time-outs count from
//   when they leave the queue.
// - Redirects are followed (at most 10), to http and https only, and once a
//   request has been on https, never down to http again.
//
// The operation that runs a request comes from the factories registered with
// registerOperationClass(), the latest first; the first whose
// canProcessRequest() accepts the request runs it, otherwise the plain
// HttpRequestOperation. An app client registers its JSON operation (a
// JSONRequestOperation subclass) and sets "Accept" to choose it.
class HttpClient : public QObject {
    Q_OBJECT
public:
    using Success = std::function<void(const HttpResponse& response, const QVariant& parsed)>;
    using Failure = std::function<void(const HttpResponse& response, const HttpError& error)>;
    using OperationFactory = std::function<std::unique_ptr<HttpRequestOperation>()>;

    static constexpr int DefaultTimeoutMs = 60000;

    // A base address that a setting may change: read anew for every request.
    using BaseUrlSource = std::function<QUrl()>;

    explicit HttpClient(const QUrl& baseUrl = QUrl(), QObject* parent = nullptr);
    explicit HttpClient(BaseUrlSource baseUrl, QObject* parent = nullptr);
    ~HttpClient() override;

    QUrl baseUrl() const { return baseSource_ ? baseSource_() : baseUrl_; }
    QUrl urlForPath(const QString& path) const;

    // An empty value removes the header. The client starts with
    // Accept-Language and User-Agent.
    void setDefaultHeader(const QByteArray& name, const QByteArray& value);
    QByteArray defaultHeader(const QByteArray& name) const;

    void setTimeoutInterval(int ms);
    int timeoutInterval() const;

    void registerOperationClass(OperationFactory factory);

    // POST of the fields as application/x-www-form-urlencoded (UTF-8), in order.
    HttpTaskPtr postForm(const QString& path, const FormFields& fields, Success success, Failure failure,
                         const HttpRequestOptions& options = {});
    // POST of a multipart/form-data body.
    HttpTaskPtr postMultipart(const QString& path, const MultipartForm& form, Success success, Failure failure,
                              const HttpRequestOptions& options = {});
    // GET with the fields as query parameters, in order.
    HttpTaskPtr get(const QString& path, const FormFields& query, Success success, Failure failure,
                    const HttpRequestOptions& options = {});
    // GET whose body is written to filePath (folders made as needed), through
    // a temporary file beside it. The file appears only when the whole body
    // arrived with a 2xx status, as long as the reply announced, and is on
    // the disk; a failed download (a full disk, a cut reply) leaves whatever
    // was at filePath untouched and nothing else behind. A filePath whose
    // last part is no safe file name ("..", ".", empty) is refused. The parsed
    // value handed to success is filePath; the response's body is empty.
    HttpTaskPtr download(const QString& path, const QString& filePath, Success success, Failure failure,
                         const HttpRequestOptions& options = {});

    // Cancels every request of this client not yet delivered.
    void cancelAllOperations();

    // The client keeps the cookies its answers set, in memory, and sends
    // them with its later requests; this forgets them all. Requests made
    // after it, from any thread, go out without them.
    void clearCookies();
    // Forgets the cookies of every client and transport of the process, as
    // a sign-out does: the next account sends none of the last one's.
    static void clearAllCookies();

private:
    friend class detail::HttpTransfer;
    struct Link;

    QNetworkRequest makeRequest(const QUrl& url, const HttpRequestOptions& options) const;
    HttpTaskPtr enqueue(std::shared_ptr<detail::HttpJob> job);
    void start(const std::shared_ptr<detail::HttpJob>& job);
    void abortTask(HttpTask* task);
    void transferEnded(detail::HttpTransfer* transfer);
    // Ends every transfer at once (blocks report cancelled).
    void endTransfers();

    const QUrl baseUrl_;
    BaseUrlSource baseSource_; // set once, by the constructor
    detail::CurlMulti* multi_; // the transport: libcurl on the transport's thread
    std::shared_ptr<Link> link_;

    mutable QMutex mutex_; // guards the settings below and liveJobs_
    HttpHeaders defaultHeaders_;
    int timeoutMs_ = DefaultTimeoutMs;
    std::vector<OperationFactory> factories_;
    std::vector<std::weak_ptr<detail::HttpJob>> liveJobs_;

    QHash<HttpTask*, detail::HttpTransfer*> transfers_; // the client's thread only
};

} // namespace plat
