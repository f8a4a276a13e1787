// libFuzzer target: Ogg Speex voice clips (the class feed's), decoded by the
// reader over the file's bytes as its background run does. Whatever the
// bytes, the run ends, decoding only what is well formed.
#include "voice/Decapsulator.h"

#include <QByteArray>
#include <QLoggingCategory>

#include <cstdint>
#include <memory>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool quiet = [] {
        QLoggingCategory::setFilterRules(QStringLiteral("*.debug=false\n*.warning=false"));
        return true;
    }();
    (void)quiet;
    const auto reader = std::make_shared<Decapsulator>(QStringLiteral("/nonexistent/fuzz.spx"));
    reader->setIsPlaying(true);
    reader->convertOggToPCMWithData(QByteArray(reinterpret_cast<const char*>(data), qsizetype(size)));
    return 0;
}
