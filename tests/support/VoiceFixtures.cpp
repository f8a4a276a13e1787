/*
 * Makes and measures 16-bit signals, runs helper programs, takes Ogg files apart with libogg and
 * captures Qt's log. Speech goes from runTool() through wavSamples() to a resampling loop. A tool
 * that is missing or gives no speech is reported as a test failure with an empty result, while the
 * parsers and readFile() return empty without one. LogCapture keeps its lines and the earlier
 * handler in globals of this file, so captures must not overlap.
 */
#include "tests/support/VoiceFixtures.h"

#include "tests/support/ToolRun.h"

#include <QLoggingCategory>

#include <QFile>
#include <QMutex>
#include <QStandardPaths>
#include <gtest/gtest.h>

#include <ogg/ogg.h>

#include <cmath>
#include <cstring>
#include <numbers>

namespace voicetest {

// `amplitude` is in sample units and must stay within 32767 to fit. At rate 16000, half a second
// gives 8000 samples, and a 1000 Hz tone repeats after 16 of them with its peak at i = 4.
Pcm tone(int rate, double seconds, double frequency, double amplitude)
{
    Pcm pcm(size_t(std::lround(rate * seconds)));
    for (size_t i = 0; i < pcm.size(); ++i)
        pcm[i] = int16_t(std::lround(amplitude * std::sin(2 * std::numbers::pi * frequency * double(i) / rate)));
    return pcm;
}

Pcm spokenClip(int rate)
{
    const ToolRun run = runTool("espeak-ng", {"--stdout", "Good morning, class. Today we read a story together."});
    int sourceRate = 0;
    const Pcm source = run.exitCode == 0 ? wavSamples(run.standardOutput, &sourceRate) : Pcm();
    if (source.empty() || sourceRate <= 0) {
        ADD_FAILURE() << "espeak-ng gave no speech";
        return {};
    }
    // Linear interpolation is plenty for a test signal.
    Pcm pcm(size_t(double(source.size()) * rate / sourceRate));
    for (size_t i = 0; i < pcm.size(); ++i) {
        // The place in the source for sample i. From 22050 to 16000, i = 2 falls at 2.756, so it
        // mixes about 24% of source[2] with 76% of source[3].
        const double at = double(i) * sourceRate / rate;
        const size_t k = size_t(at);
        const double f = at - double(k);
        // The last source sample has no successor and stands in for it.
        const double next = k + 1 < source.size() ? source[k + 1] : source[k];
        pcm[i] = int16_t(std::lround(source[k] * (1 - f) + next * f));
    }
    return pcm;
}

double rms(const int16_t* samples, size_t count)
{
    if (count == 0)
        return 0;
    // Squares reach 2^30, so a 32-bit sum would overflow after a few loud samples.
    double sum = 0;
    for (size_t i = 0; i < count; ++i)
        sum += double(samples[i]) * samples[i];
    return std::sqrt(sum / double(count));
}

// Compares shape, not loudness: 1 for a scaled copy, -1 for an inverted one. The mean is not
// removed, and a silent signal gives 0 rather than a division by zero.
double correlation(const int16_t* a, const int16_t* b, size_t count)
{
    double ab = 0, aa = 0, bb = 0;
    for (size_t i = 0; i < count; ++i) {
        ab += double(a[i]) * b[i];
        aa += double(a[i]) * a[i];
        bb += double(b[i]) * b[i];
    }
    return aa > 0 && bb > 0 ? ab / std::sqrt(aa * bb) : 0;
}

// Bytes come out in the machine's own order, which pcmFromBytes() expects back.
QByteArray pcmBytes(const Pcm& pcm)
{
    return QByteArray(reinterpret_cast<const char*>(pcm.data()), qsizetype(pcm.size() * 2));
}

Pcm pcmFromBytes(const QByteArray& bytes)
{
    // An odd last byte is dropped: 5 bytes give 2 samples.
    Pcm pcm(size_t(bytes.size() / 2));
    std::memcpy(pcm.data(), bytes.constData(), pcm.size() * 2);
    return pcm;
}

namespace {
uint32_t le32(const char* at)
{
    // Unsigned bytes keep values from 128 up from turning negative and spoiling the higher bits.
    const auto* u = reinterpret_cast<const unsigned char*>(at);
    return u[0] | u[1] << 8 | u[2] << 16 | uint32_t(u[3]) << 24;
}
} // namespace

// Walks the chunks up to "data". The channel count is not looked at, so samples come back as
// stored, and the rate is 0 unless "fmt " came before the data.
Pcm wavSamples(const QByteArray& wav, int* rate)
{
    if (wav.size() < 44 || !wav.startsWith("RIFF") || wav.mid(8, 4) != "WAVE")
        return {};
    // Past "RIFF", the file size and "WAVE", 4 bytes each.
    qsizetype at = 12;
    int sampleRate = 0;
    while (at + 8 <= wav.size()) {
        const QByteArray id = wav.mid(at, 4);
        const qsizetype size = le32(wav.constData() + at + 4);
        if (id == "fmt ")
            sampleRate = int(le32(wav.constData() + at + 12));
        if (id == "data") {
            if (rate)
                *rate = sampleRate;
            // Streamed WAV files carry a placeholder size: take what is there.
            return pcmFromBytes(wav.mid(at + 8, std::min(size, wav.size() - at - 8)));
        }
        // Chunks start at even offsets: one of 5 bytes takes 8 + 5 + 1 = 14.
        at += 8 + size + (size & 1);
    }
    return {};
}

bool writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// A file that cannot be opened looks the same as an empty one.
QByteArray readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

ToolRun runTool(const QString& program, const QStringList& arguments, const QByteArray& input)
{
    ToolRun run;
    const QString path = QStandardPaths::findExecutable(program);
    if (path.isEmpty()) {
        ADD_FAILURE() << program.toStdString() << " is not installed; run scripts/deps";
        return run;
    }
    // A tool still running after 60 seconds is killed and gives exit code -1.
    const testsupport::ToolRun tool = testsupport::runTool(path, arguments, input, 60000);
    if (!tool.started) {
        ADD_FAILURE() << program.toStdString() << " did not start";
        return run;
    }
    run.started = true;
    run.exitCode = tool.exitCode;
    run.standardOutput = tool.out;
    // The errors follow the whole output; the order in which the two were written is lost.
    run.text = QString::fromLocal8Bit(tool.out + tool.err);
    return run;
}

std::vector<OggPage> oggPages(const QByteArray& file)
{
    std::vector<OggPage> pages;
    ogg_sync_state sync;
    ogg_sync_init(&sync);
    char* buffer = ogg_sync_buffer(&sync, long(file.size()));
    std::memcpy(buffer, file.constData(), size_t(file.size()));
    ogg_sync_wrote(&sync, long(file.size()));
    ogg_page page;
    int result;
    while ((result = ogg_sync_pageout(&sync, &page)) != 0) {
        // A negative result means bytes were skipped to find the next page, and the next call goes
        // on from there. 0 means no whole page is left, so a cut-off last page is not listed.
        if (result < 0)
            continue;
        OggPage p;
        p.serial = ogg_page_serialno(&page);
        p.sequence = ogg_page_pageno(&page);
        p.granule = ogg_page_granulepos(&page);
        p.bos = ogg_page_bos(&page);
        p.eos = ogg_page_eos(&page);
        p.continued = ogg_page_continued(&page);
        p.packetsEnding = ogg_page_packets(&page);
        // Byte 26 of an Ogg page header holds the number of segments.
        p.segments = page.header[26];
        // Copied, because the page points into the buffer that ogg_sync_clear() frees.
        p.body = QByteArray(reinterpret_cast<const char*>(page.body), page.body_len);
        pages.push_back(p);
    }
    ogg_sync_clear(&sync);
    return pages;
}

std::vector<OggPacket> oggPackets(const QByteArray& file)
{
    std::vector<OggPacket> packets;
    ogg_sync_state sync;
    ogg_sync_init(&sync);
    char* buffer = ogg_sync_buffer(&sync, long(file.size()));
    std::memcpy(buffer, file.constData(), size_t(file.size()));
    ogg_sync_wrote(&sync, long(file.size()));
    ogg_stream_state stream;
    bool streamReady = false;
    ogg_page page;
    // Unlike oggPages(), this stops at the first gap between pages.
    while (ogg_sync_pageout(&sync, &page) == 1) {
        if (!streamReady) {
            // The first page's serial number picks the stream; pagein refuses pages with another
            // one, and they are skipped.
            ogg_stream_init(&stream, ogg_page_serialno(&page));
            streamReady = true;
        }
        if (ogg_stream_pagein(&stream, &page) != 0)
            continue;
        ogg_packet packet;
        int result;
        while ((result = ogg_stream_packetout(&stream, &packet)) != 0) {
            // A negative result marks a hole in the packet data; the packets after it are still
            // taken.
            if (result < 0)
                continue;
            packets.push_back({QByteArray(reinterpret_cast<const char*>(packet.packet), packet.bytes),
                               packet.granulepos, packet.e_o_s != 0});
        }
    }
    // Without a page the stream state was not set up and must not be cleared.
    if (streamReady)
        ogg_stream_clear(&stream);
    ogg_sync_clear(&sync);
    return packets;
}

namespace {
// Guards the lines, as Qt calls the handler on whichever thread logs.
QMutex logMutex;
QStringList logLines;
QtMessageHandler previousHandler = nullptr;

void collect(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    {
        // Held for the append alone, so the earlier handler runs without it and may take its time
        // or log by itself.
        QMutexLocker lock(&logMutex);
        logLines << QString::fromLatin1(context.category ? context.category : "") + ": " + message;
    }
    if (previousHandler)
        previousHandler(type, context, message);
}
} // namespace

LogCapture::LogCapture()
{
    // Held across the install too: a message from another thread waits in collect() until
    // `previousHandler` is set.
    QMutexLocker lock(&logMutex);
    logLines.clear();
    previousHandler = qInstallMessageHandler(collect);
    // The kit log's console copy is a debug line, off by default.
    QLoggingCategory::setFilterRules(QStringLiteral("imkit.debug=true"));
}

// Clears the filter rules rather than bringing back earlier ones. The lines stay until the next
// capture starts.
LogCapture::~LogCapture()
{
    QLoggingCategory::setFilterRules(QString());
    qInstallMessageHandler(previousHandler);
}

// Searches "category: message", so the text may include the category. Case matters.
bool LogCapture::contains(const QString& text) const
{
    QMutexLocker lock(&logMutex);
    for (const QString& line : logLines)
        if (line.contains(text))
            return true;
    return false;
}

QStringList LogCapture::lines() const
{
    QMutexLocker lock(&logMutex);
    return logLines;
}

} // namespace voicetest
