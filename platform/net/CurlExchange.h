#pragma once

#include "platform/net/BodyBuffer.h"
#include "platform/net/BodyInflater.h"
#include "platform/net/CurlTransfer.h"
#include "platform/net/ReplyBudget.h"

#include <QHash>
#include <QSet>
#include <QTimer>

#include <curl/curl.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <optional>
#include <vector>

class QThread;

namespace plat::detail {

class BodySource;
class BodySpool;
class CurlExchange;

// libcurl's multi interface driven by the event loop of the transport's
// thread: curl names the sockets and the one time-out it wants watched,
// socket notifiers and one timer watch them, and curl reads and writes only
// when they fire, so no byte is read from a socket before the transfer's
// write callback can take it. Made and used through CurlMulti.
class CurlEngine : public QObject {
public:
    CurlEngine();
    ~CurlEngine() override;

    // Forgets every cookie kept so far: the transfers of this transport
    // share one in-memory list, filled by the answers' Set-Cookie headers
    // and sent with later requests, and kept nowhere else.
    void clearCookies();
    // The same for every transport of the process (a sign-out).
    static void clearAllCookies();
    // The thread of the engines of that use, started once for the process
    // (again should an application follow one that went); its loop waits
    // on nothing but the network.
    static QThread* transportThread(TransportUse use);

private:
    friend class CurlExchange;
    struct Watch;

    // Hands it to curl, or queues it behind its host's transfers: at most a
    // few of one host (scheme, name, port) run at once, the rest wait, and
    // one removed leaves its place to the next (takeNext()).
    void add(CurlExchange* transfer);
    void remove(CurlExchange* transfer);
    void hand(CurlExchange* transfer, const QString& host);
    // A redirect took it to another host: counted there from now on.
    void redirected(CurlExchange* transfer, const QString& host);
    // Hands the host's waiting transfers to curl while it has room.
    void admit(const QString& host);
    // Of the host's waiting transfers, the one whose turn comes: shown now
    // first, then the requester with the fewest of the host's transfers in
    // curl, then the one that came first.
    CurlExchange* takeNext(QList<CurlExchange*>& waiting, const QString& host) const;
    // Bytes of a transfer to the host moved, or its queue did.
    void hostMoved(const QString& host);
    bool hostMovedWithin(const QString& host, int ms) const;
    static QString hostOf(const QUrl& url);
    void act(curl_socket_t socket, int events);
    // Bounds the cookie list as browsers do, dropping a host's oldest: a
    // server setting new cookies on every answer cannot grow it for ever.
    void trimCookies();
    // Forgets the cookies of these names that the host (or a domain above
    // it) set, but for those of `before` (the list as it was), which stay.
    void forgetCookies(const QSet<QByteArray>& names, const QString& host, const QList<QByteArray>& before);
    // curl's Netscape lines of the list, a host's newest last; and the list
    // made of such lines.
    QList<QByteArray> cookieLines() const;
    void replaceCookies(const QList<QByteArray>& lines);
    static constexpr int MostCookiesPerHost = 50;
    static constexpr int MostCookies = 3000;
    static constexpr qsizetype MostCookieBytes = 4096; // name and value
    void collectFinished();

    static int onSocket(CURL* easy, curl_socket_t socket, int what, void* self, void* watch);
    static int onTimer(CURLM* multi, long timeoutMs, void* self);

