#pragma once

#include <QStringList>

// Watches, for the whole test executable, the calls that can make the file
// system write a large file out and so stall the thread that makes them:
// the last close, a truncation and a sync. The executable defines close,
// ftruncate, fsync and fdatasync itself (each passes on to the C library's),
// so Qt's and the app's calls reach them.
namespace mainthreadfiles {

// Files of at least this size count as large.
constexpr long long kLargeBytes = 8LL * 1024 * 1024;

// Starts recording afresh.
void reset();
// Each such call the main thread made on a large file since reset(), as
// "close 25165824" (the call and the file's size).
QStringList largeFileCalls();

} // namespace mainthreadfiles
