/*
 * Saves pictures as PNG files in a folder shared by the whole process. The folder is read on the
 * caller's thread, the encoding and writing run on the global queue, and the result comes back
 * through the main queue. writePicture() reports by text: empty for success, otherwise the reason,
 * which is logged and handed to the completion.
 */
#include "platform/ui/PhotoAlbum.h"

#include "platform/dispatch/Dispatch.h"
#include "platform/ui/UiLog.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QMutex>
#include <QSaveFile>
#include <QStandardPaths>

namespace plat {

namespace {

struct AlbumFolder {
    QMutex lock;
    QString path;
};

AlbumFolder& albumFolder()
{
    static AlbumFolder folder;
    return folder;
}

// A name no picture of the album has yet.
QString newPictureName(const QDir& folder)
{
    const QString stem = QStringLiteral("IMG_") + QDateTime::currentDateTime().toString("yyyyMMdd_HHmmss_zzz");
    QString name = stem + QStringLiteral(".png");
    // Two saves within one millisecond share the stem: the first takes stem.png, the next finds it
    // there and takes stem_2.png.
    for (int n = 2; folder.exists(name); ++n)
        name = QStringLiteral("%1_%2.png").arg(stem).arg(n);
    return name;
}

QString writePicture(const QImage& image, const QString& folderPath)
{
    if (image.isNull())
        return QStringLiteral("no picture");
    // Two saves at once would pick the same new name: one at a time.
    static QMutex writing;
    // Held until after commit(), because the new name shows up in the folder only then.
    QMutexLocker locker(&writing);
    if (!QDir().mkpath(folderPath))
        return QStringLiteral("cannot make the album folder %1").arg(folderPath);
    const QDir folder(folderPath);
    QSaveFile file(folder.filePath(newPictureName(folder)));
    if (!file.open(QIODevice::WriteOnly))
        return file.errorString();
    if (!image.save(&file, "PNG")) {
        file.cancelWriting();
        return QStringLiteral("cannot write %1").arg(file.fileName());
    }
    if (!file.commit())
        return file.errorString();
    return {};
}

} // namespace

QString PhotoAlbum::folder()
{
    AlbumFolder& album = albumFolder();
    QMutexLocker locker(&album.lock);
    // An empty path means no folder is set, so setting an empty one brings the default back.
    if (album.path.isEmpty())
        return QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
    return album.path;
}

void PhotoAlbum::setFolder(const QString& path)
{
    AlbumFolder& album = albumFolder();
    QMutexLocker locker(&album.lock);
    album.path = path;
}

void ImageWriteToSavedPhotosAlbum(const QImage& image, std::function<void(const QString& error)> completion)
{
    // Read now, so a setFolder() before the queued work runs does not redirect this save.
    const QString folder = PhotoAlbum::folder();
    // Encoding a large picture takes a while: off the main thread.
    globalQueue().async([image, folder, completion = std::move(completion)] {
        const QString error = writePicture(image, folder);
        if (!error.isEmpty())
            qCWarning(lcUi) << "photo album: save failed:" << error;
        mainQueue().async([error, completion] {
            if (completion)
                completion(error);
        });
    });
}

} // namespace plat