    CURLM* multi_;
    CURLSH* cookies_;             // the transfers' shared cookie list
    QSet<CurlExchange*> sharers_; // transfers whose handle uses it
    QTimer timer_;
    QSet<CurlExchange*> running_;                  // added and not removed: in curl or waiting
    QHash<QString, int> active_;                   // per host: transfers in curl
    QHash<QString, QList<CurlExchange*>> waiting_; // per host: transfers waiting for their turn
    QSet<Watch*> watches_;
    // Watches of sockets curl let go of, their notifiers off, each kept for
    // a socket of its number (the same one, back after a paused turn).
    QHash<curl_socket_t, Watch*> spareWatches_;
    static constexpr qsizetype MostSpareWatches = 8;
    QHash<QString, std::chrono::steady_clock::time_point> hostMovedAt_;
    int depth_ = 0;                                    // > 0 while curl runs: no handle may be removed then
    quint64 turn_ = 0;                                 // counts the calls into curl from this loop
    std::chrono::steady_clock::time_point actStarted_; // when curl was last called
};

// A time-out watched twice: by a timer of the event loop, and by curl's
// progress calls, which check whether it is due. curl may read a hostile
// answer for long within one call (a proxy's answer to CONNECT is read a
// byte at a time), and no timer of its thread can fire meanwhile.
class Countdown {
public:
    QTimer timer;
    void start(int ms);
    // From now, when it runs; its own time-out, which the transfer survived
    // (a window of the low-speed rule that moved enough, a wait for its
    // turn), leaves it running.
    void restart()
    {
        if (armed_)
            start(timer.interval());
    }
    void stop()
    {
        timer.stop();
        armed_ = false;
        held_ = false;
    }
    // Stops it for a while; resume() starts it anew, if it ran.
    void hold();
    void resume();
    bool isActive() const { return timer.isActive(); }
    bool isDue() const { return timer.isActive() && std::chrono::steady_clock::now() >= due_; }

private:
    std::chrono::steady_clock::time_point due_;
    bool armed_ = false; // started and not stopped (nor held)
    bool held_ = false;
};

// One CurlTransfer's work on the transport's thread: what it hands its
// transfer goes through their TransferLink, and it deletes itself once it
// has handed over its end or was aborted.
class CurlExchange : public QObject {
public:
    CurlExchange(std::shared_ptr<CurlEngine> engine, CurlRequest request, std::shared_ptr<TransferLink> link);
    ~CurlExchange() override;

    void start();
    // Stops it at once and deletes it; nothing more reaches its transfer.
    void abort();

    // Stops it with this failure (from a callback, or anywhere while it runs).
    void fail(const HttpError& error);

private:
    friend class CurlEngine;
    void finished(CURLcode code);
    // Hands the end to the transfer and goes.
    void finish();
    QUrl effectiveUrl() const;
    CountedBody takeCountedBody();
    QByteArray header(const QByteArray& name) const { return headerValue(headers_, name); }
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
    // The room in the budget of all replies in memory to ask for before
    // `size` more bytes of the body are taken (0: it has that room).
    qint64 roomToAsk(size_t size) const;
    // Whether its streamed body's sink holds the body in memory (from the
    // first time it is seen so).
    bool sinkInMemory();
    // The bytes handed to that sink since it was seen holding them: each
    // asked of the budget before it is taken, as any reply's. Those handed
    // over before were the buffer on their way to the file, which is
    // bounded (CurlRequest::streamBufferBytes) and never charged.
    qint64 heldStreamed() const { return heldFrom_ < 0 ? 0 : streamed_ - heldFrom_; }
    // Those bytes past the room asked for (a body that decoded to more)
    // are charged, whatever the budget: they are held already.
    void chargeStreamedHeld();
    // Paused by the budget (curl keeps the bytes it offered) until memory
    // comes back, which the budget says, or a retry finds.
    void waitForMemory();
    // `turn`: asked again on its own timer, not because memory came back.
    void retryMemory(bool turn);
    // curl goes on with a paused transfer.
    void resume();
    // Whether the body's next `size` bytes belong to the next turn of the
    // transport's loop: this one took its share already.
    bool turnTaken(size_t size);
    // Paused until the loop's next turn, after the sockets that are ready
    // (another transfer's answer) had theirs.
    void yieldTurn();
    // Gives the body's bytes back to that budget (and the body up).
    void dropBody();
    void begin();
    // At the end of a low-speed window (request_.deadlineMs): whether too
    // few bytes moved in it, or, waiting for its turn, none of its host's.
    bool tooSlow();
    // What moved either way, as the low-speed rule counts it: the bytes
    // received and those of the upload its peer took (handed to the socket
    // where the socket does not say).
    qint64 progress() const;
    // Bytes of the upload its peer has taken: those handed to the socket
    // less those the socket still holds unacknowledged.
    std::optional<qint64> peerTaken() const;
    // Looks at the upload's peer while its bytes wait in the socket (on
    // peerWatch_'s timer, and before a silence ends the transfer): whether
    // it took some of them since the last look while nothing new was
    // handed; its silence countdowns then start anew.
    bool peerTookMore();
    void watchPeer();
    HttpError overBudgetError() const;
    // The most decoded bytes its body may have, held or streamed; -1 none.
    qint64 bodyBound() const { return request_.maxBodyBytes >= 0 ? request_.maxBodyBytes : request_.maxStreamedBytes; }
    int moved(curl_off_t downloadTotal, curl_off_t downloaded, curl_off_t uploadTotal, curl_off_t uploaded);
    // Posts the progress to the transfer when its pace allows (`ended`: the
    // last figures, if not told yet).
    void tellUpload(bool ended);
    void tellDownload(bool ended);
    // Whether the progress is to be posted now; otherwise, when it is held
    // back by its pace, progressPace_ tells it later.
    bool paced(TransferLink::Progress& progress, bool ended);

