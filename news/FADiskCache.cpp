#include "news/FADiskCache.h"

#include "app/screens/FAUtil.h"

#include "platform/foundation/AppFolders.h"
#include "platform/foundation/KeyedArchiver.h"
#include "platform/foundation/WholeFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcNews, "news")

QString FADiskCache::defaultCachePath()
{
    // Asked again each time: tests and a moved home change the caches folder.
    const QString path = plat::AppFolders::caches() + QStringLiteral("/FADiskCache");
    if (!QFileInfo(path).isDir())
        QDir().mkpath(path);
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
    plat::writeWholeFile(pathForKey(key), data);
}

QVariant FADiskCache::objectForKey(const QString& key)
{
    if (key.isEmpty())
        return {};
    QFile file(pathForKey(key));
    if (!file.open(QIODevice::ReadOnly))
        return {};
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
