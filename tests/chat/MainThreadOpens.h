#pragma once

#include <QString>
#include <QStringList>

// Watches, for the whole chat test executable, the files the main thread
// opens: the executable defines the C library's open calls itself (each
// passes on to the library's), so Qt's and the app's opens reach them.
namespace mainthreadopens {

// Starts recording afresh the opens of files whose path starts with `folder`.
void watch(const QString& folder);
// The paths the main thread opened under the watched folder since watch().
QStringList opened();

} // namespace mainthreadopens
