#include "platform/net/ImageDownloader.h"

#include "platform/net/CurlTransfer.h"
#include "platform/net/HttpActivity.h"
#include "platform/net/HttpRequestOperation.h"
#include "platform/net/PictureFile.h"
#include "platform/net/ReplyBudget.h"
#include "platform/net/ReplyLimits.h"

#include "platform/crypto/Digest.h"
#include "platform/crypto/Hex.h"
#include "platform/dispatch/Dispatch.h"
#include "platform/foundation/AppFolders.h"
#include "platform/foundation/AppTeardown.h"
#include "platform/foundation/FoundationLog.h"
#include "platform/foundation/WholeFile.h"
#include "platform/graphics/PictureDecoder.h"

#include <QBuffer>
#include <QDir>
#include <QFile>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <condition_variable>
#include <mutex>

namespace plat {

namespace {
// Pictures asked for whose completions have not run yet (main thread).
int picturesPending = 0;
} // namespace

int pendingImageDownloads()
{
    return picturesPending;
}

namespace {
// The most bytes of a picture on their way from the socket to its file.
constexpr qint64 PictureBufferBytes = 256 * 1024;

// A picture held in memory that gave its room up is asked again (it waits
// its turn behind the others): once at most when it brought too little
// for its room, and a few times in all, so a server whose pictures never
// come whole ends.
constexpr int kMostTooSlow = 1;
constexpr int kMostGivenWay = 4;

// Pictures decoded in memory, counted in kilobytes.
constexpr int kMemoryCacheKb = 32 * 1024;
// Small pictures (thumbnails, avatars, covers), apart from the large ones
// so that neither pushes the other out: about 190 of a grid's cells.
constexpr int kThumbnailCacheKb = 8 * 1024;

int costOf(const QPixmap& image)
{
    return std::max(1, int(qint64(image.width()) * image.height() * 4 / 1024));
}

// The memory cache's key: the address, and the size asked for when one was.
QString cacheKey(const QUrl& url, QSize decodeSize)
{
    QString key = url.toString(QUrl::FullyEncoded);
    if (decodeSize.isValid())
        key += QStringLiteral("#%1x%2").arg(decodeSize.width()).arg(decodeSize.height());
    return key;
}

// Pictures up to this cost are kept apart from larger ones, so that one
// photo shown large does not push a grid's worth of small ones out.
constexpr int kSmallPictureKb = 256;

// Decoded pictures on their way to the main thread: a decoder thread holds
// back while this many wait there, so a busy main thread never has
// hundreds of screen-sized pictures queued for it.
constexpr int kMostPicturesToHandOver = 4;

class HandOver {
public:
    // On a decoder thread, before a picture is posted.
    void enter()
    {
        std::unique_lock lock(mutex_);
        room_.wait(lock, [this] { return waiting_ < kMostPicturesToHandOver || closed_; });
        ++waiting_;
    }
    // On the main thread, once the picture was handed out.
    void leave()
    {
        {
            const std::lock_guard lock(mutex_);
            --waiting_;
        }
        room_.notify_one();
    }
    // The main thread takes no more: nobody waits for it.
    void close()
    {
        {
            const std::lock_guard lock(mutex_);
            closed_ = true;
        }
        room_.notify_all();
    }

private:
    std::mutex mutex_;
    std::condition_variable room_;
    int waiting_ = 0;
    bool closed_ = false;
};

HandOver& handOver()
{
    static HandOver* const instance = new HandOver;
    return *instance;
}

} // namespace

ImageDownloader& ImageDownloader::shared()
{
    static ImageDownloader* instance = new ImageDownloader();
    return *instance;
}

ImageDownloader::ImageDownloader()
    : network_(new detail::CurlMulti(this))
    , memory_(kMemoryCacheKb)
    , thumbnails_(kThumbnailCacheKb)
{
    // Pictures a killed app was fetching left their files: off the main
    // thread, as the folder may be large.
    PictureDecoder::readLater([] { PictureFile::removeLeftovers(); });
    // The downloader lives for the process; its transfers must not be left
    // running while the process tears down.
    atApplicationTeardown(this, [this] {
        waiting_.clear();
        turns_.clear();
        downloads_.clear();
        picturesPending = 0;
        handOver().close();
        delete network_;
        network_ = nullptr;
    });
}

// How pictures are decoded within the decoder's bounds: with a size,
// scaled down to the smallest size that covers it, keeping the shape, and
// upright. Each requester's pictures take their turns on the decoder's
// threads beside the others', those shown now first.
PictureDecoder::Options ImageDownloader::decodeOptions(const QString& key, QSize decodeSize) const
{
    PictureDecoder::Options options;
    options.cover = decodeSize;
    options.longestSide = PictureDecoder::ScreenSide;
    if (const auto turn = turns_.constFind(key); turn != turns_.constEnd()) {
        options.requester = turn->requester;
        options.shownNow = turn->shownNow;
    }
    return options;
}

void ImageDownloader::updateShown(const QString& key)
{
    const auto turn = turns_.constFind(key);
    if (turn == turns_.constEnd())
        return;
    const QList<Waiter> waiters = waiting_.value(key);
    const bool shown = std::any_of(waiters.cbegin(), waiters.cend(), [](const Waiter& w) { return w.shownNow; });
    turn->shownNow->store(shown, std::memory_order_relaxed);
    // Nobody waits for it any more: a decode under way finishes for the
    // cache, behind every picture shown.
    if (waiters.isEmpty())
        turns_.erase(turn);
}

QString ImageDownloader::diskCachePath(const QUrl& url) const
{
    const QByteArray name = Digest::md5(url.toString(QUrl::FullyEncoded).toUtf8());
    return AppFolders::caches() + "/images/" + Hex::encode(name);
}

QPixmap ImageDownloader::cachedImage(const QUrl& url)
{
    const QString key = cacheKey(url, QSize());
    if (QPixmap* kept = cached(key))
        return *kept;
    const QString path = diskCachePath(url);
    if (!QFile::exists(path))
        return {};
    const QPixmap image = QPixmap::fromImage(PictureDecoder::decodeFile(path));
    if (image.isNull())
        return {};
    keep(key, image);
    return image;
}

void ImageDownloader::clearMemory()
{
    memory_.clear();
    thumbnails_.clear();
}

void ImageDownloader::clearDisk()
{
    QDir(AppFolders::caches() + "/images").removeRecursively();
    PictureFile::removeLeftovers();
}

quint64 ImageDownloader::loadImage(const QUrl& url, Completion completion, CacheOption option, QSize decodeSize,
                                   const ImageAsker& asker)
{
    const quint64 id = nextId_++;
    if (!url.isValid() || url.isRelative()) {
        mainQueue().async([completion] {
            if (completion)
                completion(QPixmap());
        });
        return id;
    }
    if (!network_) // the application is going away
        return id;
    const QString key = cacheKey(url, decodeSize);
    const bool started = waiting_.contains(key);
    waiting_[key].append({id, std::move(completion), asker.shownNow});
    picturesPending = int(waiting_.size());
    if (!turns_.contains(key))
        turns_.insert(key, {asker.requester, std::make_shared<std::atomic<bool>>(asker.shownNow)});
    updateShown(key);
    if (started)
        return id;
    if (QPixmap* kept = cached(key)) {
        // Answered on the next pass, like a download, unless cancelled by then.
        mainQueue().async([this, key, decodeSize, image = *kept] { deliver(key, image, decodeSize); });
        return id;
    }
    fetch(url, key, option, decodeSize);
    return id;
}

void ImageDownloader::fetch(const QUrl& url, const QString& key, CacheOption option, QSize decodeSize)
{
    // A file of this machine is read where it is, and never downloaded.
    const bool local = url.isLocalFile();
    const QString path = local ? url.toLocalFile() : diskCachePath(url);
    if (!local && (option != CacheOption::MemoryAndDisk || !QFile::exists(path))) {
        download(url, key, option, decodeSize);
        return;
    }
    // Read and decoded off the main thread; a cached file that gives no
    // picture is fetched anew.
    PictureDecoder::decodeFileLater(path, decodeOptions(key, decodeSize), [=, this](const QImage& image, auto) {
        handOver().enter();
        mainQueue().async([this, url, key, option, decodeSize, image, local] {
            handOver().leave();
            if (image.isNull() && !local)
                download(url, key, option, decodeSize);
            else
                deliver(key, QPixmap::fromImage(image), decodeSize);
        });
    });
}

void ImageDownloader::download(const QUrl& url, const QString& key, CacheOption option, QSize decodeSize)
{
    if (!network_ || !waiting_.contains(key)) // nobody waits for it any more
        return;
    // A picture's bytes are bounded where the socket is read, and go to
    // its file as they come.
    detail::CurlRequest request;
    request.url = url;
    request.maxStreamedBytes = ReplyLimits::PictureBytes;
    request.streamBufferBytes = PictureBufferBytes;
    request.bodyOutlivesAbort = true;
    auto file = std::make_shared<PictureFile>(diskCachePath(url));
    request.sinkHoldsMemory = file->inMemoryFlag();
    if (const auto turn = turns_.find(key); turn != turns_.end()) {
        if (turn->budgetOrder == 0)
            turn->budgetOrder = detail::ReplyBudget::nextOrder();
        request.budgetOrder = turn->budgetOrder;
        request.requester = turn->requester;
        request.shownNow = turn->shownNow;
    }
    request.idleMs = ReplyLimits::DefaultIdleMs;
    request.deadlineMs = ReplyLimits::requestDeadlineMs();
    auto* transfer = new detail::CurlTransfer(*network_, std::move(request), network_);
    transfer->onBody = [file](const char* data, qsizetype size) { return file->write(data, size); };
    transfer->onFinished = [this, transfer, url, key, option, decodeSize, file] {
        downloads_.remove(key);
        finished(transfer, file, url, key, option, decodeSize);
    };
    downloads_.insert(key, transfer);
    transfer->start();
}

void ImageDownloader::cancel(quint64 id)
{
    for (auto it = waiting_.begin(); it != waiting_.end(); ++it) {
        QList<Waiter>& waiters = it.value();
        const auto found = std::find_if(waiters.begin(), waiters.end(), [id](const Waiter& w) { return w.id == id; });
        if (found == waiters.end())
            continue;
        waiters.erase(found);
        updateShown(it.key());
        if (waiters.isEmpty()) {
            // Nobody waits for this picture any more: its download stops, so
            // a scrolled-past cell does not hold a connection that a visible
            // one needs.
            const QString key = it.key();
            waiting_.erase(it);
            picturesPending = int(waiting_.size());
            if (detail::CurlTransfer* transfer = downloads_.take(key)) {
                transfer->abort();
                transfer->deleteLater();
            }
        }
        return;
    }
}

void ImageDownloader::setShownNow(quint64 id, bool shown)
{
    for (auto it = waiting_.begin(); it != waiting_.end(); ++it) {
        for (Waiter& waiter : it.value()) {
            if (waiter.id != id)
                continue;
            waiter.shownNow = shown;
            updateShown(it.key());
            return;
        }
    }
}

void ImageDownloader::finished(detail::CurlTransfer* transfer, std::shared_ptr<PictureFile> file, const QUrl& url,
                               const QString& key, CacheOption option, QSize decodeSize)
{
    transfer->deleteLater();
    // What a picture held in memory counts against the budget of replies,
    // until its decode let go of its bytes.
    detail::CountedBody charge = transfer->takeCountedBody();
    // Removed off the main thread.
    const auto dropFile = [&file] { PictureDecoder::readLater([gone = std::move(file)] {}); };
    if (const std::optional<HttpError>& failed = transfer->error()) {
        // On a full disk, a picture whose room in memory went to others
        // waits its turn: asked again from the start.
        const int gaveWay = failed->userInfo.value(HttpError::GaveWayKey).toInt();
        const auto turn = turns_.find(key);
        if (gaveWay != 0 && turn != turns_.end() && ++turn->givenWay <= kMostGivenWay
            && (gaveWay == HttpError::GaveWayToOthers || ++turn->tooSlow <= kMostTooSlow)) {
            dropFile();
            download(url, key, option, decodeSize);
            return;
        }
        qCWarning(lcPlatform, "picture download failed: %s (%s)", qPrintable(key), qPrintable(failed->description));
        dropFile();
        deliver(key, QPixmap(), decodeSize);
        return;
    }
    if (!HttpRequestOperation::isAcceptableStatus(transfer->statusCode())) {
        qCWarning(lcPlatform, "picture download failed: %s (status %d)", qPrintable(key), transfer->statusCode());
        dropFile();
        deliver(key, QPixmap(), decodeSize);
        return;
    }
    const QString path = option == CacheOption::MemoryAndDisk ? diskCachePath(url) : QString();
    // Decoded from its file, which then goes into the disk cache (or
    // away), off the main thread.
    auto decoded = [=, this](const QImage& image, auto) mutable {
        charge.release();
        if (image.isNull())
            qCWarning(lcPlatform, "picture download is no picture: %s", qPrintable(key));
        else if (!path.isEmpty() && !file->holdsMemory())
            file->keepAs(path); // a picture not cached is fetched again next time
        file.reset();
        handOver().enter();
        mainQueue().async([this, key, image, decodeSize] {
            handOver().leave();
            deliver(key, QPixmap::fromImage(image), decodeSize);
        });
    };
    if (file->holdsMemory())
        PictureDecoder::decodeLater(file->takeHeld(), QStringLiteral("a downloaded picture"),
                                    decodeOptions(key, decodeSize), std::move(decoded));
    else
        PictureDecoder::decodeFileLater(file->path(), decodeOptions(key, decodeSize), std::move(decoded));
}

QPixmap* ImageDownloader::cached(const QString& key)
{
    if (QPixmap* small = thumbnails_.object(key))
        return small;
    return memory_.object(key);
}

void ImageDownloader::keep(const QString& key, const QPixmap& picture)
{
    const int cost = costOf(picture);
    QCache<QString, QPixmap>& cache = cost <= kSmallPictureKb ? thumbnails_ : memory_;
    if (!cache.contains(key))
        cache.insert(key, new QPixmap(picture), cost);
}

void ImageDownloader::deliver(const QString& key, const QPixmap& picture, QSize)
{
    if (!picture.isNull())
        keep(key, picture);
    const QList<Waiter> waiters = waiting_.take(key);
    turns_.remove(key);
    picturesPending = int(waiting_.size());
    for (const Waiter& waiter : waiters)
        if (waiter.completion)
            waiter.completion(picture);
}

} // namespace plat
