#include "platform/net/FileDownload.h"

#include "platform/net/CurlTransfer.h"

#include "platform/crypto/Digest.h"
#include "platform/crypto/Hex.h"
#include "platform/dispatch/Dispatch.h"
#include "platform/foundation/AppFolders.h"
#include "platform/foundation/WholeFile.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QPointer>
#include <QRegularExpression>
#include <QTimer>

#include <algorithm>
#include <atomic>

#include <fcntl.h>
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

// What the worker's end of a download makes of the kept part.
std::optional<HttpError> moveIntoPlace(const QUrl& url, const QString& part, const QString& target)
{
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

} // namespace

FileDownload::FileDownload(const QUrl& url, const QString& targetPath, bool shouldResume, QObject* parent)
    : QObject(parent)
    , url_(url)
    , targetPath_(targetPath)
    , shouldResume_(shouldResume)
    , part_(temporaryPathForUrl(url))
{
}

FileDownload::~FileDownload()
{
    dropTransfer();
    closeAway(part_);
}

bool FileDownload::isRunning() const
{
    return transfer_ != nullptr;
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
    if (transfer_ || finished_)
        return;
    paused_ = false;
    const QString scheme = url_.scheme().toLower();
    if (!url_.isValid() || url_.host().isEmpty()
        || (scheme != QLatin1String("http") && scheme != QLatin1String("https"))) {
        // Reported like any other failure: after start() has returned.
        QTimer::singleShot(0, this, [this] { fail(HttpError::transport(HttpError::BadURL, url_)); });
        return;
    }
    QDir().mkpath(QFileInfo(temporaryPathForUrl(url_)).absolutePath());
    // A kept part counts only with the server's validator of it: without
    // one nothing tells whether the file changed since, and a resume could
    // join two versions, so the download starts over.
    QFile kept(validatorPathForUrl(url_));
    validator_ = shouldResume_ && kept.open(QIODevice::ReadOnly) ? kept.read(1024).trimmed() : QByteArray();
    const bool known = !validator_.isEmpty();
    if (!openPart()) {
        QTimer::singleShot(
            0, this, [this] { fail(HttpError::transport(HttpError::CannotWriteToFile, url_, part_.errorString())); });
        return;
    }
    send(known);
}

void FileDownload::send(bool withRange)
{
    soFar_ = withRange ? part_.size() : 0;
    if (!withRange) {
        if (!freshPart()) {
            QTimer::singleShot(0, this, [this] {
                fail(HttpError::transport(HttpError::CannotWriteToFile, url_, part_.errorString()));
            });
            return;
        }
        validator_.clear();
        QFile::remove(validatorPathForUrl(url_));
    }
    resumedFrom_ = soFar_;
    headersTaken_ = false;
    expected_ = -1;
    if (!network_)
        network_ = new detail::CurlMulti(this);
    detail::CurlRequest request;
    request.url = url_;
    // Byte ranges count the file's own bytes, so nothing may be re-encoded.
    request.decode = false;
    request.headers.append({QByteArray("Accept-Encoding"), QByteArray("identity")});
    if (soFar_ > 0) {
        request.headers.append({QByteArray("Range"), "bytes=" + QByteArray::number(soFar_) + "-"});
        // A server that sees another version answers with the whole file.
        if (!validator_.isEmpty())
            request.headers.append({QByteArray("If-Range"), validator_.mid(validator_.indexOf(':') + 1).trimmed()});
    }
    // A file may rightly take long: only the idle time-out, no deadline.
    request.idleMs = timeoutMs_;
    request.deadlineMs = 0;
    transfer_ = new detail::CurlTransfer(*network_, std::move(request), this);
    transfer_->onHead = [this] { return takeHead(); };
    transfer_->onBody = [this](const char* data, qsizetype size) { return writeBody(data, size); };
    transfer_->onDownload = [this](qint64, qint64) {
        if (headersTaken_)
            report();
    };
    transfer_->onFinished = [this] { transferFinished(); };
    transfer_->start();
}

// Decides from the status and the validator where the body goes.
FileDownload::Headers FileDownload::takeHeaders()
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
        if (!readContentRange(transfer_->header("Content-Range"), &first, &total) || first != soFar_)
            return Headers::NotTheFile;
        // A server that ignores "If-Range" still tells by the validator.
        if (!validator_.isEmpty() && validatorOf(*transfer_) != validator_)
            return Headers::FileChanged;
        if (soFar_ == 0)
            keepValidator(); // a part that starts the file counts as a whole answer
        offset_ = first;
        expected_ = total >= 0 ? total : (length >= 0 ? first + length : -1);
    } else if (status >= 200 && status < 300) {
        // The whole file again: what was kept is dropped.
        if (!freshPart())
            return Headers::NotTheFile;
        soFar_ = 0;
        resumedFrom_ = 0;
        offset_ = 0;
        expected_ = length;
        keepValidator();
    } else {
        return Headers::NotTheFile;
    }
    part_.seek(soFar_);
    headersTaken_ = true;
    return Headers::Taken;
}

// Starts the part anew as an empty file. A kept part is set aside and
// removed on a worker rather than truncated: truncating a large file here
// and filling it again makes its close write it all out, on this thread.
bool FileDownload::freshPart()
{
    if (part_.isOpen() && part_.size() == 0)
        return true;
    closeAway(part_);
    const QString path = temporaryPathForUrl(url_);
    static std::atomic<int> dropped{0};
    const QString aside =
        path + QStringLiteral(".dropped-%1-%2").arg(QCoreApplication::applicationPid()).arg(++dropped);
    if (QFile::rename(path, aside))
        globalQueue().async([aside] { QFile::remove(aside); });
    else
        QFile::remove(path);
    return openPart();
}

