#include "platform/net/FileDownload.h"

#include "platform/net/CurlTransfer.h"

#include "platform/crypto/Digest.h"
#include "platform/crypto/Hex.h"
#include "platform/dispatch/Dispatch.h"
#include "platform/foundation/AppFolders.h"
#include "platform/foundation/RemoveAway.h"
#include "platform/foundation/WholeFile.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QLoggingCategory>
#include <QMutex>
#include <QPointer>
#include <QRegularExpression>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <atomic>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

Q_LOGGING_CATEGORY(lcDownload, "platform.download")

namespace plat {

namespace {

// "bytes 100-199/200": the first byte and the whole length (-1 for "*").
bool readContentRange(const QByteArray& value, qint64* first, qint64* total)
{
    static const QRegularExpression pattern(QStringLiteral("^\\s*bytes\\s+(\\d+)-(\\d+)/(\\d+|\\*)\\s*$"));
    const QRegularExpressionMatch match = pattern.match(QString::fromLatin1(value));
    if (!match.hasMatch())
        return false;
    *first = match.captured(1).toLongLong();
    *total = match.captured(3) == QLatin1String("*") ? -1 : match.captured(3).toLongLong();
    return true;
}

// What tells one version of the file from another: a strong ETag, else
// Last-Modified (a weak tag may not stand in "If-Range"); empty when the
// answer has neither. Kept as the header line it came in.
QByteArray validatorOf(const detail::CurlTransfer& answer)
{
    const QByteArray tag = answer.header("ETag").trimmed();
    if (!tag.isEmpty() && !tag.startsWith("W/"))
        return "ETag: " + tag;
    const QByteArray modified = answer.header("Last-Modified").trimmed();
    if (!modified.isEmpty())
        return "Last-Modified: " + modified;
    return {};
}

// Closes the part without the close's cost on this thread: a large file's
// last close can make the file system write it out (ext4 does so for a file
// that was truncated and filled again), so the descriptor, which the part
// does not own, is closed on a worker.
void closeAway(QFile& file)
{
    if (!file.isOpen())
        return;
    file.flush();
    const int descriptor = file.handle();
    file.close();
    if (descriptor >= 0)
        globalQueue().async([descriptor] { ::close(descriptor); });
}

// Which file a part is, and how long: what was written is what is moved.
struct FileIdentity {
    dev_t device = 0;
    ino_t inode = 0;
    qint64 bytes = -1;

    bool operator==(const FileIdentity&) const = default;
};

FileIdentity identityOf(int descriptor)
{
    struct stat status {};
    if (descriptor < 0 || ::fstat(descriptor, &status) != 0)
        return {};
    return {status.st_dev, status.st_ino, qint64(status.st_size)};
}

FileIdentity identityOf(const QString& path)
{
    struct stat status {};
    if (::stat(QFile::encodeName(path).constData(), &status) != 0)
        return {};
    return {status.st_dev, status.st_ino, qint64(status.st_size)};
}

// What the worker's end of a download makes of the kept part: moved to the
// target when it is still the file the transfer completed, never otherwise.
std::optional<HttpError> moveIntoPlace(const QUrl& url, const QString& part, const FileIdentity& written,
                                       const QString& target)
{
    if (written.bytes < 0 || identityOf(part) != written) {
        // Not the part this transfer wrote and checked (something else
        // replaced or changed it): nothing goes to the target.
        return HttpError::transport(HttpError::CannotWriteToFile, url, QStringLiteral("the part changed"));
    }
    QDir().mkpath(QFileInfo(target).absolutePath());
    if (QFileInfo::exists(target)) {
        // Never overwritten: the one there stays, this copy is dropped.
        QFile::remove(part);
        QFile::remove(FileDownload::validatorPathForUrl(url));
        return HttpError::transport(HttpError::CannotWriteToFile, url, QStringLiteral("file exists"));
    }
    if (!QFile::rename(part, target)) {
        // Another file system: copied under a name of its own, then renamed,
        // so the target never holds half a file.
        // Named after the kept part: a target name may already be as long
        // as the file system allows.
        const QString staging = QFileInfo(target).absolutePath() + QStringLiteral("/.") + QFileInfo(part).fileName();
        QFile::remove(staging);
        if (!QFile::copy(part, staging) || !QFile::rename(staging, target)) {
            QFile::remove(staging);
            return HttpError::transport(HttpError::CannotWriteToFile, url, QStringLiteral("cannot move"));
        }
        QFile::remove(part);
    }
    QFile::remove(FileDownload::validatorPathForUrl(url));
    return std::nullopt;
}

// The kept part's file. The job opens and judges it (the head on the
// transport's thread), the transfer's file worker writes the body into it;
// both hold it, so a pause or a cancel lets go of it at once: a write the
// disk holds up finishes on the worker, which then writes no more and
// closes the file, and no other thread waits for it.
struct PartFile {
    explicit PartFile(const QString& path) : file(path) {}
    ~PartFile() { closeAway(file); }

