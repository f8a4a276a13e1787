#pragma once

#include "platform/net/HttpError.h"
#include "platform/net/HttpResponse.h"
#include "platform/net/MultipartForm.h"

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QUrl>

#include <atomic>

#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

namespace plat::detail {

class CurlEngine;
class CurlExchange;
class CurlTransfer;

// What a transport carries, which decides the thread it runs on.
enum class TransportUse {
    // The screens' requests and pictures: short exchanges, each waited for.
    Requests,
    // Files streamed to disk (FileDownload): a download keeps its thread
    // busy for as long as the network gives, so downloads have a thread of
    // their own and the screens' requests never wait behind their turns.
    Downloads,
};

// The transport: libcurl's multi interface on a thread of its own (one for
// the process per TransportUse), as Qt's network module runs its own.
// Whatever a server or a proxy sends, and however long curl reads it, the
// thread that made a transfer never waits on the network: it only hands
// requests over and takes their ends. Each CurlMulti is a transport of its
// own (its own connections and cookie list).
class CurlMulti : public QObject {
public:
    explicit CurlMulti(QObject* parent = nullptr, TransportUse use = TransportUse::Requests);
    ~CurlMulti() override;

    // Forgets every cookie kept so far: the transfers of this transport
    // share one in-memory list, filled by the answers' Set-Cookie headers
    // and sent with later requests, and kept nowhere else. In order with
    // the transfers started before and after it.
    void clearCookies();
    // The same for every transport of the process (a sign-out).
    static void clearAllCookies();

private:
    friend class CurlTransfer;
    std::shared_ptr<CurlEngine> engine_;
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
    friend class CurlExchange;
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
    // A body that goes to onBody is bounded the same way by this many
    // decoded bytes; -1 none (a file the user asked for).
    qint64 maxStreamedBytes = -1;
    // The most bytes of a streamed body held between the socket and onBody
    // (the transfer pauses while they wait for a slow disk).
    qint64 streamBufferBytes = 4 * 1024 * 1024;
    // A file's body (a download the user asked for, with nothing waiting
    // on its thread for short answers): read from the socket in large
    // pieces, as curl's own tool reads one, and in larger turns beside
    // another file, so two files at once cost about what two curls do.
    bool fileBody = false;
    // onBody runs outside the transfer's lock, so abort() never waits for a
    // write under way (a disk that takes seconds): a call under way may
    // still finish after abort() returned, and none starts after it. Its
    // function then holds what it writes to by shared ownership.
    bool bodyOutlivesAbort = false;
    // Set by onBody's sink (any thread) once it holds the body in memory
    // rather than in a file (a full disk): from then on the body's bytes
    // are charged to the budget of replies in memory as they come, as a
    // body kept here is (one that does not fit waits, its time-outs
    // running, or fails), and at the end the charge goes with the counted
    // body (CurlTransfer::takeCountedBody()) until that is let go. Bytes
    // handed to the sink before were the stream's buffer (at most
    // streamBufferBytes), and stay uncharged. Such a body is no screen's
    // answer: it takes room only while half the budget is free, after
    // every other reply that waits. It is never cleared.
    std::shared_ptr<const std::atomic<bool>> sinkHoldsMemory;
    // Such a body's place among the replies held in memory
    // (ReplyBudget::nextOrder()), kept when it is asked again after it
    // gave its room up (HttpError::GaveWayKey); 0: a place of its own.
    quint64 budgetOrder = 0;
    // While it waits for its turn behind its host's transfers: one whose
    // answer a screen shows now (its flag holds true, or it has none) goes
    // before one prefetched or scrolled past, and among those, one of the
    // requester (who sent the picture, as the screen names it) with the
    // fewest of the host's transfers under way.
    QString requester;
    std::shared_ptr<const std::atomic<bool>> shownNow;
    // Ends it when no byte moved for this long; 0 never. An upload's bytes
    // move until its peer has taken them: as long as the socket's
    // unacknowledged bytes fall, it is not silent.
    int idleMs = 60000;
    // Ends it when its bytes, either way (an upload's as its peer took
    // them), moved slower than
    // ReplyLimits::LowSpeedBytesPerSecond over this long (a trickle, or a
    // server that holds its answer); waiting for its turn behind its host's
    // transfers, when none of them moved for this long. 0 never.
    int deadlineMs = 0;
    // Ends it when the final answer's head (after any redirects) has not
    // come this long after its peer took the upload's last byte; -1:
    // ReplyLimits' request deadline, so no transfer, a download included,
    // waits for ever for a head.
    int headDeadlineMs = -1;
    int maxRedirects = 10;
};

// The app's User-Agent ("name/version (system; Qt version)"): every
// transfer sends it unless its request sets its own.
QByteArray appUserAgent();

// How a transfer ended: the final answer and what went wrong, if anything.
struct TransferEnd {
    int status = 0;
    HttpHeaders headers;
    QUrl effectiveUrl;
    std::optional<HttpError> error;
    CountedBody body;
    bool writeFailed = false;
    bool bodyHeldWatched = false;
};

struct TransferLink;

// One request on libcurl, run by its transport's thread, seen from the
// thread that made it. Redirects are followed (at most maxRedirects), to
// http and https only; once a transfer has been on https, none of its later
// requests goes out over plain http.
//
// onHead runs on the transport's thread as the head is read, onBody on a
// file worker of its own (platform/net/FileWork), in order, with the bytes
// as they were read (so a file is written without a trip through this
// thread, and a slow disk holds back only this transfer, which pauses while
// the worker is behind); progress and onFinished run on this one, the end
// once onBody has had every byte. No two of them run at once, and once
// abort() (or the destructor) has returned none runs any more, on any
// thread. onHead and onBody must not delete the transfer (abort() is fine).
class CurlTransfer : public QObject {
public:
    CurlTransfer(CurlMulti& multi, CurlRequest request, QObject* parent = nullptr);
    ~CurlTransfer() override;

