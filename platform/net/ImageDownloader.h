#pragma once

#include <QCache>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPixmap>
#include <QUrl>

#include <functional>

class QNetworkAccessManager;
class QNetworkReply;

namespace plat {

// Fetches pictures by address for image views and buttons, keeping them in
// a memory cache and, unless asked not to, in a disk cache under the app's
// Caches folder, so a picture is downloaded once. Requests for an address
// that is already on its way share that download. Main thread only; every
// answer arrives on the main queue (a cached one too, never inside the call).
class ImageDownloader : public QObject {
    Q_OBJECT
public:
    enum class CacheOption { MemoryAndDisk, MemoryOnly };
    // The picture, or a null pixmap when the address gave none.
    using Completion = std::function<void(const QPixmap& image)>;

    static ImageDownloader& shared();

    // Answers an id for cancel().
    quint64 loadImage(const QUrl& url, Completion completion, CacheOption option = CacheOption::MemoryAndDisk);
    // The completion of that request will not run.
    void cancel(quint64 id);

    // A picture already in the memory or disk cache (null when none).
    QPixmap cachedImage(const QUrl& url);
    void clearMemory();
    // Removes every picture kept on disk; downloads under way still finish.
    void clearDisk();
    QString diskCachePath(const QUrl& url) const;

private:
    ImageDownloader();
    struct Waiter {
        quint64 id;
        Completion completion;
    };
    void finished(QNetworkReply* reply, const QString& key, CacheOption option);

    QNetworkAccessManager* network_ = nullptr;
    QCache<QString, QPixmap> memory_;
    QHash<QString, QList<Waiter>> waiting_;
    quint64 nextId_ = 1;
};

} // namespace plat