    // On the file worker: the body's bytes, in order; false when a write
    // failed (or the job let go).
    bool write(const char* data, qsizetype size)
    {
        if (dropped)
            return false;
        if (!taking)
            return true; // an answer that is not the file
        if (file.write(data, size) != size)
            return false;
        soFar += size;
        return true;
    }

    QFile file;
    std::atomic<bool> taking = false;  // the head was taken: the body is the file's
    std::atomic<bool> dropped = false; // let go by the job: nothing more is written
    std::atomic<qint64> soFar = 0;     // bytes of the file in the part
};

} // namespace

class FileDownload::Job : public QObject {
public:
    // The job for this download: the running one of its address and
    // target, joined; a new one when none runs (`made`); nullptr with the
    // refusal when another job writes its part or its target.
    static Job* forDownload(const FileDownload& download, bool* made, std::optional<HttpError>* refusal);
    ~Job() override;

    void attach(FileDownload* download);
    // The download no longer waits; the last one to go stops the transfer.
    void detach(FileDownload* download);
    bool isRunning() const { return transfer_ != nullptr; }
    qint64 resumedFrom() const { return resumedFrom_; }
    void start();

private:
    enum class Headers { Taken, NotTheFile, FileChanged };
    explicit Job(const FileDownload& download);
    void send(bool withRange);
    Headers takeHeaders();
    void keepValidator();
    void startOver();
    bool freshPart();
    bool openPart();
    void dropTransfer();
    // Lets go of the part (its transfer's worker may still be writing into
    // it) for a part file of its own, not open yet.
    void letGoOfPart();
    bool takeHead();
    void transferFinished();
    void fail(const HttpError& error);
    void succeed();
    void report();
    void reportTo(FileDownload* download);
    void deliver(const std::optional<HttpError>& error);
    void forget();

    struct Registry {
        QMutex lock;
        QHash<QString, Job*> byPart; // running jobs, by the part they write
    };
    static Registry& registry();

    const QUrl url_;
    const QString targetPath_;
    const QString targetKey_; // the target as an absolute path
    const QString partPath_;
    const bool shouldResume_;
    const int timeoutMs_;
    const qint64 knownLength_;
    QList<QPointer<FileDownload>> downloads_; // the ones waiting for it

