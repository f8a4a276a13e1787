/*
 * Removes a path by renaming it into a bin folder and deleting it there on the global queue, with
 * a direct removal as the fallback.
 */
#include "platform/foundation/RemoveAway.h"

#include "platform/dispatch/Dispatch.h"
#include "platform/foundation/AppFolders.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <atomic>

namespace plat {

namespace {

bool removeHere(const QString& path)
{
    const QFileInfo info(path);
    // A link to a folder is removed as a link; recursing would empty the folder it points to.
    if (info.isDir() && !info.isSymLink())
        return QDir(path).removeRecursively();
    return QFile::remove(path);
}

} // namespace

bool removeAway(const QString& path)
{
    const QFileInfo info(path);
    // exists() follows links, so a dangling one needs the second test.
    if (!info.exists() && !info.isSymLink())
        return true;
    // What a run before this one moved here and did not get to delete goes
    // with the first removal of this run.
    const QString bin = AppFolders::temporary() + QStringLiteral("/Removing");
    // Runs once per process and lists leftovers before this run's first move, so nothing moved
    // later is in that list.
    static const bool swept = [bin] {
        QDir().mkpath(bin);
        const QStringList left = QDir(bin).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
        if (!left.isEmpty()) {
            globalQueue().async([bin, left] {
                for (const QString& name : left)
                    removeHere(bin + QLatin1Char('/') + name);
            });
        }
        return true;
    }();
    (void)swept;
    static std::atomic<int> moved{0};
    const QString aside = bin + QStringLiteral("/%1-%2").arg(QCoreApplication::applicationPid()).arg(++moved);
    if (!QDir().mkpath(bin) || !QDir().rename(path, aside))
        return removeHere(path);
    globalQueue().async([aside] { removeHere(aside); });
    return true;
}

} // namespace plat
