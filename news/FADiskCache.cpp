#include "news/FADiskCache.h"

#include "app/screens/FAUtil.h"

#include "platform/foundation/AppFolders.h"
#include "platform/foundation/KeyedArchiver.h"
#include "platform/foundation/WholeFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>

#include <atomic>

Q_LOGGING_CATEGORY(lcNews, "news")

namespace {

std::atomic<qint64> maximum{FADiskCache::DefaultMaximumBytes};

// Removes what stands where a cache file or the cache folder belongs (a
// folder or a file of the wrong kind): what a cache holds can always be
// fetched again. A link goes as a link, never with what it points to.
bool clearWay(const QString& path, const QFileInfo& found)
{
    qCWarning(lcNews) << "cache: removing a" << (found.isDir() ? "folder" : "file") << "in the way:" << path;
    const bool removed = found.isDir() && !found.isSymLink() ? QDir(path).removeRecursively() : QFile::remove(path);
    if (!removed)
        qCWarning(lcNews) << "cache: cannot remove" << path;
    return removed;
}

// Removes the entries written longest ago until the folder is within the
// bound; `kept` (the entry just written) is never removed.
void trim(const QString& folder, const QString& kept)
{
    const QFileInfoList entries = QDir(folder).entryInfoList(QDir::Files, QDir::Time); // newest first
    qint64 total = 0;
    for (const QFileInfo& entry : entries)
        total += entry.size();
    for (qsizetype i = entries.size() - 1; i >= 0 && total > maximum.load(); --i) {
        if (entries[i].absoluteFilePath() == kept)
            continue;
        if (QFile::remove(entries[i].absoluteFilePath()))
            total -= entries[i].size();
    }
}

} // namespace

qint64 FADiskCache::maximumBytes()
{
    return maximum.load();
}

void FADiskCache::setMaximumBytes(qint64 bytes)
{
    maximum.store(bytes);
}

QString FADiskCache::defaultCachePath()
{
    // Asked again each time: tests and a moved home change the caches folder.
    const QString path = plat::AppFolders::caches() + QStringLiteral("/FADiskCache");
    const QFileInfo found(path);
    if (found.isDir())
        return path;
    if ((found.exists() || found.isSymLink()) && !clearWay(path, found))
        return path;
    if (!QDir().mkpath(path))
        qCWarning(lcNews) << "cache: cannot make the folder" << path;
    return path;
}

QString FADiskCache::pathForKey(const QString& key)
{
    return defaultCachePath() + QLatin1Char('/') + FAUtil::md5ForString(key);
}

void FADiskCache::storeObject(const QVariant& object, const QString& key)
{
    if (!object.isValid() || key.isEmpty())
        return;
    const QByteArray data = plat::KeyedArchiver::archivedDataWithRootValue(object);
    if (data.isEmpty()) {
        qCWarning(lcNews) << "cache: no archived form for" << key;
        return;
    }
    const QString path = pathForKey(key);
    const QFileInfo found(path);
    if (found.isDir() && !clearWay(path, found))
        return;
    if (plat::writeWholeFile(path, data))
        trim(defaultCachePath(), QFileInfo(path).absoluteFilePath());
}

QVariant FADiskCache::objectForKey(const QString& key)
{
    if (key.isEmpty())
        return {};
    const QString path = pathForKey(key);
    if (QFileInfo(path).isDir()) {
        qCWarning(lcNews) << "cache: a folder in place of an entry, taken as none:" << path;
        return {};
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        if (file.exists())
            qCWarning(lcNews) << "cache: unreadable entry taken as none:" << path << file.errorString();
        return {};
    }
    bool ok = false;
    const QVariant object = plat::KeyedUnarchiver::unarchiveValueWithData(file.readAll(), &ok);
    if (!ok) {
        qCWarning(lcNews) << "cache: damaged entry taken as none:" << file.fileName();
        return {};
    }
    return object;
}

void FADiskCache::removeForKey(const QString& key)
{
    if (!key.isEmpty())
        QFile::remove(pathForKey(key));
}
