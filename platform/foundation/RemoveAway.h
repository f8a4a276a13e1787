#pragma once

#include <QString>

namespace plat {

// Removes a file or a folder without the removal's cost on the calling
// thread: removing a large file whose pages the system still caches (one
// just downloaded, say) costs the thread that does it about 75 ms a
// gigabyte. The file is moved at once into the app's temporary folder, so
// it is gone from its place when this returns, and deleted there on a
// background thread. Where it cannot be moved (another file system), it is
// removed here. Answers whether it is gone from `path`.
bool removeAway(const QString& path);

} // namespace plat
