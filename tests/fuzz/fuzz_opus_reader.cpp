// libFuzzer target: Ogg Opus voice files (the chat's voice messages), read
// through the voice reader as the player does: open, length, reads, a seek
// back and forth, close. Whatever the bytes, a file either opens or not, and
// reading never goes beyond the buffers it is given.
#include "imkit/voice/OpusReader.h"

#include <QByteArray>
#include <QFile>
#include <QString>

#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // The reader takes a path: the input goes to a file of its own.
    static const QString path = QStringLiteral("/tmp/fuzz_opus_reader_%1.opus").arg(::getpid());
    {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            std::abort();
        file.write(reinterpret_cast<const char*>(data), qint64(size));
    }
    if (opus_reader_open(path.toUtf8().constData()) == 1) {
        const int64_t total = opus_reader_total();
        std::vector<int16_t> pcm(1920 + 8, 0x5A5A);
        for (int i = 0; i < 4; ++i)
            opus_reader_read(pcm.data(), 1920 * 2);
        if (pcm[1920] != 0x5A5A) // written past the bytes asked for
            std::abort();
        opus_reader_seek(-960);
        opus_reader_seek(total > 0 ? total : 48000);
        opus_reader_read(pcm.data(), 1920 * 2);
    }
    opus_reader_close();
    return 0;
}
