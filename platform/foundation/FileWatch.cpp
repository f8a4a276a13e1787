#include "platform/foundation/FileWatch.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstring>

#include <sys/inotify.h>
#include <unistd.h>

namespace plat {

namespace {

// What tells of the file by its name. Plain modifications are left out: the
// folder may hold databases written all the time, and a writer of the file
// is heard when it closes it.
constexpr uint32_t kNamedEvents = IN_CLOSE_WRITE | IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_ATTRIB;
// What means the watch itself is gone or incomplete.
constexpr uint32_t kWatchLost = IN_Q_OVERFLOW | IN_IGNORED | IN_DELETE_SELF | IN_MOVE_SELF | IN_UNMOUNT;

} // namespace

FileWatch::FileWatch(const QString& path)
    : path_(path)
    , folder_(QFile::encodeName(QFileInfo(path).absolutePath()))
    , name_(QFile::encodeName(QFileInfo(path).fileName()))
{
}

FileWatch::~FileWatch()
{
    disarm();
}

bool FileWatch::arm()
{
    fd_ = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (fd_ < 0)
        return false;
    if (inotify_add_watch(fd_, folder_.constData(), kNamedEvents | IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR) < 0) {
        disarm();
        return false;
    }
    return true;
}

void FileWatch::disarm()
{
    if (fd_ >= 0)
        ::close(fd_);
    fd_ = -1;
}

bool FileWatch::changed()
{
    if (fd_ < 0) {
        arm();
        return true; // nothing was watched until now
    }
    bool changed = false;
    bool lost = false;
    alignas(inotify_event) char buffer[4096];
    for (;;) {
        const ssize_t length = ::read(fd_, buffer, sizeof buffer);
        if (length < 0 && errno == EINTR)
            continue;
        if (length <= 0)
            break; // EAGAIN: nothing (more) to report
        for (ssize_t at = 0; at < length;) {
            const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
            if (event->mask & kWatchLost)
                lost = true;
            else if (event->len > 0 && std::strcmp(event->name, name_.constData()) == 0)
                changed = true;
            at += ssize_t(sizeof(inotify_event) + event->len);
        }
    }
    if (lost) {
        disarm();
        arm();
        return true;
    }
    return changed;
}

} // namespace plat
