#include "platform/foundation/AppFolders.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>

#include <sys/stat.h>

namespace plat {

namespace {
QString& homeOverride()
{
    static QString path;
    return path;
}
QString homePath()
{
    if (!homeOverride().isEmpty())
        return homeOverride();
    const QString fromEnv = qEnvironmentVariable("VARI_ZIDU_HOME");
    if (!fromEnv.isEmpty())
        return fromEnv;
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + "/vari_zidu";
}
} // namespace

QString AppFolders::home()
{
    return ensured(homePath());
}
QString AppFolders::documents()
{
    return ensured(homePath() + "/Documents");
}
QString AppFolders::documentsPath()
{
    return homePath() + "/Documents";
}
QString AppFolders::library()
{
    return ensured(homePath() + "/Library");
}
QString AppFolders::preferences()
{
    return ensured(homePath() + "/Library/Preferences");
}
QString AppFolders::caches()
{
    return ensured(homePath() + "/Library/Caches");
}
QString AppFolders::temporary()
{
    return ensured(homePath() + "/tmp");
}

void AppFolders::setHome(const QString& path)
{
    homeOverride() = QDir::cleanPath(path);
}

// Folders are asked for on every file access (the store asks on each
// statement), so an existing folder costs one stat; only a missing one (or
// one removed meanwhile) is made again, with its parents.
QString AppFolders::ensured(const QString& path)
{
    struct stat info {};
    if (::stat(QFile::encodeName(path).constData(), &info) != 0 || !S_ISDIR(info.st_mode))
        QDir().mkpath(path);
    return path;
}

} // namespace plat
