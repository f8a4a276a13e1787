#pragma once

#include "platform/graphics/PictureDecoder.h"

#include <QCache>
#include <QHash>
#include <QImage>
#include <QList>
#include <QObject>
#include <QPixmap>
#include <QSize>
#include <QUrl>

#include <atomic>
#include <functional>
#include <memory>

namespace plat {

namespace detail {
class CurlMulti;
class CurlTransfer;
} // namespace detail
class PictureFile;

// For whom a picture is asked, which decides its turn beside the others'.
// The requester is who sent it, as the screen knows it (a chat message's
// sender id, an album's owner, a feed item's author), never its address,
// which a sender writes; pictures of no named requester share one. A
// picture is shown now while any request for it says so; a prefetch is
// not, nor is a view scrolled out of sight.
struct ImageAsker {
    QString requester{};
    bool shownNow = true;
};

// Fetches pictures by address for image views and buttons, keeping them in
// a memory cache and, unless asked not to, in a disk cache under the app's
// Caches folder, so a picture is downloaded once. Requests for an address
// that is already on its way share that download. Pictures are read from
// the disk cache and decoded off the main thread, upright as their
// orientation mark says, at a size of the caller's choosing (a thumbnail at
// the size it is shown) and within PictureDecoder's bounds (a picture too
// large to decode is refused: no picture). They take their turns by the
// ImageAsker: what a screen shows now before what it prefetched or scrolled
// past, then each requester's in turn with the others', the cheapest of a
// requester's first (downloads waiting for their server's turn likewise:
// shown now first, then the requester with the fewest under way). The
// memory cache keeps each picture at the size it was asked for, within a
// budget of bytes. A download is read within ReplyLimits (a picture's
// bytes, the request deadline): a reply past them gives no picture. Its
// body goes into a file of the temporary folder as it arrives, is decoded
// from there and then moved into the disk cache, so a picture on its way
// holds no memory of the budget of replies (a screen's answer never waits
// behind pictures); on a full disk it comes into memory, charged to the
// budget of replies in memory as its bytes come (as any reply held in
// memory: it waits for room, and leaves half the budget to the screens'
// replies; one that gave its room up to others, or brought too little
// for it, is asked again in its turn), and is shown but not kept. A disk
// that fills while it comes fails it. Main thread only; every answer
// arrives on the main queue (a cached one too, never inside the call),
// where a few decoded pictures at most wait for it (the decoder holds back
// the rest). A file address (a picture of this machine) is read and decoded
// the same way, from its file.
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
                      QSize decodeSize = QSize(), const ImageAsker& asker = ImageAsker());
    // The completion of that request will not run; a download that no
    // request waits for any more is stopped, and a decode that none waits
    // for is no longer shown now.
    void cancel(quint64 id);
    // The request's picture came into view, or went out of it, while it
    // waits.
    void setShownNow(quint64 id, bool shown);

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
        bool shownNow = true;
    };
    // A picture's turn on the decoder's threads: for whom, and whether any
    // request for it is shown now (read by the decoder while it waits).
    // Its download's place among the replies held in memory, kept when it
    // is asked again after it gave its room up, and how often it gave way,
    // in all and as too slow for its room.
    struct Turn {
        QString requester;
        std::shared_ptr<std::atomic<bool>> shownNow;
        quint64 budgetOrder = 0;
        int givenWay = 0;
        int tooSlow = 0;
    };
    void fetch(const QUrl& url, const QString& key, CacheOption option, QSize decodeSize);
    void download(const QUrl& url, const QString& key, CacheOption option, QSize decodeSize);
    void finished(detail::CurlTransfer* transfer, std::shared_ptr<PictureFile> file, const QUrl& url,
                  const QString& key, CacheOption option, QSize decodeSize);
    // On the main thread: the decoded picture (null when none) goes into the
    // memory cache and to every request still waiting for it.
    void deliver(const QString& key, const QPixmap& picture, QSize decodeSize);
    // How the picture of `key` is decoded: at its size, upright, in its turn.
    PictureDecoder::Options decodeOptions(const QString& key, QSize decodeSize) const;
    // Its turn's flag as its waiting requests say.
    void updateShown(const QString& key);
    // The memory cache: small pictures and large ones each within a budget
    // of bytes of their own.
    QPixmap* cached(const QString& key);
    void keep(const QString& key, const QPixmap& picture);

    detail::CurlMulti* network_ = nullptr; // the transport: libcurl on the transport's thread
    QCache<QString, QPixmap> memory_;
    QCache<QString, QPixmap> thumbnails_;
    QHash<QString, QList<Waiter>> waiting_;
    QHash<QString, Turn> turns_;                      // of the pictures waited for, by memory cache key
    QHash<QString, detail::CurlTransfer*> downloads_; // running, by memory cache key
    quint64 nextId_ = 1;
};

} // namespace plat
