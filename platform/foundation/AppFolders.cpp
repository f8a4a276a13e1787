#include "platform/foundation/AppFolders.h"

#include <QDir>
#include <QFile>
#include <QMutex>
#include <QStandardPaths>

#include <mutex>
#include <vector>

#include <sys/stat.h>

namespace plat {

namespace {
QString& homeOverride()
{
    static QString path;
    return path;
}

struct MoveHooks {
    QMutex mutex;
    std::vector<std::function<void()>> hooks;
};
MoveHooks& moveHooks()
{
    static MoveHooks* const all = new MoveHooks;
    return *all;
}
QString resolvedHome()
{
    if (!homeOverride().isEmpty())
        return homeOverride();
    const QString fromEnv = qEnvironmentVariable("VARI_ZIDU_HOME");
    if (!fromEnv.isEmpty())
        return fromEnv;
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + "/vari_zidu";
}

// The home holds the login record, the remembered password and the stores:
// nobody else on the machine may read them. So the home is made the user's
// alone (0700, also when an older version left it open), and every file and
// folder the app makes afterwards is too (a umask of 077: files 0600).
void secure(const QString& home)
{
    static std::once_flag once;
    std::call_once(once, [] { ::umask(S_IRWXG | S_IRWXO); });
    static QMutex mutex;
    static QString secured;
    QMutexLocker lock(&mutex);
    struct stat info {};
    const QByteArray name = QFile::encodeName(home);
    if (secured == home && ::stat(name.constData(), &info) == 0)
        return;
    QDir().mkpath(home);
    ::chmod(name.constData(), S_IRWXU);
    secured = home;
}

QString homePath()
{
    const QString home = resolvedHome();
    secure(home);
    return home;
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
    const QString before = resolvedHome();
    homeOverride() = QDir::cleanPath(path);
    if (resolvedHome() == before)
        return;
    std::vector<std::function<void()>> due;
    {
        QMutexLocker lock(&moveHooks().mutex);
        due = moveHooks().hooks;
    }
    // Outside the lock: a hook may touch objects that register hooks of their own.
    for (const auto& hook : due)
        hook();
}

void AppFolders::whenHomeMoves(std::function<void()> hook)
{
    QMutexLocker lock(&moveHooks().mutex);
    moveHooks().hooks.push_back(std::move(hook));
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
