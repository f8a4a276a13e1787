#pragma once

#include <sys/socket.h>
#include <sys/types.h>

#include <cstddef>

namespace testsupport {

// Writes all of `data` to the socket, however the kernel splits it; false
// once a write fails (the peer gone: no SIGPIPE).
inline bool sendAll(int fd, const char* data, size_t size)
{
    while (size > 0) {
        const ssize_t sent = ::send(fd, data, size, MSG_NOSIGNAL);
        if (sent <= 0)
            return false;
        data += sent;
        size -= size_t(sent);
    }
    return true;
}

} // namespace testsupport
