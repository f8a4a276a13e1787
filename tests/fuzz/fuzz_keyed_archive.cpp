// libFuzzer target: keyed archives, as the kit's store keeps every message
// (a property list with the archived object's class and values). Whatever
// the bytes, reading gives a message of a known kind or nothing, a plain
// value or nothing; a message read back archives again.
#include "imkit/store/MessageArchive.h"
#include "platform/foundation/KeyedArchiver.h"

#include <QByteArray>
#include <QLoggingCategory>

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool quiet = [] {
        QLoggingCategory::setFilterRules(QStringLiteral("*.warning=false"));
        return true;
    }();
    (void)quiet;
    const QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char*>(data), qsizetype(size));
    bool ok = false;
    plat::KeyedUnarchiver::unarchiveValueWithData(bytes, &ok);
    plat::KeyedUnarchiver::unarchiveObjectWithData(bytes);
    if (const VYMessagePtr message = MessageArchive::unarchive(bytes)) {
        if (MessageArchive::archive(*message).isEmpty())
            std::abort();
    }
    return 0;
}