    static size_t headerCallback(char* data, size_t size, size_t count, void* self);
    static size_t writeCallback(char* data, size_t size, size_t count, void* self);
    static size_t readCallback(char* buffer, size_t size, size_t count, void* self);
    static int seekCallback(void* self, curl_off_t offset, int origin);
    size_t giveBody(char* buffer, size_t room);
    // Paused while its file worker is behind (a full buffer of a download,
    // an empty one of an upload), until the worker wakes it.
    void waitForFile();
    void fileMoved();
    static int progressCallback(void* self, curl_off_t dlTotal, curl_off_t dlNow, curl_off_t ulTotal, curl_off_t ulNow);
    static int beforeRequestCallback(void* self, char* primaryIp, char* localIp, int primaryPort, int localPort);
    static int resolverStartCallback(void* resolverState, void* reserved, void* self);
    static int socketOptionCallback(void* self, curl_socket_t socket, curlsocktype purpose);
    bool mayRequest();

    std::shared_ptr<CurlEngine> engine_; // kept while it runs
    CurlEngine& multi_;
    std::shared_ptr<TransferLink> link_;
    const CurlRequest request_;
    CURL* easy_;
    curl_slist* headerList_ = nullptr;
    char errorText_[CURL_ERROR_SIZE] = {};
    bool attached_ = false; // added to its CurlEngine and not removed
    bool inCurl_ = false;   // handed to curl (not waiting for its turn)
    QString countedHost_;   // in curl: the host its place counts against
    bool sharing_ = false;  // its handle uses the transport's cookie list
    bool stopped_ = false;  // stopped by us: curl's callbacks refuse the rest
    bool beenOnHttps_ = false;
    // Curl has begun to work on it (a lookup, a socket, a request): until
    // then it waits in curl's queue for a connection to its host, and its
    // time-outs do not run.
    bool begun_ = false;
    bool ended_ = false; // its end was handed over, or it was aborted
    // Its body's part in the budget of replies in memory: the room it was
    // given, and once whole, what its finished body still counts.
    ReplyShare share_;
    qint64 granted_ = 0;
    qint64 handedOver_ = 0;
    qint64 announced_ = -1; // a body in memory whose length came in its head (its pieces' bound)
    bool waitingForMemory_ = false;
    QTimer memoryRetry_;
    // The most body bytes one transfer takes in one turn of the loop (one
    // call into curl) while another transfer shares its thread: curl would
    // read a fast socket up to 100 times its buffer before it looks at any
    // other, so a short request handed over or an answer ready meanwhile
    // would wait behind megabytes of a download. A transfer alone on its
    // thread takes what curl reads.
    static constexpr qint64 MostBytesPerTurn = 64 * 1024;
    // A file's body is read in pieces of this size (curl's own tool reads
    // 100 kB; a larger piece costs more whenever a full file buffer pauses
    // the transfer, as curl then keeps a copy of it), and takes eight in a
    // turn beside another file: a pause and a resumption every 64 kB cost
    // two files at once a third more than curl.
    static constexpr qint64 FileReadBytes = 64 * 1024;
    // An upload goes out 64 kB at a time, as curl's own tool sends: the
    // bytes read into the buffer, searched for the boundary and copied to
    // the socket stay in the processor's nearest caches. A 512 kB buffer
    // made an eighth of the sends, yet cost a gigabyte a fifth more
    // processor time, each copy reaching further out for its bytes.
    static constexpr qint64 UploadBufferBytes = 64 * 1024;
    static constexpr qint64 MostFileBytesPerTurn = 8 * FileReadBytes;
    quint64 turnSeen_ = 0;  // the turn turnBytes_ counts
    qint64 turnBytes_ = 0;  // body bytes taken in it
    bool yielding_ = false; // paused until the next turn
    Countdown idle_;
    Countdown deadline_;
    Countdown headDeadline_;

