/*
 * Stands in front of the C library's four open functions, notes the path of each main-thread open
 * and hands the call on to the library's own version. The noted paths and the watched prefix are
 * shared state under one mutex: watch() sets the prefix and empties the list, note() adds to it,
 * opened() copies it out. A path is noted before the library is called, so an open that then fails
 * is listed too.
 */
#include "tests/chat/MainThreadOpens.h"

#include <cstdarg>
#include <mutex>
#include <string>
#include <vector>

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

// Never destroyed: the process opens files after its globals are gone.
std::mutex& mutex = *new std::mutex;
std::string& folder = *new std::string;                          // under mutex
std::vector<std::string>& opens = *new std::vector<std::string>; // under mutex

void note(const char* path)
{
    // On Linux the main thread's id equals the process id, so other threads leave here without
    // taking the lock.
    if (!path || ::syscall(SYS_gettid) != ::getpid())
        return;
    std::lock_guard lock(mutex);
    // An empty folder is a prefix of everything, hence the check: nothing is noted until watch()
    // names one. The test compares plain text, so "/a/b" also matches "/a/bc".
    if (!folder.empty() && std::string(path).starts_with(folder))
        opens.emplace_back(path);
}

bool needsMode(int flags)
{
    // O_TMPFILE includes the bits of O_DIRECTORY, so a plain non-zero test would take a directory
    // open for one with a mode.
    return (flags & O_CREAT) != 0 || (flags & O_TMPFILE) == O_TMPFILE;
}

using Open = int (*)(const char*, int, ...);
using OpenAt = int (*)(int, const char*, int, ...);

template <typename Fn>
Fn real(const char* name)
{
    // RTLD_NEXT skips this definition; finding it again would recurse without end.
    return reinterpret_cast<Fn>(dlsym(RTLD_NEXT, name));
}

} // namespace

namespace mainthreadopens {

void watch(const QString& watched)
{
    std::lock_guard lock(mutex);
    folder = watched.toStdString();
    opens.clear();
}

QStringList opened()
{
    std::lock_guard lock(mutex);
    QStringList out;
    for (const std::string& path : opens)
        out.append(QString::fromStdString(path));
    return out;
}

} // namespace mainthreadopens

// The mode is read only when the flags say one was passed, as the library does.
#define VZ_MODE_OF(flags)                                                                                              \
    mode_t mode = 0;                                                                                                   \
    if (needsMode(flags)) {                                                                                            \
        va_list rest;                                                                                                  \
        va_start(rest, flags);                                                                                         \
        mode = mode_t(va_arg(rest, int));                                                                              \
        va_end(rest);                                                                                                  \
    }

extern "C" {

int open(const char* path, int flags, ...)
{
    static const auto next = real<Open>("open");
    VZ_MODE_OF(flags)
    note(path);
    return next(path, flags, mode);
}

int open64(const char* path, int flags, ...)
{
    static const auto next = real<Open>("open64");
    VZ_MODE_OF(flags)
    note(path);
    return next(path, flags, mode);
}

int openat(int dir, const char* path, int flags, ...)
{
    static const auto next = real<OpenAt>("openat");
    VZ_MODE_OF(flags)
    note(path);
    return next(dir, path, flags, mode);
}

int openat64(int dir, const char* path, int flags, ...)
{
    static const auto next = real<OpenAt>("openat64");
    VZ_MODE_OF(flags)
    note(path);
    return next(dir, path, flags, mode);
}
}
