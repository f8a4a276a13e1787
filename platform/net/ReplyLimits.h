#pragma once

#include <QtGlobal>

namespace plat {

// What one reply may take of the app: the bytes its body may hold in memory
// and the time it may last. Whatever a server sends, a reply held in memory
// costs at most its bound and one read buffer: the transport
// (platform/net/CurlExchange) counts the bytes where the socket is read.
struct ReplyLimits {
    // A reply read into memory: a phone screen's list or text.
    static constexpr qint64 ReplyBytes = 10 * 1024 * 1024;
    // A picture: the largest photo a phone takes, with room to spare.
    static constexpr qint64 PictureBytes = 20 * 1024 * 1024;
    // All replies held in memory together, across every client and the
    // picture downloader: a reply that would pass it waits until memory is
    // given back (platform/net/ReplyBudget), so many large answers at once
    // cannot take the machine.
    static constexpr qint64 InMemoryBudgetBytes = 128 * 1024 * 1024;
    static constexpr int DefaultIdleMs = 60000;
    static constexpr int DefaultDeadlineMs = 90000;
    // As curl's low-speed limit: a request whose bytes (either way) move
    // slower than this over its deadline ends as timed out, as one does
    // whose head does not come by it; one waiting for its turn ends when
    // its host's transfers moved nothing that long.
    static constexpr qint64 LowSpeedBytesPerSecond = 1024;

    // The deadline of every request whose answer is read into memory, for
    // the whole process. A test shortens it rather than waiting minutes; 0
    // or less restores the default.
    static int requestDeadlineMs();
    static void setRequestDeadlineMs(int ms);
    // The budget of all replies in memory together, for the whole process.
    // A test lowers it rather than sending hundreds of megabytes; 0 or less
    // restores the default.
    static qint64 inMemoryBudgetBytes();
    static void setInMemoryBudgetBytes(qint64 bytes);
    // A reply holding room in that budget whose bytes stopped coming this
    // long gives way to the ones waiting for the room. A test shortens it;
    // 0 or less restores the default.
    static constexpr int DefaultStalledReplyMs = 5000;
    static int stalledReplyMs();
    static void setStalledReplyMs(int ms);
};

} // namespace plat
