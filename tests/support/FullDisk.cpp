/*
 * Changes the process's signal handling and file-size limit, then restores both in reverse order.
 */
#include "tests/support/FullDisk.h"

#include <csignal>

namespace testsupport {

FullDisk::FullDisk(rlim_t bytes)
{
    previousHandler_ = std::signal(SIGXFSZ, SIG_IGN);
    getrlimit(RLIMIT_FSIZE, &previous_);
    rlimit limited = previous_;
    // The hard limit stays, so an unprivileged process can raise this one again.
    limited.rlim_cur = bytes;
    setrlimit(RLIMIT_FSIZE, &limited);
}

FullDisk::~FullDisk()
{
    setrlimit(RLIMIT_FSIZE, &previous_);
    std::signal(SIGXFSZ, previousHandler_);
}

} // namespace testsupport
