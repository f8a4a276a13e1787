#include "platform/net/FileDownload.h"

#include "platform/crypto/Digest.h"
#include "platform/crypto/Hex.h"
#include "platform/foundation/AppFolders.h"

#include <QDir>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QRegularExpression>
#include <QTimer>

Q_LOGGING_CATEGORY(lcDownload, "platform.download")

namespace plat {

namespace {

// Enough to keep the network busy without holding much of a large file.
constexpr qint64 kReadBuffer = 256 * 1024;

int codeOf(QNetworkReply::NetworkError error)
{
    switch (error) {
    case QNetworkReply::ConnectionRefusedError:
        return HttpError::CannotConnectToHost;
    case QNetworkReply::RemoteHostClosedError:
        return HttpError::NetworkConnectionLost;
    case QNetworkReply::HostNotFoundError:
        return HttpError::CannotFindHost;
    case QNetworkReply::TimeoutError:
    case QNetworkReply::OperationCanceledError: // the transfer time-out aborts this way
        return HttpError::TimedOut;
    case QNetworkReply::ProtocolUnknownError:
        return HttpError::UnsupportedURL;
    default:
        return HttpError::Unknown;
    }
}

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
    if (reply_) {
        reply_->disconnect(this);
        reply_->abort();
        reply_->deleteLater();
    }
}

bool FileDownload::isRunning() const
{
    return !reply_.isNull();
}

QString FileDownload::temporaryPathForUrl(const QUrl& url)
{
    const QString folder = AppFolders::temporary() + QStringLiteral("/Incomplete");
    return folder + QLatin1Char('/') + Hex::encode(Digest::md5(url.toString(QUrl::FullyEncoded).toUtf8()));
}

void FileDownload::start()
{
    if (reply_ || finished_)
        return;
    paused_ = false;
    const QString scheme = url_.scheme().toLower();
    if (!url_.isValid() || url_.host().isEmpty()
        || (scheme != QLatin1String("http") && scheme != QLatin1String("https"))) {
        // Reported like any other failure: after start() has returned.
        QTimer::singleShot(0, this, [this] { fail(HttpError::transport(HttpError::BadURL, url_)); });
        return;
    }
    QDir().mkpath(QFileInfo(part_.fileName()).absolutePath());
    if (!shouldResume_)
        QFile::remove(part_.fileName());
    if (!part_.open(QIODevice::ReadWrite)) {
        QTimer::singleShot(
            0, this, [this] { fail(HttpError::transport(HttpError::CannotWriteToFile, url_, part_.errorString())); });
        return;
    }
    send(true);
}

void FileDownload::send(bool withRange)
{
    soFar_ = withRange ? part_.size() : 0;
    if (!withRange)
        part_.resize(0);
    resumedFrom_ = soFar_;
    headersTaken_ = false;
    expected_ = -1;
    if (!manager_)
        manager_ = new QNetworkAccessManager(this);
    QNetworkRequest request(url_);
    request.setTransferTimeout(timeoutMs_);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    // Byte ranges count the file's own bytes, so nothing may be re-encoded.
    request.setRawHeader("Accept-Encoding", "identity");
    if (soFar_ > 0)
        request.setRawHeader("Range", "bytes=" + QByteArray::number(soFar_) + "-");
    reply_ = manager_->get(request);
    reply_->setReadBufferSize(kReadBuffer);
    connect(reply_, &QNetworkReply::readyRead, this, &FileDownload::readBody);
    connect(reply_, &QNetworkReply::finished, this, &FileDownload::replyFinished);
}

// Decides from the status where the body goes; false when it is not the file.
bool FileDownload::takeHeaders()
{
    if (headersTaken_)
        return true;
    const int status = reply_->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    const qint64 length = reply_->header(QNetworkRequest::ContentLengthHeader).isValid()
                              ? reply_->header(QNetworkRequest::ContentLengthHeader).toLongLong()
                              : -1;
    if (status == 206) {
        qint64 first = 0, total = -1;
        if (!readContentRange(reply_->rawHeader("Content-Range"), &first, &total) || first != soFar_)
            return false;
        offset_ = first;
        expected_ = total >= 0 ? total : (length >= 0 ? first + length : -1);
    } else if (status >= 200 && status < 300) {
        // The whole file again: what was kept is dropped.
        part_.resize(0);
        soFar_ = 0;
        resumedFrom_ = 0;
        offset_ = 0;
        expected_ = length;
    } else {
        return false;
    }
    part_.seek(soFar_);
    headersTaken_ = true;
    return true;
}

void FileDownload::readBody()
{
    if (!reply_)
        return;
    if (!takeHeaders()) {
        // An answer that is not the file: its body is dropped.
        reply_->readAll();
        return;
    }
    while (reply_ && reply_->bytesAvailable() > 0) {
        const QByteArray chunk = reply_->read(kReadBuffer);
        if (chunk.isEmpty())
            break;
        if (part_.write(chunk) != chunk.size()) {
            QNetworkReply* reply = reply_;
            reply_ = nullptr;
            reply->disconnect(this);
            reply->abort();
            reply->deleteLater();
            fail(HttpError::transport(HttpError::CannotWriteToFile, url_, part_.errorString()));
            return;
        }
        soFar_ += chunk.size();
    }
    report();
}

void FileDownload::report()
{
    if (progress_)
        progress_(soFar_, expected_);
}

void FileDownload::replyFinished()
{
    QNetworkReply* reply = reply_;
    if (!reply)
        return;
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (reply->error() == QNetworkReply::NoError || status != 0)
        readBody();
    if (reply_ != reply)
        return; // failed while writing
    reply_ = nullptr;
    reply->deleteLater();
    const QNetworkReply::NetworkError error = reply->error();
    if (status == 416 && !retriedWhole_) {
        // The kept part does not fit the file (it changed, or was complete):
        // start over once, from the first byte.
        retriedWhole_ = true;
        send(false);
        return;
    }
    if (!headersTaken_) {
        if (status == 206)
            QFile::remove(part_.fileName()); // a range other than the one asked for: the kept part is suspect
        if (status != 0)
            return fail(HttpError::badStatus(status, url_));
        return fail(HttpError::transport(codeOf(error), url_, reply->errorString()));
    }
    if (error != QNetworkReply::NoError)
        return fail(HttpError::transport(codeOf(error), url_, reply->errorString()));
    if (expected_ >= 0 && soFar_ != expected_) {
        // Cut short: kept for a later download, never taken for the file.
        return fail(HttpError::transport(HttpError::NetworkConnectionLost, url_,
                                         QStringLiteral("%1 of %2 bytes").arg(soFar_).arg(expected_)));
    }
    succeed();
}

void FileDownload::succeed()
{
    if (!part_.flush()) {
        return fail(HttpError::transport(HttpError::CannotWriteToFile, url_, part_.errorString()));
    }
    part_.close();
    QDir().mkpath(QFileInfo(targetPath_).absolutePath());
    if (QFileInfo::exists(targetPath_)) {
        // Never overwritten: the one there stays, this copy is dropped.
        QFile::remove(part_.fileName());
        return fail(HttpError::transport(HttpError::CannotWriteToFile, url_, QStringLiteral("file exists")));
    }
    if (!QFile::rename(part_.fileName(), targetPath_)) {
        // Another file system: copied under a name of its own, then renamed,
        // so the target never holds half a file.
        const QString staging = targetPath_ + QStringLiteral(".part");
        QFile::remove(staging);
        if (!QFile::copy(part_.fileName(), staging) || !QFile::rename(staging, targetPath_)) {
            QFile::remove(staging);
            return fail(HttpError::transport(HttpError::CannotWriteToFile, url_, QStringLiteral("cannot move")));
        }
        QFile::remove(part_.fileName());
    }
    finished_ = true;
    if (completion_)
        completion_(std::nullopt);
}

void FileDownload::fail(const HttpError& error)
{
    if (finished_)
        return;
    finished_ = true;
    part_.close();
    qCWarning(lcDownload) << "download of" << url_.toDisplayString() << "failed:" << error.description;
    if (completion_)
        completion_(error);
}

void FileDownload::pause()
{
    if (!reply_ || finished_)
        return;
    QNetworkReply* reply = reply_;
    reply_ = nullptr;
    // Whatever has arrived is written before the transfer stops.
    reply->disconnect(this);
    if (headersTaken_) {
        while (reply->bytesAvailable() > 0) {
            const QByteArray chunk = reply->read(kReadBuffer);
            if (part_.write(chunk) != chunk.size())
                break;
            soFar_ += chunk.size();
        }
    }
    reply->abort();
    reply->deleteLater();
    part_.flush();
    part_.close();
    paused_ = true;
}

} // namespace plat
