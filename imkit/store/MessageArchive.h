#pragma once

#include "imkit/messages/VYMessage.h"

#include <QByteArray>

// The keyed archive of a message as the store keeps it: its class name and
// its fields under fixed keys.
namespace MessageArchive {

QByteArray archive(const VYMessage& message);
// The message of the archive, of its own kind; null for anything else.
VYMessagePtr unarchive(const QByteArray& data);

} // namespace MessageArchive
