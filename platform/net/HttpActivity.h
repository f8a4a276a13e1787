#pragma once

#include <QString>

namespace plat {

// Requests of every HttpClient in the process to `origin` ("host:port")
// whose one callback has not finished yet; with no origin, all of them.
// What the phone shows as network activity, and what a caller waits on to
// know that answers already sent have been handled.
int undeliveredHttpRequests(const QString& origin = {});

// Pictures asked of the image downloader whose completions have not run yet.
int pendingImageDownloads();

// Bytes of reply bodies held in memory, counted together against
// ReplyLimits' budget: bodies arriving, and finished ones until they are
// parsed or decoded.
qint64 replyBytesInMemory();

// The most bytes that budget counted at once since the previous call (the
// first call: since the process began); each call starts the count anew.
qint64 mostReplyBytesInMemory();

// Replies paused until that budget has room for their next bytes.
int repliesWaitingForRoom();

// The most bytes of a reply's body one transfer took in one turn of the
// transport's loop while another transfer shared its thread, so far: what
// a request or an answer that is ready may wait behind.
qint64 mostReplyBytesInOneTurn();

// The turns transfers gave way to another transfer of their thread (each a
// pause and a resumption), so far; a transfer alone on its thread never
// does.
quint64 transferTurnsGivenWay();

} // namespace plat