    detail::CurlMulti* network_ = nullptr;     // the transport: libcurl on this thread's event loop
    detail::CurlTransfer* transfer_ = nullptr; // the running one
    std::shared_ptr<PartFile> part_;
    // Set by the head (the transport's thread) and the body (a file worker), read here
    // for progress outside the transfer's callbacks (a download joining).
    qint64 offset_ = 0;                 // bytes of the file the reply's body starts at
    std::atomic<qint64> expected_ = -1; // bytes of the whole file, -1 unknown
    std::atomic<qint64> resumedFrom_ = 0;
    QByteArray validator_; // "ETag: …" or "Last-Modified: …" of the kept part; empty unknown
    std::atomic<bool> headersTaken_ = false;
    bool retriedWhole_ = false;
    bool finished_ = false;
    bool registered_ = false;
};

FileDownload::Job::Registry& FileDownload::Job::registry()
{
    static Registry* const instance = new Registry;
    return *instance;
}

FileDownload::Job* FileDownload::Job::forDownload(const FileDownload& download, bool* made,
                                                  std::optional<HttpError>* refusal)
{
    Registry& jobs = registry();
    const QMutexLocker locked(&jobs.lock);
    const QString part = temporaryPathForUrl(download.url_);
    const QString target = QFileInfo(download.targetPath_).absoluteFilePath();
    for (Job* job : std::as_const(jobs.byPart)) {
        const bool samePart = job->partPath_ == part;
        const bool sameTarget = job->targetKey_ == target;
        if (!samePart && !sameTarget)
            continue;
        if (samePart && sameTarget && job->thread() == QThread::currentThread())
            return job;
        *refusal = HttpError::transport(HttpError::CannotWriteToFile, download.url_,
                                        samePart ? QStringLiteral("the address is being downloaded elsewhere")
                                                 : QStringLiteral("another download is writing this file"));
        return nullptr;
    }
    Job* job = new Job(download);
    jobs.byPart.insert(part, job);
    job->registered_ = true;
    *made = true;
    return job;
}

// Unregistered once its result is known (or nobody waits any more), so the
// next download of the address starts a job of its own.
void FileDownload::Job::forget()
{
    if (!std::exchange(registered_, false))
        return;
    Registry& jobs = registry();
    const QMutexLocker locked(&jobs.lock);
    jobs.byPart.remove(partPath_);
}

FileDownload::Job::Job(const FileDownload& download)
    : url_(download.url_)
    , targetPath_(download.targetPath_)
    , targetKey_(QFileInfo(download.targetPath_).absoluteFilePath())
    , partPath_(temporaryPathForUrl(download.url_))
    , shouldResume_(download.shouldResume_)
    , timeoutMs_(download.timeoutMs_)
    , knownLength_(download.knownLength_)
    , part_(std::make_shared<PartFile>(partPath_))
{
}

FileDownload::Job::~Job()
{
    forget();
    dropTransfer();
    part_->dropped = true;
}

void FileDownload::Job::attach(FileDownload* download)
{
    downloads_.append(download);
    download->job_ = this;
    if (headersTaken_) {
        // Joined midway: the bar shows where the transfer is at once.
        QTimer::singleShot(0, download, [this, self = QPointer<Job>(this), download] {
            if (self && download->job_ == this)
                reportTo(download);
        });
    }
}

void FileDownload::Job::detach(FileDownload* download)
{
    download->job_ = nullptr;
    downloads_.removeIf([download](const QPointer<FileDownload>& one) { return !one || one == download; });
    if (!downloads_.isEmpty() || finished_)
        return; // others wait, or the complete file is being put in place
    // Nobody waits: the transfer stops and what arrived is kept. Nothing
    // here waits for the disk: a write under way ends on its worker.
    forget();
    dropTransfer();
    deleteLater();
}

void FileDownload::Job::start()
{
    QDir().mkpath(QFileInfo(partPath_).absolutePath());
    // A kept part counts only with the server's validator of it: without
    // one nothing tells whether the file changed since, and a resume could
    // join two versions, so the download starts over.
    QFile kept(validatorPathForUrl(url_));
    validator_ = shouldResume_ && kept.open(QIODevice::ReadOnly) ? kept.read(1024).trimmed() : QByteArray();
    const bool known = !validator_.isEmpty();
    if (!openPart()) {
        QTimer::singleShot(0, this, [this] {
            fail(HttpError::transport(HttpError::CannotWriteToFile, url_, part_->file.errorString()));
        });
        return;
    }
    send(known);
}

void FileDownload::Job::send(bool withRange)
{
    part_->soFar = withRange ? part_->file.size() : 0;
    if (!withRange) {
        if (!freshPart()) {
            QTimer::singleShot(0, this, [this] {
                fail(HttpError::transport(HttpError::CannotWriteToFile, url_, part_->file.errorString()));
            });
            return;
        }
        validator_.clear();
        QFile::remove(validatorPathForUrl(url_));
    }
    resumedFrom_ = part_->soFar.load();
    headersTaken_ = false;
    part_->taking = false;
    expected_ = -1;
    if (!network_)
        network_ = new detail::CurlMulti(this, detail::TransportUse::Downloads);
    detail::CurlRequest request;
    request.url = url_;
    // Byte ranges count the file's own bytes, so nothing may be re-encoded.
    request.decode = false;
    request.headers.append({QByteArray("Accept-Encoding"), QByteArray("identity")});
    if (const qint64 kept = part_->soFar; kept > 0) {
        request.headers.append({QByteArray("Range"), "bytes=" + QByteArray::number(kept) + "-"});
        // A server that sees another version answers with the whole file.
        if (!validator_.isEmpty())
            request.headers.append({QByteArray("If-Range"), validator_.mid(validator_.indexOf(':') + 1).trimmed()});
    }
    // A file may rightly take long: only the idle time-out, no deadline.
    request.idleMs = timeoutMs_;
    request.deadlineMs = 0;
    // A pause or a cancel never waits for a write the disk holds up.
    request.bodyOutlivesAbort = true;
    request.fileBody = true;
    transfer_ = new detail::CurlTransfer(*network_, std::move(request), this);
    transfer_->onHead = [this] { return takeHead(); };
    transfer_->onBody = [part = part_](const char* data, qsizetype size) { return part->write(data, size); };
    transfer_->onDownload = [this](qint64, qint64) {
        if (headersTaken_)
            report();
    };
    transfer_->onFinished = [this] { transferFinished(); };
    transfer_->start();
}

// Decides from the status and the validator where the body goes.
FileDownload::Job::Headers FileDownload::Job::takeHeaders()
{
    if (headersTaken_)
        return Headers::Taken;
    const int status = transfer_->statusCode();
    bool known = false;
    qint64 length = transfer_->header("Content-Length").trimmed().toLongLong(&known);
    if (!known || length < 0)
        length = -1;
    if (status == 206) {
        qint64 first = 0, total = -1;
        if (!readContentRange(transfer_->header("Content-Range"), &first, &total) || first != part_->soFar)
            return Headers::NotTheFile;
        // A server that ignores "If-Range" still tells by the validator.
        if (!validator_.isEmpty() && validatorOf(*transfer_) != validator_)
            return Headers::FileChanged;
        if (part_->soFar == 0)
            keepValidator(); // a part that starts the file counts as a whole answer
        offset_ = first;
        expected_ = total >= 0 ? total : (length >= 0 ? first + length : -1);
    } else if (status >= 200 && status < 300) {
        // The whole file again: what was kept is dropped.
        if (!freshPart())
            return Headers::NotTheFile;
        part_->soFar = 0;
        resumedFrom_ = 0;
        offset_ = 0;
        expected_ = length;
        keepValidator();
    } else {
        return Headers::NotTheFile;
    }
    part_->file.seek(part_->soFar);
    headersTaken_ = true;
    part_->taking = true;
    return Headers::Taken;
}

// Starts the part anew as an empty file. A kept part is removed off this
// thread (removeAway) rather than truncated: truncating a large file here
// and filling it again makes its close write it all out, on this thread.
bool FileDownload::Job::freshPart()
{
    if (part_->file.isOpen() && part_->file.size() == 0)
        return true;
    closeAway(part_->file);
    removeAway(partPath_);
    return openPart();
}

// Opens the part (made when missing) on a descriptor of its own, which
// closeAway() closes on a worker.
bool FileDownload::Job::openPart()
{
    const int descriptor = ::open(QFile::encodeName(partPath_).constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (descriptor < 0)
        return false;
    if (!part_->file.open(descriptor, QIODevice::ReadWrite, QFileDevice::DontCloseHandle)) {
        ::close(descriptor);
        return false;
    }
    return true;
}

// Records beside the part which version of the file it holds; a part the
// server gave no validator for is not resumed.
void FileDownload::Job::keepValidator()
{
    validator_ = validatorOf(*transfer_);
    if (validator_.isEmpty() || !writeWholeFile(validatorPathForUrl(url_), validator_))
        QFile::remove(validatorPathForUrl(url_));
}

// The file changed since the kept part: once, from the first byte.
void FileDownload::Job::startOver()
{
    dropTransfer();
    if (!registered_)
        return; // nobody waits any more (the job is on its way out)
    if (retriedWhole_)
        return fail(HttpError::transport(HttpError::NetworkConnectionLost, url_, QStringLiteral("the file changed")));
    retriedWhole_ = true;
    send(false);
}

void FileDownload::Job::dropTransfer()
{
    if (!transfer_)
        return;
    // Aborted first: its callbacks run on other threads and read
    // transfer_; after abort() none runs any more, but for a write under
    // way on its worker, into the part it holds.
    transfer_->abort();
    std::exchange(transfer_, nullptr)->deleteLater();
    letGoOfPart();
}

void FileDownload::Job::letGoOfPart()
{
    part_->dropped = true;
    part_ = std::make_shared<PartFile>(partPath_);
}

// The final answer's head, inside the transfer: false stops it.
bool FileDownload::Job::takeHead()
{
    switch (takeHeaders()) {
    case Headers::Taken:
    case Headers::NotTheFile: // its body is dropped; judged when it ends
        return true;
    case Headers::FileChanged:
        // This transfer ends here; the new one starts once curl has let go.
        // Only stopped on this (the transport's) thread: transfer_ belongs to
        // the job's own thread, where startOver() lets it go.
        transfer_->abort();
        QTimer::singleShot(0, this, [this] { startOver(); });
        return false;
    }
    return false;
}

void FileDownload::Job::report()
{
    for (const QPointer<FileDownload>& download : QList(downloads_)) {
        if (download && download->job_ == this)
            reportTo(download);
    }
}

void FileDownload::Job::reportTo(FileDownload* download)
{
    if (!download->progress_)
        return;
    const qint64 soFar = part_->soFar, expected = expected_;
    if (expected < 0 && knownLength_ > 0)
        download->progress_(soFar, std::max(soFar, knownLength_));
    else
        download->progress_(soFar, expected);
}

void FileDownload::Job::transferFinished()
{
    detail::CurlTransfer* transfer = std::exchange(transfer_, nullptr);
    if (!transfer)
        return;
    transfer->deleteLater();
    const int status = transfer->statusCode();
    if (transfer->writeFailed())
        return fail(HttpError::transport(HttpError::CannotWriteToFile, url_, part_->file.errorString()));
    const std::optional<HttpError> error = transfer->error();
    if (status == 416 && !retriedWhole_) {
        // The kept part does not fit the file (it changed, or was complete):
        // start over once, from the first byte.
        retriedWhole_ = true;
        send(false);
        return;
    }
    if (!headersTaken_) {
        if (status == 206)
            removeAway(partPath_); // a range other than the one asked for: the kept part is suspect
        if (status != 0 && !error)
            return fail(HttpError::badStatus(status, url_));
        return fail(error ? *error : HttpError::transport(HttpError::Unknown, url_));
    }
    report();
    if (error)
        return fail(*error);
    const qint64 soFar = part_->soFar;
    if (expected_ >= 0 && soFar != expected_) {
        // Cut short: kept for a later download, never taken for the file.
        return fail(HttpError::transport(HttpError::NetworkConnectionLost, url_,
                                         QStringLiteral("%1 of %2 bytes").arg(soFar).arg(expected_.load())));
    }
    if (expected_ < 0 && soFar < knownLength_) {
        // No length of its own, and shorter than the file is known to be:
        // the connection closed early.
        return fail(HttpError::transport(HttpError::NetworkConnectionLost, url_,
                                         QStringLiteral("%1 of %2 bytes").arg(soFar).arg(knownLength_)));
    }
    succeed();
}

void FileDownload::Job::succeed()
{
    if (!part_->file.flush()) {
        return fail(HttpError::transport(HttpError::CannotWriteToFile, url_, part_->file.errorString()));
    }
    // The part as this transfer completed it: only that file, that long, is
    // moved into place.
    FileIdentity written = identityOf(part_->file.handle());
    if (written.bytes != part_->soFar)
        written.bytes = -1;
    closeAway(part_->file);
    // Put in place on a worker: moving to another file system copies it.
    finished_ = true;
    QPointer<Job> self(this);
    globalQueue().async([self, url = url_, part = partPath_, written, target = targetPath_] {
        const std::optional<HttpError> error = moveIntoPlace(url, part, written, target);
        mainQueue().async([self, error] {
            if (self)
                self->deliver(error);
        });
    });
}

void FileDownload::Job::fail(const HttpError& error)
{
    if (finished_)
        return;
    finished_ = true;
    closeAway(part_->file);
    if (!QFile::exists(validatorPathForUrl(url_)))
        removeAway(partPath_); // never resumed: nothing to keep
    deliver(error);
}

// The one result, to every download still waiting; the job ends with it.
void FileDownload::Job::deliver(const std::optional<HttpError>& error)
{
    forget();
    if (error)
        qCWarning(lcDownload) << "download of" << url_.toDisplayString() << "failed:" << error->description;
    const QList<QPointer<FileDownload>> waiting = std::exchange(downloads_, {});
    for (const QPointer<FileDownload>& download : waiting) {
        if (download && download->job_ == this)
            download->job_ = nullptr;
    }
    for (const QPointer<FileDownload>& download : waiting) {
        if (download)
            download->end(error, resumedFrom_);
    }
    deleteLater();
}

FileDownload::FileDownload(const QUrl& url, const QString& targetPath, bool shouldResume, QObject* parent)
    : QObject(parent)
    , url_(url)
    , targetPath_(targetPath)
    , shouldResume_(shouldResume)
{
}

FileDownload::~FileDownload()
{
    if (job_)
        job_->detach(this);
}

bool FileDownload::isRunning() const
{
    return job_ && job_->isRunning();
}

qint64 FileDownload::resumedFrom() const
{
    return job_ ? job_->resumedFrom() : resumedFrom_;
}

QString FileDownload::temporaryPathForUrl(const QUrl& url)
{
    const QString folder = AppFolders::temporary() + QStringLiteral("/Incomplete");
    return folder + QLatin1Char('/') + Hex::encode(Digest::md5(url.toString(QUrl::FullyEncoded).toUtf8()));
}

QString FileDownload::validatorPathForUrl(const QUrl& url)
{
    return temporaryPathForUrl(url) + QStringLiteral(".validator");
}

void FileDownload::start()
{
    if (job_ || finished_)
        return;
    paused_ = false;
    const QString scheme = url_.scheme().toLower();
    if (!url_.isValid() || url_.host().isEmpty()
        || (scheme != QLatin1String("http") && scheme != QLatin1String("https"))) {
        return failSoon(HttpError::transport(HttpError::BadURL, url_));
    }
    bool made = false;
    std::optional<HttpError> refusal;
    Job* job = Job::forDownload(*this, &made, &refusal);
    if (!job)
        return failSoon(*refusal);
    job->attach(this);
    if (made)
        job->start();
}

// Reported like any other failure: after start() has returned.
void FileDownload::failSoon(const HttpError& error)
{
    QTimer::singleShot(0, this, [this, error] {
        qCWarning(lcDownload) << "download of" << url_.toDisplayString() << "failed:" << error.description;
        end(error, 0);
    });
}

void FileDownload::end(const std::optional<HttpError>& error, qint64 resumedFrom)
{
    if (finished_ || paused_)
        return;
    finished_ = true;
    resumedFrom_ = resumedFrom;
    if (completion_)
        completion_(error);
}

void FileDownload::pause()
{
    if (!isRunning() || finished_)
        return;
    // What has arrived is in the part already: it is written as it comes.
    job_->detach(this);
    paused_ = true;
}

} // namespace plat
