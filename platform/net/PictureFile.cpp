/*
 * Carries one picture body from its first bytes to a finished file. The constructor picks a path
 * and lists its name; write() creates the file on the first bytes, or turns to memory when the
 * disk takes none; keepAs() renames the file into place, and the destructor unlinks one that was
 * not kept. The list of live names, shared under one mutex, keeps removeLeftovers() off files
 * still in use.
 */
#include "platform/net/PictureFile.h"

#include "platform/foundation/AppFolders.h"
#include "platform/foundation/FoundationLog.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>

#include <cerrno>
#include <cstring>
#include <mutex>

#include <fcntl.h>
#include <unistd.h>

namespace plat {

namespace {

QString picturesFolder()
{
    return AppFolders::temporary() + QStringLiteral("/Pictures");
}

// The names of the files this process's PictureFiles write: listed before
// a file is made and until it is gone, so a sweep never takes one.
struct LiveFiles {
    std::mutex mutex;
    QSet<QString> names;
};

LiveFiles& liveFiles()
{
    // Allocated once and not deleted, so a PictureFile destroyed late in the process's exit still
    // finds the mutex and the set.
    static LiveFiles* const instance = new LiveFiles;
    return *instance;
}

// The counter sets apart two downloads with one cache name: for "ab" the first file could be
// "ab-1" and the next "ab-2".
QString newPath(const QString& cachePath)
{
    static std::atomic<quint64> next = 0;
    return picturesFolder() + QStringLiteral("/%1-%2").arg(QFileInfo(cachePath).fileName()).arg(++next);
}

} // namespace

PictureFile::PictureFile(const QString& cachePath) : path_(newPath(cachePath))
{
    LiveFiles& live = liveFiles();
    const std::lock_guard lock(live.mutex);
    live.names.insert(QFileInfo(path_).fileName());
}

PictureFile::~PictureFile()
{
    close();
    LiveFiles& live = liveFiles();
    const std::lock_guard lock(live.mutex);
    // Unlinked before the name leaves the list, both under the lock. A failed keepAs() leaves
    // kept_ false, so its file goes here too.
    if (!kept_)
        ::unlink(QFile::encodeName(path_).constData());
    live.names.remove(QFileInfo(path_).fileName());
}

bool PictureFile::write(const char* data, qsizetype size)
{
    if (holdsMemory()) {
        held_.append(data, size);
        return true;
    }
    if (descriptor_ < 0) {
        QDir().mkpath(QFileInfo(path_).absolutePath());
        // The counter restarts with each process, so a killed run's file may have this name:
        // O_TRUNC empties it first.
        descriptor_ = ::open(QFile::encodeName(path_).constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        if (descriptor_ < 0)
            return holdInMemory(data, size);
    }
    // A write may take only part: of 100 bytes with 60 taken, left is 40 and the next call starts
    // at data + 60.
    for (qsizetype left = size; left > 0;) {
        const ssize_t put = ::write(descriptor_, data + (size - left), size_t(left));
        if (put < 0 && errno == EINTR)
            continue;
        if (put <= 0) {
            const int error = put < 0 ? errno : ENOSPC;
            // With written_ at 0 nothing of the body is on disk, so memory gets it from its very
            // first byte.
            if (written_ == 0)
                return holdInMemory(data + (size - left), left);
            qCWarning(lcPlatform, "a picture's file took %lld bytes and no more (%s): %s", written_,
                      std::strerror(error), qPrintable(path_));
            return false;
        }
        left -= put;
        written_ += put;
    }
    return true;
}

void PictureFile::close()
{
    // The descriptor becomes -1, so closing again does nothing. Call it only after the last
    // write(): a later one would reopen the path and truncate it.
    if (descriptor_ >= 0)
        ::close(std::exchange(descriptor_, -1));
}

void PictureFile::keepAs(const QString& target)
{
    close();
    QDir().mkpath(QFileInfo(target).absolutePath());
    kept_ = ::rename(QFile::encodeName(path_).constData(), QFile::encodeName(target).constData()) == 0;
}

bool PictureFile::holdInMemory(const char* data, qsizetype size)
{
    inMemory_->store(true); // charged from now on
    close();
    ::unlink(QFile::encodeName(path_).constData());
    held_.append(data, size);
    return true;
}

void PictureFile::removeLeftovers()
{
    const QString folder = picturesFolder();
    // Listed before the lock is taken: a live file seen here had its name registered before it was
    // created, so the check below finds it unless it has gone since.
    const QStringList names = QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System);
    LiveFiles& live = liveFiles();
    const std::lock_guard lock(live.mutex);
    for (const QString& name : names) {
        if (!live.names.contains(name))
            ::unlink(QFile::encodeName(folder + QLatin1Char('/') + name).constData());
    }
}

} // namespace plat
