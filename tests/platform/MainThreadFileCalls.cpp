/*
 * Records slow file calls made on the main thread by defining the C library's close, truncate and
 * sync functions in the test executable itself. Each replacement passes the descriptor to note(),
 * which keeps the call if it concerns a large regular file, and then forwards to the next
 * definition of the same name. The record is shared by all threads under one mutex; tests clear
 * it, do their work and read it back.
 */
#include "MainThreadFileCalls.h"

#include <mutex>
#include <string>
#include <vector>

#include <dlfcn.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

// Never destroyed: the process closes files after its globals are gone.
std::mutex& mutex = *new std::mutex;
std::vector<std::string>& calls = *new std::vector<std::string>; // under mutex

// On Linux the first thread's id equals the process id; other threads have ids of their own.
bool onMainThread()
{
    return ::syscall(SYS_gettid) == ::getpid();
}

// Notes a call on the main thread on a large regular file.
void note(const char* call, int fd)
{
    // Checked first, so other threads pay for neither the fstat nor the lock.
    if (!onMainThread())
        return;
    // The size is read before the real call runs: after a close the descriptor is no longer valid,
    // and after a truncation the old size is gone.
    struct stat info;
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || info.st_size < mainthreadfiles::kLargeBytes)
        return;
    std::lock_guard lock(mutex);
    calls.push_back(std::string(call) + " " + std::to_string(info.st_size));
}

// RTLD_NEXT skips this executable's own definition. A plain lookup would find the replacement
// again and recurse without end.
template <typename Fn>
Fn real(const char* name)
{
    return reinterpret_cast<Fn>(dlsym(RTLD_NEXT, name));
}

} // namespace

namespace mainthreadfiles {

void reset()
{
    std::lock_guard lock(mutex);
    calls.clear();
}

QStringList largeFileCalls()
{
    std::lock_guard lock(mutex);
    QStringList out;
    for (const std::string& call : calls)
        out.append(QString::fromStdString(call));
    return out;
}

} // namespace mainthreadfiles

extern "C" {

int close(int fd)
{
    static const auto next = real<int (*)(int)>("close");
    note("close", fd);
    return next(fd);
}

int ftruncate(int fd, off_t length)
{
    static const auto next = real<int (*)(int, off_t)>("ftruncate");
    note("ftruncate", fd);
    return next(fd, length);
}

int ftruncate64(int fd, off64_t length)
{
    static const auto next = real<int (*)(int, off64_t)>("ftruncate64");
    // Noted under the same name as ftruncate, so a report does not depend on which variant the
    // caller was built against.
    note("ftruncate", fd);
    return next(fd, length);
}

int fsync(int fd)
{
    static const auto next = real<int (*)(int)>("fsync");
    note("fsync", fd);
    return next(fd);
}

int fdatasync(int fd)
{
    static const auto next = real<int (*)(int)>("fdatasync");
    note("fdatasync", fd);
    return next(fd);
}
}