    // The most bytes one answer's head may take (curl's own bound of it
    // would read as a lost connection).
    static constexpr qint64 MostHeadBytes = 256 * 1024;
    // The most time curl may spend reading a head within one call (a
    // proxy's answer to CONNECT, read a byte at a time, past the bytes
    // below): every other transfer of the thread waits meanwhile, and a
    // proxy's whole head comes in one read of far fewer bytes.
    static constexpr std::chrono::milliseconds MostHeadReadTime{5};
    static constexpr int MostCallsInOneHeadRead = 1000;
    std::chrono::steady_clock::time_point callsSeenIn_; // the curl call its progress calls were counted in
    int callsInOneAct_ = 0;
    qint64 headBytes_ = 0; // of the current answer's head
    int status_ = 0;
    HttpHeaders headers_;
    bool headDone_ = false;
    BodyBuffer body_;
    std::vector<std::unique_ptr<BodyInflater>> inflaters_; // in the order they decode
    bool writeFailed_ = false;
    // The file work: a streamed body on its way to onBody, an upload's body
    // read ahead from its pieces.
    std::shared_ptr<BodySpool> spool_;
    qint64 streamed_ = 0;  // decoded bytes handed to it
    qint64 heldFrom_ = -1; // streamed_ when its sink was first seen holding the body in memory
    std::shared_ptr<BodySource> source_;
    bool waitingForFile_ = false;
    bool waitingForSpool_ = false; // ended, its last bytes still being written
    bool bodyHeldWatched_ = false;
    bool setCookies_ = false; // an answer of it set cookies
    // The cookies were forgotten while it ran (a sign-out): those its
    // answers set are dropped, at the end of each head, and what the list
    // held of their names before the head (the next session's) is kept.
    bool cookiesCleared_ = false;
    QSet<QByteArray> droppedCookies_;
    QList<QByteArray> cookiesBefore_;
    std::optional<HttpError> error_;
    qint64 uploaded_ = 0; // as curl counts them
    qint64 downloaded_ = 0;
    qint64 reportedUp_ = 0; // as the transfer was told
    qint64 reportedDown_ = 0;
    qint64 movedAtMark_ = 0; // progress() when the low-speed window last began
    // The upload's peer, looked at every eighth of its silence countdowns
    // while what was handed waits unacknowledged: on a slow link the
    // kernel's and the network's buffers take the whole body of a photo in
    // seconds and pass it on for minutes, with nothing handed meanwhile.
    QTimer peerWatch_;
    QTimer progressPace_;
    // The socket curl last watched for it (curl's own "active socket" is
    // known only once a transfer is done).
    curl_socket_t socket_ = CURL_SOCKET_BAD;
    qint64 uploadedAtLook_ = -1; // uploaded_ at the last look; -1 before the first
    qint64 takenAtLook_ = -1;    // what the peer had taken then
};

} // namespace plat::detail
