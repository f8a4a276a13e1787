#include "platform/net/BoundedReply.h"

#include "platform/foundation/FoundationLog.h"

#include <QNetworkReply>

#include <algorithm>
#include <atomic>
#include <utility>

namespace plat {

namespace {

std::atomic<int> requestDeadline{ReplyLimits::DefaultDeadlineMs};

// Bytes Qt may hold for a reply before it waits for them to be read: the
// "small constant" beside a body's bound.
constexpr qint64 kReadBuffer = 256 * 1024;

} // namespace

int ReplyLimits::requestDeadlineMs()
{
    return requestDeadline;
}

void ReplyLimits::setRequestDeadlineMs(int ms)
{
    requestDeadline = ms > 0 ? ms : DefaultDeadlineMs;
}

BoundedReply::BoundedReply(QNetworkReply* reply, const ReplyLimits& limits)
    : QObject(reply)
    , reply_(reply)
    , limits_(limits)
{
    idle_.setSingleShot(true);
    deadline_.setSingleShot(true);
    connect(&idle_, &QTimer::timeout, this, [this] { stop(Stop::TimedOut); });
    connect(&deadline_, &QTimer::timeout, this, [this] { stop(Stop::TimedOut); });
    if (limits_.idleMs > 0) {
        idle_.setInterval(limits_.idleMs);
        idle_.start();
        auto moved = [this] { idle_.start(); };
        connect(reply_, &QNetworkReply::downloadProgress, this, moved);
        connect(reply_, &QNetworkReply::uploadProgress, this, moved);
    }
    if (limits_.deadlineMs > 0) {
        deadline_.setInterval(limits_.deadlineMs);
        deadline_.start();
        // A long upload is watched by the idle time-out while its bytes
        // move; the deadline counts the wait for the answer after it.
        connect(reply_, &QNetworkReply::uploadProgress, this, [this](qint64, qint64 total) {
            if (total > 0 && stop_ == Stop::None)
                deadline_.start();
        });
    }
    if (limits_.maxBodyBytes >= 0) {
        // Qt then reads no further from the socket than the buffer holds
        // until the bytes are taken here.
        reply_->setReadBufferSize(kReadBuffer);
        connect(reply_, &QNetworkReply::metaDataChanged, this, [this] { takeHead(); });
        connect(reply_, &QNetworkReply::readyRead, this, [this] { readAvailable(); });
    }
    connect(reply_, &QNetworkReply::finished, this, [this] {
        idle_.stop();
        deadline_.stop();
    });
}

void BoundedReply::takeHead()
{
    // Once more now that the head is in: Qt hands the size on to its network
    // thread only when that thread's reply exists, which for a request with
    // a body (a POST) is after the caller could first set it; without it
    // that thread reads the body as fast as the server sends it.
    reply_->setReadBufferSize(kReadBuffer);
    const QVariant length = reply_->header(QNetworkRequest::ContentLengthHeader);
    bool ok = false;
    const qint64 value = length.toLongLong(&ok);
    announced_ = ok && value >= 0 ? value : -1;
    if (announced_ > limits_.maxBodyBytes) {
        qCWarning(lcPlatform).noquote() << "a reply announcing" << announced_
                                        << "bytes was refused:" << reply_->url().toString();
        stop(Stop::TooLarge);
        return;
    }
    // Room for the whole body at once, so that growing it never holds two
    // copies; pages not yet written cost no memory.
    if (body_.isEmpty())
        body_.reserve(announced_ >= 0 ? announced_ : limits_.maxBodyBytes);
}

void BoundedReply::readAvailable()
{
    if (stop_ != Stop::None)
        return;
    const qint64 room = limits_.maxBodyBytes - body_.size();
    const qint64 available = reply_->bytesAvailable();
    if (available > room) {
        qCWarning(lcPlatform).noquote() << "a reply past" << limits_.maxBodyBytes
                                        << "bytes was stopped:" << reply_->url().toString();
        stop(Stop::TooLarge);
        return;
    }
    if (available <= 0)
        return;
    const qsizetype at = body_.size();
    body_.resize(at + available);
    const qint64 read = reply_->read(body_.data() + at, available);
    body_.resize(at + std::max<qint64>(read, 0));
}

void BoundedReply::stop(Stop why)
{
    if (stop_ != Stop::None)
        return;
    stop_ = why;
    idle_.stop();
    deadline_.stop();
    body_ = QByteArray();
    if (reply_->isRunning())
        reply_->abort();
}

QByteArray BoundedReply::takeBody()
{
    if (limits_.maxBodyBytes < 0)
        return {};
    readAvailable();
    if (stop_ != Stop::None)
        return {};
    if (body_.capacity() > 2 * body_.size())
        body_.squeeze(); // a short answer need not keep the room made for a long one
    return std::exchange(body_, QByteArray());
}

std::optional<HttpError> BoundedReply::error(const QUrl& url) const
{
    switch (stop_) {
    case Stop::None:
        return std::nullopt;
    case Stop::TooLarge:
        return HttpError::replyTooLarge(QStringLiteral("more than %1 bytes").arg(limits_.maxBodyBytes), url);
    case Stop::TimedOut:
        return HttpError::transport(HttpError::TimedOut, url);
    }
    return std::nullopt;
}

} // namespace plat
