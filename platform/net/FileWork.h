#pragma once

#include "platform/net/MultipartForm.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <chrono>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

class QFile;

namespace plat::detail {

// The file work of transfers that may wait on a disk runs on workers of
// its own, never on the transport's thread: a slow disk (a card, a network
// home folder, a pipe drained slowly) holds back only its own transfer.
// (An upload's read that the system answers from memory at once is made on
// the transport's thread: BodySource.) Each transfer's work
// is in a bounded buffer between curl and the file; the transfer pauses
// while the buffer is full (a download) or empty (an upload), and the
// worker wakes it when that changed.

// A streamed body on its way to its sink (the transfer's onBody, which
// writes a file), handed over in order by a file worker. The transfer's
// thread (the only one that offers, closes or detaches it) fills one block
// at a time outside the lock, so a worker writing the block before never
// waits for that copy, and hands it over whole.
class BodySpool : public std::enable_shared_from_this<BodySpool> {
public:
    // False: the bytes were not taken (a failed write, a transfer gone).
    using Sink = std::function<bool(const char* data, qsizetype size)>;
    // Holds at most `mostBytes` on their way (then it is full).
    BodySpool(Sink sink, qsizetype mostBytes);
    // Called on a worker, under the spool's lock, when the spool has room
    // again after it was full, is drained after close(), or failed. Cleared
    // by detach().
    void setWake(std::function<void()> wake);
    // Whether it is full (then it wakes once it has room again).
    bool full();
    void offer(const char* data, qsizetype size);
    // No more bytes come; it wakes once all were handed over.
    void close();
    bool drained() const;
    bool failed() const;
    // Its transfer goes: what is left is dropped, and it wakes no more.
    void detach();

private:
    void drain();
    void startWorker(); // under the lock
    // The block being filled goes to the worker.
    void handOver();
    void handOverLocked();

    mutable std::mutex mutex_;
    std::deque<QByteArray> blocks_;
    qsizetype bytes_ = 0; // in the blocks, and in the one being handed over
    bool running_ = false;
    bool closed_ = false;
    bool failed_ = false;
    bool detached_ = false;
    bool wantsRoom_ = false;
    // Written blocks, to be filled again, the last written first: memory
    // given back would be faulted in again page by page, and the block
    // written last is the likeliest to be in the processor's caches still.
    // Kept for as many blocks as the spool holds at its fullest.
    std::vector<QByteArray> spare_;
    QByteArray filling_; // the transfer's thread's only, outside the lock
    const Sink sink_;
    const qsizetype mostBytes_;
    const qsizetype handOverBytes_;                      // a block goes once it holds this many
    std::chrono::steady_clock::time_point lastHandOver_; // the transfer's thread's only
    std::function<void()> wake_;
};

// A request's body from its pieces (bytes in memory, files from disk). A
// file's bytes that the system holds in memory already (a file just made or
// read, as most uploads are) are read by take() straight into curl's buffer,
// on the transport's thread, as curl's own tool reads them: no copy through a
// block, no hand-over to another thread and back. Reads that would wait on
// the disk, and the opening of each file, are a file worker's: it reads
// ahead of curl within a bounded buffer. A file whose bytes hold `watchFor`
// stops it (heldWatched()).
class BodySource : public std::enable_shared_from_this<BodySource> {
public:
    // A few blocks ahead of curl: enough that it never waits on a disk that
    // keeps up, and few enough that the blocks are used again while the
    // processor's caches still hold them (4 MB ahead cost an upload a fifth
    // more processor time in copies from memory).
    static constexpr qsizetype MostBytes = 1024 * 1024;
    enum class Take { Bytes, NotYet, End, Failed };

    BodySource(QList<MultipartForm::Piece> pieces, QByteArray watchFor);
    ~BodySource();
    // Called on a worker, under the source's lock, when bytes came after a
    // take() found none, or it failed. Cleared by detach().
    void setWake(std::function<void()> wake);
    // Starts reading ahead.
    void start();
    // Copies what is ready into `buffer`, at most `room` bytes, or reads it
    // there when that needs no wait.
    Take take(char* buffer, size_t room, size_t* given);
    // From the start again (a redirect that sends the body again).
    void restart();
    void detach();
    QString error() const;
    bool heldWatched() const;
    // Blocks of bodies read by a file worker so far (in the process): one
    // for each file opened, and the reads that would have waited on a disk.
    static quint64 blocksReadByWorkers();

private:
    void fill();
    void startWorker(); // under the lock
    // Back to the body's start after a restart (under the lock, no worker
    // running).
    void followRestart();
    // Reads into `buffer` what can be read without waiting (under the lock,
    // no worker running); false: the worker is to read it.
    bool readHere(char* buffer, size_t room, size_t* given);
    // The next stretch of the body, read from where the worker is.
    bool readNext(QByteArray* block, bool* last, QString* failure);
    // The piece the body goes on with and its length in bytes, past those
    // read to their end (their file closed); null when none is left.
    const MultipartForm::Piece* unfinishedPiece(qint64* length);
    bool holdsWatched(const char* data, qsizetype size);

    mutable std::mutex mutex_;
    const QList<MultipartForm::Piece> pieces_;
    const QByteArray watchFor_;
    std::deque<QByteArray> ready_;
    qsizetype readyBytes_ = 0;
    qsizetype frontTaken_ = 0; // of ready_.front()
    quint64 generation_ = 0;   // a restart begins a new one
    bool running_ = false;
    bool ended_ = false;
    bool failed_ = false;
    bool heldWatched_ = false;
    bool detached_ = false;
    bool wantsBytes_ = false;
    // The disk did not have the next bytes at once: the worker reads ahead
    // (until a restart); otherwise it reads one block (opening a file).
    bool readAhead_ = false;
    std::vector<QByteArray> spare_; // sent blocks, to be read into again
    QString error_;
    std::function<void()> wake_;
    // The worker's place in the body (only one worker reads at a time).
    quint64 readGeneration_ = 0;
    qsizetype piece_ = 0;
    qint64 pieceOffset_ = 0;
    std::unique_ptr<QFile> file_;
    QByteArray fileTail_; // the last bytes read of the file, for the watched bytes across two reads
};

} // namespace plat::detail