    // Final head received (status, headers); false stops the transfer
    // (then it finishes with the error it was stopped with).
    std::function<bool()> onHead;
    // A streamed body's bytes (on a file worker); false stops it as a
    // failed write.
    std::function<bool(const char* data, qsizetype size)> onBody;
    std::function<void(qint64 sent, qint64 total)> onUpload;
    std::function<void(qint64 received, qint64 total)> onDownload; // total -1 when unknown
    std::function<void()> onFinished;

    void start();
    // Stops it at once (waiting at most for a callback under way);
    // onFinished is not called.
    void abort();

    // In onHead and in onFinished: the final answer.
    int statusCode() const { return end_.status; }
    const HttpHeaders& headers() const { return end_.headers; }
    QByteArray header(const QByteArray& name) const { return headerValue(end_.headers, name); }
    QUrl effectiveUrl() const { return end_.effectiveUrl; }
    // In onFinished: the failure, if any, and the body kept in memory.
    const std::optional<HttpError>& error() const { return end_.error; }
    QByteArray takeBody();
    // The body, still counted against the budget until it is let go.
    CountedBody takeCountedBody() { return std::exchange(end_.body, CountedBody()); }
    bool writeFailed() const { return end_.writeFailed; }
    // It stopped because a file of its body holds request.watchFor.
    bool bodyHeldWatched() const { return end_.bodyHeldWatched; }

private:
    friend struct TransferLink;
    std::shared_ptr<CurlEngine> engine_;
    CurlRequest request_; // until start()
    std::shared_ptr<TransferLink> link_;
    bool started_ = false;

    TransferEnd end_; // the head so far, then the end
};

// What a transfer and its exchange share: the transfer while it is there,
// and the lock every callback of the transfer runs under, on either thread.
struct TransferLink {
    std::recursive_mutex mutex;
    CurlTransfer* transfer = nullptr; // under both locks; null once aborted
    // A body callback that outlives abort() (CurlRequest::bodyOutlivesAbort),
    // set before the exchange starts, called without the lock until
    // `aborted`.
    std::shared_ptr<const std::function<bool(const char* data, qsizetype size)>> unlockedBody;
    std::atomic<bool> aborted = false;
    // Guards `transfer` and `deferred` only, for what never waits for a
    // callback under way.
    std::mutex transferMutex;
    // Calls come on the transfer's thread while a callback ran elsewhere,
    // in their order: run once it is over, and before the end.
    std::deque<std::function<void(CurlTransfer& transfer)>> deferred;
    CurlExchange* exchange = nullptr; // the transport's thread only

    // The end of an exchange, handed to its transfer.
    using End = TransferEnd;

    // On the transport's thread: the final head; false stops the exchange.
    bool head(int status, const HttpHeaders& headers);
    // On the transport's thread: bytes of a streamed body; false stops it
    // (a failed write when the transfer's onBody refused them).
    bool body(const char* data, qsizetype size, bool* writeFailed);
    // From the transport's thread, to run on the transfer's under the lock.
    static void post(const std::shared_ptr<TransferLink>& link, std::function<void(CurlTransfer& transfer)> call);
    static void end(const std::shared_ptr<TransferLink>& link, End end);
    static void deliver(const std::shared_ptr<TransferLink>& link, const QPointer<CurlTransfer>& to,
                        std::function<void(CurlTransfer& transfer)> call);
    static void runDeferred(const std::shared_ptr<TransferLink>& link, const QPointer<CurlTransfer>& to);
    static void runDeferredLocked(const std::shared_ptr<TransferLink>& link); // under mutex
    // Progress, told at the pace the transfer's thread takes it, and while
    // the bytes move only every PostBytes or PostEvery, whichever comes
    // first (each call wakes that thread; a bar is redrawn no faster): one
    // call on its way at a time, which tells the newest figures; at the
    // end, the last ones.
    struct Progress {
        static constexpr qint64 PostBytes = 4 * 1024 * 1024;
        static constexpr std::chrono::milliseconds PostEvery{40};
        std::atomic<qint64> now = 0;
        std::atomic<qint64> total = -1;
        std::atomic<bool> posted = false;
        // The transport's thread's own: when a call was last posted, and
        // the figure it had then.
        std::chrono::steady_clock::time_point postedAt;
        qint64 postedNow = -1;
        void set(qint64 soFar, qint64 of)
        {
            total = of;
            now = soFar;
        }
        enum class Post { Now, Later, No };
        // Whether a call is to be posted at `when`: now when none is on its
        // way (one on its way tells the newest figures) and the last went
        // PostBytes or PostEvery before, or the transfer ended; later, at
        // dueAt(), when neither is reached; never when the figures were
        // told already.
        Post claimPost(std::chrono::steady_clock::time_point when, bool ended = false)
        {
            const qint64 soFar = now.load();
            if (soFar == postedNow)
                return Post::No;
            if (!ended && std::abs(soFar - postedNow) < PostBytes && when - postedAt < PostEvery)
                return Post::Later;
            if (posted.exchange(true))
                return Post::No;
            postedAt = when;
            postedNow = soFar;
            return Post::Now;
        }
        std::chrono::steady_clock::time_point dueAt() const { return postedAt + PostEvery; }
        std::pair<qint64, qint64> take()
        {
            posted = false;
            return {now.load(), total.load()};
        }
    };
    Progress upload;
    Progress download;
    bool wantsUpload = false;   // set before the exchange starts
    bool wantsDownload = false; // the same
};

} // namespace plat::detail