// Opens the part (made when missing) on a descriptor of its own, which
// closeAway() closes on a worker.
bool FileDownload::openPart()
{
    const int descriptor =
        ::open(QFile::encodeName(temporaryPathForUrl(url_)).constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (descriptor < 0)
        return false;
    if (!part_.open(descriptor, QIODevice::ReadWrite, QFileDevice::DontCloseHandle)) {
        ::close(descriptor);
        return false;
    }
    return true;
}

// Records beside the part which version of the file it holds; a part the
// server gave no validator for is not resumed.
void FileDownload::keepValidator()
{
    validator_ = validatorOf(*transfer_);
    if (validator_.isEmpty() || !writeWholeFile(validatorPathForUrl(url_), validator_))
        QFile::remove(validatorPathForUrl(url_));
}

// The file changed since the kept part: once, from the first byte.
void FileDownload::startOver()
{
    dropTransfer();
    if (retriedWhole_)
        return fail(HttpError::transport(HttpError::NetworkConnectionLost, url_, QStringLiteral("the file changed")));
    retriedWhole_ = true;
    send(false);
}

void FileDownload::dropTransfer()
{
    if (!transfer_)
        return;
    // Aborted first: its callbacks run on the transport's thread and read
    // transfer_; after abort() none runs any more.
    transfer_->abort();
    std::exchange(transfer_, nullptr)->deleteLater();
}

// The final answer's head, inside the transfer: false stops it.
bool FileDownload::takeHead()
{
    switch (takeHeaders()) {
    case Headers::Taken:
    case Headers::NotTheFile: // its body is dropped; judged when it ends
        return true;
    case Headers::FileChanged:
        // This transfer ends here; the new one starts once curl has let go.
        dropTransfer();
        QTimer::singleShot(0, this, [this] { startOver(); });
        return false;
    }
    return false;
}

// Writes the body into the part as it arrives; false when a write failed.
bool FileDownload::writeBody(const char* data, qsizetype size)
{
    if (!headersTaken_)
        return true; // an answer that is not the file
    if (part_.write(data, size) != size)
        return false;
    soFar_ += size;
    return true;
}

void FileDownload::report()
{
    if (!progress_)
        return;
    if (expected_ < 0 && knownLength_ > 0)
        progress_(soFar_, std::max(soFar_, knownLength_));
    else
        progress_(soFar_, expected_);
}

void FileDownload::transferFinished()
{
    detail::CurlTransfer* transfer = std::exchange(transfer_, nullptr);
    if (!transfer)
        return;
    transfer->deleteLater();
    const int status = transfer->statusCode();
    if (transfer->writeFailed())
        return fail(HttpError::transport(HttpError::CannotWriteToFile, url_, part_.errorString()));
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
            QFile::remove(temporaryPathForUrl(url_)); // a range other than the one asked for: the kept part is suspect
        if (status != 0 && !error)
            return fail(HttpError::badStatus(status, url_));
        return fail(error ? *error : HttpError::transport(HttpError::Unknown, url_));
    }
    report();
    if (error)
        return fail(*error);
    if (expected_ >= 0 && soFar_ != expected_) {
        // Cut short: kept for a later download, never taken for the file.
        return fail(HttpError::transport(HttpError::NetworkConnectionLost, url_,
                                         QStringLiteral("%1 of %2 bytes").arg(soFar_).arg(expected_)));
    }
    if (expected_ < 0 && soFar_ < knownLength_) {
        // No length of its own, and shorter than the file is known to be:
        // the connection closed early.
        return fail(HttpError::transport(HttpError::NetworkConnectionLost, url_,
                                         QStringLiteral("%1 of %2 bytes").arg(soFar_).arg(knownLength_)));
    }
    succeed();
}

void FileDownload::succeed()
{
    if (!part_.flush()) {
        return fail(HttpError::transport(HttpError::CannotWriteToFile, url_, part_.errorString()));
    }
    closeAway(part_);
    // Put in place on a worker: moving to another file system copies it.
    finished_ = true;
    QPointer<FileDownload> self(this);
    globalQueue().async([self, url = url_, part = temporaryPathForUrl(url_), target = targetPath_] {
        const std::optional<HttpError> error = moveIntoPlace(url, part, target);
        mainQueue().async([self, error] {
            if (!self)
                return;
            if (error)
                qCWarning(lcDownload) << "download of" << self->url_.toDisplayString()
                                      << "failed:" << error->description;
            if (self->completion_)
                self->completion_(error);
        });
    });
}

void FileDownload::fail(const HttpError& error)
{
    if (finished_)
        return;
    finished_ = true;
    closeAway(part_);
    if (!QFile::exists(validatorPathForUrl(url_)))
        QFile::remove(temporaryPathForUrl(url_)); // never resumed: nothing to keep
    qCWarning(lcDownload) << "download of" << url_.toDisplayString() << "failed:" << error.description;
    if (completion_)
        completion_(error);
}

void FileDownload::pause()
{
    if (!transfer_ || finished_)
        return;
    // What has arrived is in the part already: it is written as it comes.
    dropTransfer();
    closeAway(part_);
    paused_ = true;
}

} // namespace plat
