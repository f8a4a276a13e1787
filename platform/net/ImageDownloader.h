#pragma once

#include <QCache>
#include <QHash>
#include <QImage>
#include <QList>
#include <QObject>
#include <QPixmap>
#include <QSize>
#include <QUrl>

#include <functional>
#include <memory>

namespace plat {

namespace detail {
class CurlMulti;
class CurlTransfer;
} // namespace detail
class PictureFile;

// Fetches pictures by address for image views and buttons, keeping them in
// a memory cache and, unless asked not to, in a disk cache under the app's
// Caches folder, so a picture is downloaded once. Requests for an address
// that is already on its way share that download. Pictures are read from
// the disk cache and decoded off the main thread, upright as their
// orientation mark says, at a size of the caller's choosing (a thumbnail at
// the size it is shown) and within PictureDecoder's bounds (a picture too
// large to decode is refused: no picture), each host's in turn with the
// others' and the cheapest of a host's first, and the
// memory cache keeps each picture at the size it was asked for, within a
// budget of bytes. A download is read within ReplyLimits (a picture's
// bytes, the request deadline): a reply past them gives no picture. Its
// body goes into a file of the temporary folder as it arrives, is decoded
// from there and then moved into the disk cache, so a picture on its way
// holds no memory of the budget of replies (a screen's answer never waits
// behind pictures); on a full disk it comes into memory, charged to the
// budget of replies in memory as its bytes come (as any reply held in
// memory: it waits for room or fails, and leaves half the budget to the
// screens' replies), and is shown but not kept. A disk that fills while
// it comes fails it. Main thread only; every answer arrives on the main
// queue (a cached one too, never inside the call), where a few decoded
// pictures at most wait for it (the decoder holds back the rest). A file
// address (a picture of this machine) is read and decoded the same way,
// from its file.
class ImageDownloader : public QObject {
    Q_OBJECT
public:
    enum class CacheOption { MemoryAndDisk, MemoryOnly };
    // The picture, or a null pixmap when the address gave none.
    using Completion = std::function<void(const QPixmap& image)>;

    static ImageDownloader& shared();

    // Answers an id for cancel(). With a `decodeSize`, the picture comes
    // scaled down (never up, keeping its shape) to the smallest size that
    // covers it; without one, whole. Either way no larger than a screen
    // shows it (PictureDecoder::ScreenSide on its long side).
    quint64 loadImage(const QUrl& url, Completion completion, CacheOption option = CacheOption::MemoryAndDisk,
                      QSize decodeSize = QSize());
    // The completion of that request will not run; a download that no
    // request waits for any more is stopped.
    void cancel(quint64 id);

    // A picture already in the memory or disk cache (null when none).
    QPixmap cachedImage(const QUrl& url);
    void clearMemory();
    // Removes every picture kept on disk, and the files of pictures a killed
    // app was fetching; downloads under way still finish.
    void clearDisk();
    QString diskCachePath(const QUrl& url) const;

private:
    ImageDownloader();
    struct Waiter {
        quint64 id;
        Completion completion;
    };
    void fetch(const QUrl& url, const QString& key, CacheOption option, QSize decodeSize);
    void download(const QUrl& url, const QString& key, CacheOption option, QSize decodeSize);
    void finished(detail::CurlTransfer* transfer, std::shared_ptr<PictureFile> file, const QUrl& url,
                  const QString& key, CacheOption option, QSize decodeSize);
    // On the main thread: the decoded picture (null when none) goes into the
    // memory cache and to every request still waiting for it.
    void deliver(const QString& key, const QPixmap& picture, QSize decodeSize);
    // The memory cache: small pictures and large ones each within a budget
    // of bytes of their own.
    QPixmap* cached(const QString& key);
    void keep(const QString& key, const QPixmap& picture);

    detail::CurlMulti* network_ = nullptr; // the transport: libcurl on the transport's thread
    QCache<QString, QPixmap> memory_;
    QCache<QString, QPixmap> thumbnails_;
    QHash<QString, QList<Waiter>> waiting_;
    QHash<QString, detail::CurlTransfer*> downloads_; // running, by memory cache key
    quint64 nextId_ = 1;
};

} // namespace plat
