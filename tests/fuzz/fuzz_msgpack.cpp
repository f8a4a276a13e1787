// libFuzzer target: received MessagePack bytes. Whatever the bytes, parsing
// never crashes and never reserves memory out of proportion to the input.
#include "imkit/messages/MessagePackParser.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const QVariant first = MessagePackParser::parseData(bytes);
    const qsizetype length = MessagePackParser::completeObjectLength(bytes);
    if (first.isValid() != (length > 0))
        std::abort();
    MessagePackParser::parseMultiData(bytes);
    return 0;
}
