// libFuzzer target: received chat payloads, from the MessagePack bytes to a
// message. Whatever the bytes, parsing and reading never crash, and a text
// message that was read packs and reads back to the same fields.
#include "imkit/messages/MessagePackParser.h"
#include "imkit/messages/VYMessageText.h"
#include "platform/foundation/AppFolders.h"

#include <QLoggingCategory>
#include <QTemporaryDir>

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    // Received voice and thumbnail bytes are saved as files: keep them in a
    // folder of their own that goes away at exit.
    static QTemporaryDir home;
    if (!home.isValid())
        std::abort();
    plat::AppFolders::setHome(home.path());
    QLoggingCategory::setFilterRules(QStringLiteral("imkit.info=false\nimkit.debug=false"));
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));

    const QVariant first = MessagePackParser::parseData(bytes);
    const qsizetype length = MessagePackParser::completeObjectLength(bytes);
    // Whatever decodes was first found complete and bounded (the decoder may
    // still refuse a complete object, such as one nested too deeply).
    if (first.isValid() && length <= 0)
        std::abort();
    MessagePackParser::parseMultiData(bytes);

    const VYMessagePtr message = VYMessage::messageFromPayload(bytes);
    if (auto* text = dynamic_cast<VYMessageText*>(message.get())) {
        QVariantList array{1};
        const VYMessagePtr again = VYMessage::messageFromPayload(text->pickerToMutableArray(array));
        auto* textAgain = dynamic_cast<VYMessageText*>(again.get());
        if (!textAgain || textAgain->messageText != text->messageText || textAgain->fromid != text->fromid
            || textAgain->toid != text->toid || textAgain->mTime != text->mTime
            || textAgain->chatType != text->chatType)
            std::abort();
    }
    return 0;
}
