#include "platform/net/FileWork.h"

#include "platform/dispatch/HandOver.h"
#include "platform/foundation/AppTeardown.h"
#include "platform/net/BytesSearch.h"

#include <QFile>
#include <QThreadPool>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>

#include <sys/uio.h>

namespace plat::detail {

namespace {

// Threads for the file work of every transfer: a few, so one slow disk
// does not hold another transfer's file.
QThreadPool& fileWorkers()
{
    static QThreadPool* const pool = [] {
        auto* made = new QThreadPool;
        made->setMaxThreadCount(8);
        made->setObjectName(QStringLiteral("net file work"));
        joinAtApplicationTeardown(made);
        return made;
    }();
    return *pool;
}

constexpr qsizetype BlockBytes = 256 * 1024;
std::atomic<quint64> workerBlocks{0};
// A spool hands its bytes to the worker once this many wait (a quarter of
// a smaller spool), or this long after its last hand-over.
constexpr qsizetype WakeBytes = 256 * 1024;
constexpr std::chrono::milliseconds WakeAfter{50};
constexpr size_t SpareBlocks = 4;

// Blocks are used again rather than made anew: memory just given back to
// the system would be faulted in again page by page.
QByteArray takeSpare(std::vector<QByteArray>& spare)
{
    if (spare.empty())
        return {};
    QByteArray block = std::move(spare.back());
    spare.pop_back();
    return block;
}

void keepSpare(std::vector<QByteArray>& spare, QByteArray block, size_t most = SpareBlocks)
{
    if (spare.size() < most && block.isDetached()) {
        block.resize(0); // keeps its room
        spare.push_back(std::move(block));
    }
}
// Handed to a sink at most this much at a time: an abort that waits for a
// write under way waits for this little.
constexpr qsizetype WriteBytes = 64 * 1024;

} // namespace

BodySpool::BodySpool(Sink sink, qsizetype mostBytes)
    : sink_(std::move(sink))
    , mostBytes_(std::max<qsizetype>(mostBytes, 64 * 1024))
    , handOverBytes_(std::min(WakeBytes, mostBytes_ / 4))
{
}

void BodySpool::setWake(std::function<void()> wake)
{
    std::lock_guard lock(mutex_);
    wake_ = std::move(wake);
}

bool BodySpool::full()
{
    std::lock_guard lock(mutex_);
    if (bytes_ + filling_.size() < mostBytes_)
        return false;
    if (!filling_.isEmpty())
        handOverLocked();
    wantsRoom_ = true;
    startWorker();
    return true;
}

void BodySpool::offer(const char* data, qsizetype size)
{
    {
        std::lock_guard lock(mutex_);
        if (failed_ || detached_ || size <= 0)
            return;
    }
    while (size > 0) {
        if (filling_.capacity() == 0) {
            {
                std::lock_guard lock(mutex_);
                filling_ = takeSpare(spare_);
            }
            filling_.reserve(handOverBytes_);
        }
        const qsizetype n = std::min(size, handOverBytes_ - filling_.size());
        filling_.append(data, n);
        data += n;
        size -= n;
        if (filling_.size() >= handOverBytes_)
            handOver();
    }
    // A slow download's bytes reach the worker (its file, its progress)
    // within a moment even while the block is not full.
    if (!filling_.isEmpty() && std::chrono::steady_clock::now() - lastHandOver_ >= WakeAfter)
        handOver();
}

void BodySpool::handOver()
{
    std::lock_guard lock(mutex_);
    handOverLocked();
}

void BodySpool::handOverLocked()
{
    lastHandOver_ = std::chrono::steady_clock::now();
    QByteArray block = std::exchange(filling_, QByteArray());
    if (failed_ || detached_)
        return;
    bytes_ += block.size();
    blocks_.push_back(std::move(block));
    startWorker();
}

void BodySpool::close()
{
    if (!filling_.isEmpty())
        handOver();
    std::lock_guard lock(mutex_);
    closed_ = true;
    if (!blocks_.empty() && !failed_ && !detached_)
        startWorker(); // what is left goes; the worker wakes once drained
    else if (!running_ && wake_)
        wake_();
}

bool BodySpool::drained() const
{
    std::lock_guard lock(mutex_);
    return !running_ && ((blocks_.empty() && filling_.isEmpty()) || failed_);
}

bool BodySpool::failed() const
{
    std::lock_guard lock(mutex_);
    return failed_;
}

void BodySpool::detach()
{
    std::lock_guard lock(mutex_);
    detached_ = true;
    wake_ = nullptr;
    blocks_.clear();
    filling_ = QByteArray();
}

void BodySpool::startWorker()
{
    if (std::exchange(running_, true))
        return;
    startOnPool(fileWorkers(), [self = shared_from_this()] { self->drain(); });
}

void BodySpool::drain()
{
    for (;;) {
        QByteArray block;
        {
            std::lock_guard lock(mutex_);
            if (blocks_.empty() || failed_ || detached_) {
                running_ = false;
                blocks_.clear();
                bytes_ = 0;
                if ((closed_ || wantsRoom_) && wake_)
                    wake_();
                return;
            }
            block = std::move(blocks_.front());
            blocks_.pop_front();
        }
        bool written = true;
        for (qsizetype at = 0; written && at < block.size(); at += WriteBytes)
            written = sink_(block.constData() + at, std::min(WriteBytes, block.size() - at));
        std::lock_guard lock(mutex_);
        bytes_ -= block.size();
        keepSpare(spare_, std::move(block), size_t(mostBytes_ / handOverBytes_ + 1));
        if (!written) {
            failed_ = true;
            blocks_.clear();
            bytes_ = 0;
            running_ = false;
            if (wake_)
                wake_();
            return;
        }
        if (wantsRoom_ && bytes_ <= mostBytes_ / 2) {
            wantsRoom_ = false;
            if (wake_)
                wake_();
        }
    }
}

BodySource::BodySource(QList<MultipartForm::Piece> pieces, QByteArray watchFor)
    : pieces_(std::move(pieces))
    , watchFor_(std::move(watchFor))
{
}

BodySource::~BodySource() = default;

void BodySource::setWake(std::function<void()> wake)
{
    std::lock_guard lock(mutex_);
    wake_ = std::move(wake);
}

void BodySource::start()
{
    std::lock_guard lock(mutex_);
    startWorker();
}

void BodySource::startWorker()
{
    if (running_ || ended_ || failed_ || detached_ || readyBytes_ >= MostBytes)
        return;
    running_ = true;
    startOnPool(fileWorkers(), [self = shared_from_this()] { self->fill(); });
}

BodySource::Take BodySource::take(char* buffer, size_t room, size_t* given)
{
    std::lock_guard lock(mutex_);
    *given = 0;
    while (*given < room && !ready_.empty()) {
        const QByteArray& front = ready_.front();
        const size_t n = std::min(room - *given, size_t(front.size() - frontTaken_));
        std::memcpy(buffer + *given, front.constData() + frontTaken_, n);
        *given += n;
        frontTaken_ += qsizetype(n);
        readyBytes_ -= qsizetype(n);
        if (frontTaken_ == front.size()) {
            keepSpare(spare_, std::move(ready_.front()));
            ready_.pop_front();
            frontTaken_ = 0;
        }
    }
    if (*given == 0 && !running_ && !failed_ && !detached_) {
        followRestart();
        if (!ended_ && !readHere(buffer, room, given) && !failed_)
            startWorker();
    }
    if (readAhead_ && readyBytes_ <= MostBytes / 2)
        startWorker();
    if (*given > 0)
        return Take::Bytes;
    if (failed_)
        return Take::Failed;
    if (ended_)
        return Take::End;
    wantsBytes_ = true;
    return Take::NotYet;
}

void BodySource::restart()
{
    std::lock_guard lock(mutex_);
    ++generation_;
    ready_.clear();
    readyBytes_ = 0;
    frontTaken_ = 0;
    ended_ = false;
}

void BodySource::detach()
{
    std::lock_guard lock(mutex_);
    detached_ = true;
    wake_ = nullptr;
    ready_.clear();
    readyBytes_ = 0;
}

QString BodySource::error() const
{
    std::lock_guard lock(mutex_);
    return error_;
}

bool BodySource::heldWatched() const
{
    std::lock_guard lock(mutex_);
    return heldWatched_;
}

quint64 BodySource::blocksReadByWorkers()
{
    return workerBlocks.load();
}

void BodySource::followRestart()
{
    if (readGeneration_ == generation_)
        return;
    readGeneration_ = generation_;
    piece_ = 0;
    pieceOffset_ = 0;
    file_.reset();
    fileTail_.clear();
    readAhead_ = false;
}

void BodySource::fill()
{
    for (;;) {
        {
            std::lock_guard lock(mutex_);
            if (detached_ || failed_ || readyBytes_ >= (readAhead_ ? MostBytes : 1)
                || (ended_ && readGeneration_ == generation_)) {
                running_ = false;
                return;
            }
            followRestart();
        }
        QByteArray block;
        {
            std::lock_guard lock(mutex_);
            block = takeSpare(spare_);
        }
        bool last = false;
        QString failure;
        const bool read = readNext(&block, &last, &failure);
        workerBlocks.fetch_add(1, std::memory_order_relaxed);
        std::lock_guard lock(mutex_);
        if (readGeneration_ != generation_)
            continue; // sent again from the start meanwhile
        if (!read) {
            failed_ = true;
            error_ = failure;
        } else {
            if (!block.isEmpty()) {
                readyBytes_ += block.size();
                ready_.push_back(std::move(block));
            }
            ended_ = last;
        }
        if (wantsBytes_ && (!ready_.empty() || failed_ || ended_)) {
            wantsBytes_ = false;
            if (wake_)
                wake_();
        }
        // Without read-ahead a worker reads the one block it was started
        // for and the transport's thread reads on from there: it stops here,
        // since that block may already have been taken by the time the loop
        // looked at what is ready again, and it would read another.
        if (!readAhead_) {
            running_ = false;
            return;
        }
    }
}

const MultipartForm::Piece* BodySource::unfinishedPiece(qint64* length)
{
    while (piece_ < pieces_.size()) {
        const MultipartForm::Piece& piece = pieces_[piece_];
        *length = piece.filePath.isEmpty() ? piece.bytes.size() : piece.fileSize;
        if (pieceOffset_ < *length)
            return &piece;
        ++piece_;
        pieceOffset_ = 0;
        file_.reset();
    }
    return nullptr;
}

bool BodySource::readHere(char* buffer, size_t room, size_t* given)
{
    qint64 length = 0;
    if (const MultipartForm::Piece* current = unfinishedPiece(&length)) {
        const MultipartForm::Piece& piece = *current;
        const qint64 want = std::min<qint64>(qint64(room), length - pieceOffset_);
        if (piece.filePath.isEmpty()) {
            std::memcpy(buffer, piece.bytes.constData() + pieceOffset_, size_t(want));
            pieceOffset_ += want;
            *given = size_t(want);
            return true;
        }
#ifdef RWF_NOWAIT
        if (!file_ || readAhead_)
            return false; // opened by the worker, which may wait for that
        // Only what the system holds already: a read that would wait on the
        // disk fails at once, and so does anything unusual (a file that got
        // shorter, one on a file system that cannot answer so): the worker
        // reads those, and tells what went wrong.
        iovec part{buffer, size_t(want)};
        const ssize_t read = ::preadv2(file_->handle(), &part, 1, off_t(pieceOffset_), RWF_NOWAIT);
        if (read <= 0) {
            readAhead_ = true;
            return false;
        }
        if (!watchFor_.isEmpty() && holdsWatched(buffer, qsizetype(read))) {
            error_ = QStringLiteral("%1 holds the form's boundary").arg(piece.filePath);
            heldWatched_ = true;
            failed_ = true;
            return false;
        }
        pieceOffset_ += read;
        *given = size_t(read);
        return true;
#else
        return false;
#endif
    }
    ended_ = true;
    return true;
}

bool BodySource::readNext(QByteArray* block, bool* last, QString* failure)
{
    qint64 length = 0;
    if (const MultipartForm::Piece* current = unfinishedPiece(&length)) {
        const MultipartForm::Piece& piece = *current;
        const qint64 want = std::min<qint64>(BlockBytes, length - pieceOffset_);
        if (piece.filePath.isEmpty()) {
            block->resize(0);
            block->append(piece.bytes.constData() + pieceOffset_, qsizetype(want));
        } else {
            if (!file_) {
                file_ = std::make_unique<QFile>(piece.filePath);
                fileTail_.clear();
                if (!file_->open(QIODevice::ReadOnly)) {
                    *failure = piece.filePath;
                    return false;
                }
            }
            block->resize(qsizetype(want));
            // At the body's place: the transport's thread may have read up
            // to here itself.
            if ((file_->pos() != pieceOffset_ && !file_->seek(pieceOffset_))
                || file_->read(block->data(), want) != want) {
                *failure = QStringLiteral("%1 became shorter while it was sent").arg(piece.filePath);
                return false;
            }
            if (!watchFor_.isEmpty() && holdsWatched(block->constData(), block->size())) {
                *failure = QStringLiteral("%1 holds the form's boundary").arg(piece.filePath);
                std::lock_guard lock(mutex_);
                heldWatched_ = true;
                return false;
            }
        }
        pieceOffset_ += want;
        return true;
    }
    *last = true;
    return true;
}

bool BodySource::holdsWatched(const char* data, qsizetype size)
{
    // Looked for where the last read and this one meet, then in this one,
    // without copying the read: only the few bytes at the seam are kept.
    const qsizetype keep = watchFor_.size() - 1;
    const QByteArray seam = fileTail_ + QByteArray::fromRawData(data, std::min(size, keep));
    if (findBytes(seam.constData(), seam.size(), watchFor_) >= 0 || findBytes(data, size, watchFor_) >= 0)
        return true;
    fileTail_ = size >= keep ? QByteArray(data + size - keep, keep) : seam.right(keep);
    return false;
}

} // namespace plat::detail
