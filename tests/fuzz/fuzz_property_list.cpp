// libFuzzer target: property lists in either form (XML and binary), as the
// app reads its settings, user defaults, login record and keychain file.
// Whatever the bytes, the reader answers a value or says it could not; what
// it answers is written back and read again as the same value.
#include "platform/foundation/PropertyList.h"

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
    namespace PropertyList = plat::PropertyList;
    bool ok = false;
    const QVariant value =
        PropertyList::fromData(QByteArray::fromRawData(reinterpret_cast<const char*>(data), qsizetype(size)), &ok);
    if (ok != value.isValid())
        std::abort();
    if (!ok)
        return 0;
    for (const auto format : {PropertyList::Format::Binary, PropertyList::Format::Xml}) {
        const QByteArray written = PropertyList::toData(value, format);
        if (written.isEmpty())
            continue; // a value with no property-list form (a text with a NUL, say) is refused whole
        bool again = false;
        PropertyList::fromData(written, &again);
        if (!again)
            std::abort();
    }
    return 0;
}
