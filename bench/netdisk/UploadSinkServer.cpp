// The upload sink (tests/support/UploadSink) as a server process of its
// own, as a real file server is: a bench that measures an upload's
// processor time beside curl's then counts only the client's work, and the
// sink's threads do not compete with the client's inside one process.
// Prints "port N" once it listens; ends when its standard input closes (the
// bench that started it went).

#include "tests/support/UploadSink.h"

#include <cstdio>

#include <unistd.h>

int main()
{
    testsupport::UploadSink sink;
    if (sink.port() == 0) {
        std::fprintf(stderr, "the upload sink could not listen\n");
        return 1;
    }
    std::printf("port %u\n", unsigned(sink.port()));
    std::fflush(stdout);
    char byte = 0;
    while (::read(STDIN_FILENO, &byte, 1) > 0) {
    }
    return 0;
}
