#include "platform/net/ImageDownloader.h"

#include "platform/net/HttpActivity.h"

#include "platform/crypto/Digest.h"
#include "platform/crypto/Hex.h"
#include "platform/dispatch/Dispatch.h"
#include "platform/foundation/AppFolders.h"
#include "platform/foundation/AppTeardown.h"
#include "platform/foundation/FoundationLog.h"
#include "platform/foundation/WholeFile.h"

#include <QDir>
#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>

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
// Pictures decoded in memory, counted in kilobytes.
constexpr int kMemoryCacheKb = 32 * 1024;

int costOf(const QPixmap& image)
{
    return std::max(1, int(qint64(image.width()) * image.height() * 4 / 1024));
}
} // namespace

ImageDownloader& ImageDownloader::shared()
{
    static ImageDownloader* instance = new ImageDownloader();
    return *instance;
}

ImageDownloader::ImageDownloader() : network_(new QNetworkAccessManager(this)), memory_(kMemoryCacheKb)
{
    // The downloader lives for the process; its network manager runs a
    // thread that must not be left working while the process tears down.
    atApplicationTeardown(this, [this] {
        waiting_.clear();
        picturesPending = 0;
        delete network_;
        network_ = nullptr;
    });
}

QString ImageDownloader::diskCachePath(const QUrl& url) const
{
    const QByteArray name = Digest::md5(url.toString(QUrl::FullyEncoded).toUtf8());
    return AppFolders::caches() + "/images/" + Hex::encode(name);
}

QPixmap ImageDownloader::cachedImage(const QUrl& url)
{
    const QString key = url.toString(QUrl::FullyEncoded);
    if (QPixmap* kept = memory_.object(key))
        return *kept;
    const QString path = diskCachePath(url);
    if (!QFile::exists(path))
        return {};
    QPixmap image;
    if (!image.load(path))
        return {};
    memory_.insert(key, new QPixmap(image), costOf(image));
    return image;
}

void ImageDownloader::clearMemory()
{
    memory_.clear();
}

void ImageDownloader::clearDisk()
{
    QDir(AppFolders::caches() + "/images").removeRecursively();
}

quint64 ImageDownloader::loadImage(const QUrl& url, Completion completion, CacheOption option)
{
    const quint64 id = nextId_++;
    const QString key = url.toString(QUrl::FullyEncoded);
    if (!url.isValid() || url.isRelative()) {
        mainQueue().async([completion] {
            if (completion)
                completion(QPixmap());
        });
        return id;
    }
    QPixmap cached = memory_.object(key) ? *memory_.object(key)
                                         : (option == CacheOption::MemoryAndDisk ? cachedImage(url) : QPixmap());
    if (!cached.isNull()) {
        waiting_[key].append({id, std::move(completion)});
        picturesPending = int(waiting_.size());
        // Answered on the next pass, like a download, unless cancelled by then.
        mainQueue().async([this, key, id, cached] {
            QList<Waiter>& list = waiting_[key];
            for (qsizetype i = 0; i < list.size(); ++i) {
                if (list[i].id != id)
                    continue;
                Completion done = std::move(list[i].completion);
                list.removeAt(i);
                if (list.isEmpty())
                    waiting_.remove(key);
                picturesPending = int(waiting_.size());
                if (done)
                    done(cached);
                return;
            }
        });
        return id;
    }
    if (!network_) // the application is going away
        return id;
    const bool started = waiting_.contains(key);
    waiting_[key].append({id, std::move(completion)});
    picturesPending = int(waiting_.size());
    if (!started) {
        QNetworkRequest request(url);
        request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
        QNetworkReply* reply = network_->get(request);
        connect(reply, &QNetworkReply::finished, this, [this, reply, key, option] { finished(reply, key, option); });
    }
    return id;
}

void ImageDownloader::cancel(quint64 id)
{
    for (auto it = waiting_.begin(); it != waiting_.end(); ++it)
        for (Waiter& waiter : it.value())
            if (waiter.id == id)
                waiter.completion = nullptr;
}

void ImageDownloader::finished(QNetworkReply* reply, const QString& key, CacheOption option)
{
    reply->deleteLater();
    QPixmap image;
    const QByteArray data = reply->readAll();
    if (reply->error() != QNetworkReply::NoError)
        qCWarning(lcPlatform, "picture download failed: %s (%s)", qPrintable(key), qPrintable(reply->errorString()));
    else if (!image.loadFromData(data))
        qCWarning(lcPlatform, "picture download is no picture: %s", qPrintable(key));
    if (!image.isNull()) {
        memory_.insert(key, new QPixmap(image), costOf(image));
        if (option == CacheOption::MemoryAndDisk) {
            const QString path = diskCachePath(QUrl(key));
            QDir().mkpath(QFileInfo(path).absolutePath());
            writeWholeFile(path, data); // a picture not cached is fetched again next time
        }
    }
    const QList<Waiter> waiters = waiting_.take(key);
    picturesPending = int(waiting_.size());
    for (const Waiter& waiter : waiters)
        if (waiter.completion)
            waiter.completion(image);
}

} // namespace plat
