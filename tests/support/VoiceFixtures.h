#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <vector>

// Signals, standard tools and an independent Ogg page reader (libogg) for
// the voice file tests.
namespace voicetest {

using Pcm = std::vector<int16_t>;

Pcm tone(int rate, double seconds, double frequency, double amplitude);
// A short spoken sentence from espeak-ng, resampled to `rate`; empty (with a
// test failure) when espeak-ng is missing.
Pcm spokenClip(int rate);
double rms(const int16_t* samples, size_t count);
inline double rms(const Pcm& pcm)
{
    return rms(pcm.data(), pcm.size());
}
// Normalised correlation of two equally long signals.
double correlation(const int16_t* a, const int16_t* b, size_t count);

QByteArray pcmBytes(const Pcm& pcm);
Pcm pcmFromBytes(const QByteArray& bytes);
// The samples of a WAV file's data chunk (16-bit), or empty.
Pcm wavSamples(const QByteArray& wav, int* rate = nullptr);

bool writeFile(const QString& path, const QByteArray& bytes);
QByteArray readFile(const QString& path);

struct ToolRun {
    bool started = false;
    int exitCode = -1;
    QByteArray standardOutput;
    QString text; // standard output and error together, for messages
};
// Runs a standard tool found through PATH; a missing tool fails the test
// with a clear message (scripts/deps installs them).
ToolRun runTool(const QString& program, const QStringList& arguments, const QByteArray& input = {});

struct OggPage {
    int serial = 0;
    long sequence = 0;
    int64_t granule = 0;
    bool bos = false;
    bool eos = false;
    bool continued = false;
    int packetsEnding = 0;
    int segments = 0;
    QByteArray body;
};
std::vector<OggPage> oggPages(const QByteArray& file);

struct OggPacket {
    QByteArray bytes;
    int64_t granule = -1; // set on the last packet ending on a page
    bool eos = false;
};
// The packets of the file's first logical stream.
std::vector<OggPacket> oggPackets(const QByteArray& file);

// Collects every log line while it lives, the kit's debug lines included.
class LogCapture {
public:
    LogCapture();
    ~LogCapture();
    bool contains(const QString& text) const;
    QStringList lines() const;
};

} // namespace voicetest
