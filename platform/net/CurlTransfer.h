#pragma once

#include "platform/net/BodyInflater.h"
#include "platform/net/HttpError.h"
#include "platform/net/HttpResponse.h"
#include "platform/net/MultipartForm.h"

#include <QByteArray>
#include <QHash>
#include <QObject>
#include <QSet>
#include <QTimer>
#include <QUrl>

#include <curl/curl.h>

#include <memory>
#include <vector>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class QFile;

namespace plat::detail {

class CurlTransfer;

// libcurl's multi interface driven by the Qt event loop of the thread it
// lives on: curl names the sockets and the one time-out it wants watched,
// socket notifiers and one timer watch them, and curl reads and writes only
// when they fire, so nothing runs on a thread of its own and no byte is
// read from a socket before the transfer's write callback can take it.
class CurlMulti : public QObject {
public:
    explicit CurlMulti(QObject* parent = nullptr);
    ~CurlMulti() override;

    // Forgets every cookie kept so far: the transfers of this transport
    // share one in-memory list, filled by the answers' Set-Cookie headers
    // and sent with later requests, and kept nowhere else.
    void clearCookies();
    // The same for every transport of the process (a sign-out).
    static void clearAllCookies();

private:
    friend class CurlTransfer;
    struct Watch;

    // Hands it to curl, or queues it behind its host's transfers: at most a
    // few of one host (scheme, name, port) run at once, the rest wait in
    // the order they came, and one removed leaves its place to the next.
    void add(CurlTransfer* transfer);
    void remove(CurlTransfer* transfer);
    void hand(CurlTransfer* transfer, const QString& host);
    // A redirect took it to another host: counted there from now on.
    void redirected(CurlTransfer* transfer, const QString& host);
    // Hands the host's waiting transfers to curl while it has room.
    void admit(const QString& host);
    static QString hostOf(const QUrl& url);
    void act(curl_socket_t socket, int events);
    // Bounds the cookie list as browsers do, dropping a host's oldest: a
    // server setting new cookies on every answer cannot grow it for ever.
    void trimCookies();
    static constexpr int MostCookiesPerHost = 50;
    static constexpr int MostCookies = 3000;
    static constexpr qsizetype MostCookieBytes = 4096; // name and value
    void collectFinished();

    static int onSocket(CURL* easy, curl_socket_t socket, int what, void* self, void* watch);
    static int onTimer(CURLM* multi, long timeoutMs, void* self);

    CURLM* multi_;
    CURLSH* cookies_;             // the transfers' shared cookie list
    QSet<CurlTransfer*> sharers_; // transfers whose handle uses it
    QTimer timer_;
    QSet<CurlTransfer*> running_;                  // added and not removed: in curl or waiting
    QHash<QString, int> active_;                   // per host: transfers in curl
    QHash<QString, QList<CurlTransfer*>> waiting_; // per host: transfers waiting for their turn
    QSet<Watch*> watches_;
    int depth_ = 0; // > 0 while curl runs: no handle may be removed then
};

// A time-out watched twice: by a timer of the event loop, and by curl's
// progress calls, which check whether it is due. curl may read a hostile
// answer for long within one call (a proxy's answer to CONNECT is read a
// byte at a time), and no timer of its thread can fire meanwhile.
class Countdown {
public:
    QTimer timer;
    void start(int ms);
    void restart() // from now, when running
    {
        if (timer.isActive())
            start(timer.interval());
    }
    void stop() { timer.stop(); }
    bool isActive() const { return timer.isActive(); }
    bool isDue() const { return timer.isActive() && std::chrono::steady_clock::now() >= due_; }

private:
    std::chrono::steady_clock::time_point due_;
};

// A finished body that still counts against the budget of all replies in
// memory (ReplyLimits) until its last copy goes: an answer waiting to be
// parsed, a picture waiting for its decode. Copies share one count.
class CountedBody {
public:
    CountedBody() = default;
    QByteArray bytes() const { return held_ ? held_->bytes : QByteArray(); }
    // Gives the bytes back to the budget (for this copy).
    void release() { held_.reset(); }

private:
    friend class CurlTransfer;
    struct Held {
        QByteArray bytes;
        qint64 counted = 0;
        ~Held();
    };
    std::shared_ptr<Held> held_;
};

// What one transfer asks for.
struct CurlRequest {
    QUrl url;
    QByteArray verb = "GET"; // "GET" or "POST"
    QByteArray body;         // a POST's body
    // Or a POST's body read as it goes out, files from disk; a file whose
    // bytes hold `watchFor` stops the transfer (bodyHeldWatched()).
    QList<MultipartForm::Piece> pieces;
    QByteArray watchFor;
    HttpHeaders headers;
    // Asks for gzip and deflate and decodes them, so the bound and the sink
    // see the decoded bytes; off, the body comes as it is sent.
    bool decode = true;
    // The body is kept in memory up to this many decoded bytes; a reply
    // announcing more is refused by its head, and one that turns out longer
    // is stopped at the byte that passes it. -1: the body goes to onBody.
    qint64 maxBodyBytes = -1;
    int idleMs = 60000; // ends it when no byte moved for this long; 0 never
    // Ends it when the answer has not come whole this long after it was
    // asked for (or after the last byte of its upload went); 0 never.
    int deadlineMs = 0;
    // Ends it when the final answer's head (after any redirects) has not
    // come this long after the upload; -1: ReplyLimits' request deadline,
    // so no transfer, a download included, waits for ever for a head.
    int headDeadlineMs = -1;
    int maxRedirects = 10;
};

// The app's User-Agent ("name/version (system; Qt version)"): every
// transfer sends it unless its request sets its own.
QByteArray appUserAgent();

// One request on libcurl. Redirects are followed (at most maxRedirects),
// to http and https only; once a transfer has been on https, none of its
// later requests goes out over plain http.
//
// The callbacks onHead and onBody run inside curl's processing: they must
// not delete the transfer (abort() is fine). Progress and onFinished are
// delivered later, from the event loop, so they may do anything.
class CurlTransfer : public QObject {
public:
    CurlTransfer(CurlMulti& multi, CurlRequest request, QObject* parent = nullptr);
    ~CurlTransfer() override;

