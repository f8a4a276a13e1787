#pragma once

#include <QByteArray>
#include <QFileDevice>
#include <QString>

#include <optional>

namespace plat {

// Writes `data` as the whole new content of `path`: into a temporary file
// beside it, flushed and synced, and only then put in the old one's place.
// Any failure on the way (a full disk among them) keeps the old file as it
// was, removes the temporary one, logs, and answers false. `permissions`,
// when given, are set on the new file before anything is written into it.
bool writeWholeFile(const QString& path, const QByteArray& data,
                    std::optional<QFileDevice::Permissions> permissions = std::nullopt);

} // namespace plat
