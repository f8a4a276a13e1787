#pragma once

#include <sys/resource.h>

namespace testsupport {

// While it lives, every write to a regular file beyond `bytes` fails as it
// would on a full disk (the process's file-size limit, with the signal that
// limit raises ignored, so the write fails with an error instead). Pipes,
// sockets and the terminal are not affected.
class FullDisk {
public:
    explicit FullDisk(rlim_t bytes = 0);
    ~FullDisk();
    FullDisk(const FullDisk&) = delete;
    FullDisk& operator=(const FullDisk&) = delete;

private:
    rlimit previous_{};
    void (*previousHandler_)(int) = nullptr;
};

} // namespace testsupport