    // Final head received (status, headers); false stops the transfer
    // (then it finishes with the error it was stopped with).
    std::function<bool()> onHead;
    // A streamed body's bytes; false stops it as a failed write.
    std::function<bool(const char* data, qsizetype size)> onBody;
    std::function<void(qint64 sent, qint64 total)> onUpload;
    std::function<void(qint64 received, qint64 total)> onDownload; // total -1 when unknown
    std::function<void()> onFinished;

    void start();
    // Stops it at once; onFinished is not called.
    void abort();

    // After onHead (and in onFinished): the final answer.
    int statusCode() const { return status_; }
    const HttpHeaders& headers() const { return headers_; }
    QByteArray header(const QByteArray& name) const { return headerValue(headers_, name); }
    QUrl effectiveUrl() const;
    // In onFinished: the failure, if any, and the body kept in memory.
    const std::optional<HttpError>& error() const { return error_; }
    QByteArray takeBody();
    // The body, still counted against the budget until it is let go.
    CountedBody takeCountedBody();
    bool writeFailed() const { return writeFailed_; }
    // It stopped because a file of its body holds request.watchFor.
    bool bodyHeldWatched() const { return bodyHeldWatched_; }
    // Stops it with this failure (from onHead, or anywhere while it runs).
    void fail(const HttpError& error);

private:
    friend class CurlMulti;
    void finished(CURLcode code);
    void finish();
    void detach();
    size_t receiveHeaderLine(const char* data, size_t size);
    size_t receiveBody(const char* data, size_t size);
    // Keeps (or hands to onBody) bytes of the body as they read; false when
    // the transfer stops.
    bool keepBody(const char* data, size_t size);
    // At the final answer's head: the decoders of its Content-Encoding, if
    // any; false when the body is in an encoding not asked for.
    bool prepareDecoding();
    // Bytes of the body as they came, through the decoders from `level` on;
    // false when the transfer stops.
    bool decodeBody(size_t level, const char* data, size_t size);
    // Counts new bytes of the body against the budget of all replies in
    // memory; false when this transfer is the one to give way.
    bool charge(qint64 bytes);
    // Gives the body's bytes back to that budget (and the body up).
    void dropBody();
    void begin();
    HttpError overBudgetError() const;
    int moved(curl_off_t downloadTotal, curl_off_t downloaded, curl_off_t uploadTotal, curl_off_t uploaded);

    static size_t headerCallback(char* data, size_t size, size_t count, void* self);
    static size_t writeCallback(char* data, size_t size, size_t count, void* self);
    static size_t readCallback(char* buffer, size_t size, size_t count, void* self);
    static int seekCallback(void* self, curl_off_t offset, int origin);
    size_t giveBody(char* buffer, size_t room);
    static int progressCallback(void* self, curl_off_t dlTotal, curl_off_t dlNow, curl_off_t ulTotal, curl_off_t ulNow);
    static int beforeRequestCallback(void* self, char* primaryIp, char* localIp, int primaryPort, int localPort);
    static int resolverStartCallback(void* resolverState, void* reserved, void* self);
    static int socketOptionCallback(void* self, curl_socket_t socket, curlsocktype purpose);
    bool mayRequest();

    CurlMulti& multi_;
    const CurlRequest request_;
    CURL* easy_;
    curl_slist* headerList_ = nullptr;
    char errorText_[CURL_ERROR_SIZE] = {};
    bool attached_ = false; // added to its CurlMulti and not removed
    bool inCurl_ = false;   // handed to curl (not waiting for its turn)
    QString countedHost_;   // in curl: the host its place counts against
    bool sharing_ = false;  // its handle uses the transport's cookie list
    bool stopped_ = false;  // stopped by us: curl's callbacks refuse the rest
    bool beenOnHttps_ = false;
    // Curl has begun to work on it (a lookup, a socket, a request): until
    // then it waits in curl's queue for a connection to its host, and its
    // time-outs do not run.
    bool begun_ = false;
    std::atomic<bool> overBudget_ = false; // chosen to give way: set from any thread
    std::atomic<bool> arrived_ = false;    // its body came whole: it can no longer give way
    Countdown idle_;
    Countdown deadline_;
    Countdown headDeadline_;

    // The most bytes one answer's head may take (curl's own bound of it
    // would read as a lost connection).
    static constexpr qint64 MostHeadBytes = 256 * 1024;
    qint64 headBytes_ = 0; // of the current answer's head
    int status_ = 0;
    HttpHeaders headers_;
    bool headDone_ = false;
    QByteArray body_;
    std::vector<std::unique_ptr<BodyInflater>> inflaters_; // in the order they decode
    bool writeFailed_ = false;
    // Where a body in pieces has got to.
    qsizetype piece_ = 0;
    qint64 pieceOffset_ = 0;
    std::unique_ptr<QFile> file_;
    QByteArray fileTail_; // the last bytes sent of the file, for a delimiter across two reads
    bool bodyHeldWatched_ = false;
    bool setCookies_ = false; // an answer of it set cookies
    std::optional<HttpError> error_;
    qint64 uploaded_ = 0;
    qint64 downloaded_ = 0;
};

} // namespace plat::detail
