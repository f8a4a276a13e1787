/*
 * Looks for a loaded library in the process's own memory map, read afresh on each call; an
 * unreadable map counts as not loaded.
 */
#include "tests/support/MappedLibraries.h"

#include <QFile>
#include <QRegularExpression>

namespace testsupport {

bool libraryMapped(const QString& name)
{
    QFile maps(QStringLiteral("/proc/self/maps"));
    if (!maps.open(QIODevice::ReadOnly))
        return false;
    // The slash ties `name` to the start of the file name: "libssl" finds "/usr/lib/libssl.so.3",
    // but "ssl" does not.
    return QString::fromLocal8Bit(maps.readAll())
        .contains(QRegularExpression(QStringLiteral("/%1[^/\\n]*\\.so").arg(QRegularExpression::escape(name))));
}

} // namespace testsupport
