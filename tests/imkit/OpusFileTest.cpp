/*
 * Checks the Opus file writer and reader on tones and a spoken clip: the layout of the Ogg pages,
 * the decoded signal, and agreement with the command-line Opus and Ogg tools. The writer takes 16
 * kHz mono samples, while granules, totals and seek distances count 48 kHz samples, hence the
 * factor 3 throughout. Both are driven through free functions without a handle, so an open file is
 * state shared between calls: start, write, stop on one side, open, read or seek, close on the
 * other. The last tests feed the reader files that are cut, altered or not Opus at all.
 */
#include "imkit/voice/OpusReader.h"
#include "imkit/voice/OpusWriter.h"
#include "tests/support/AppTest.h"
#include "tests/support/VoiceFixtures.h"

#include <opus/opus.h>

#include <algorithm>
#include <cstdlib>
#include <random>

using namespace voicetest;

namespace {

// One full frame in bytes: 960 samples of 16 bits, 60 ms at 16 kHz, which advance the granule by
// 960 * 3 = 2880.
constexpr int kFrameBytes = 1920;

// The encoder's look-ahead at 16 kHz, asked of libopus itself, in 48 kHz samples.
int expectedPreSkip()
{
    int error = 0;
    OpusEncoder* encoder = opus_encoder_create(16000, 1, OPUS_APPLICATION_AUDIO, &error);
    int lookAhead = 0;
    opus_encoder_ctl(encoder, OPUS_GET_LOOKAHEAD(&lookAhead));
    opus_encoder_destroy(encoder);
    // 48 kHz is three times 16 kHz: a look-ahead of 104 samples gives 312.
    return lookAhead * 3;
}

uint32_t le32(const QByteArray& bytes, int at)
{
    const auto* u = reinterpret_cast<const unsigned char*>(bytes.constData() + at);
    // The top byte is widened before its shift, since a value of 128 or more moved up 24 bits does
    // not fit a signed int. The bytes 80 3e 00 00 give 16000.
    return u[0] | u[1] << 8 | u[2] << 16 | uint32_t(u[3]) << 24;
}

uint16_t le16(const QByteArray& bytes, int at)
{
    const auto* u = reinterpret_cast<const unsigned char*>(bytes.constData() + at);
    return uint16_t(u[0] | u[1] << 8);
}

// A decoder restarted by a seek converges on the same signal within a few
// quantisation steps, not bit for bit.
int maxDifference(const int16_t* a, const int16_t* b, size_t count)
{
    int most = 0;
    for (size_t i = 0; i < count; ++i)
        most = std::max(most, std::abs(int(a[i]) - int(b[i])));
    return most;
}

// Everything the reader gives from its current position until it runs dry.
Pcm readToEnd(int64_t limit)
{
    // The read call reports no count here, so `limit` alone ends the loop; it must not be
    // negative. The last chunk usually runs past the limit and its surplus is cut off: for 5000
    // samples two chunks of 4096 are read and 3192 samples dropped.
    Pcm all;
    Pcm chunk(4096);
    while (int64_t(all.size()) < limit) {
        opus_reader_read(chunk.data(), int(chunk.size() * 2));
        all.insert(all.end(), chunk.begin(), chunk.end());
    }
    all.resize(size_t(limit));
    return all;
}

} // namespace

// Each test works on files below its own homePath(), through the one writer and the one reader
// that the free functions share.
class OpusFileTest : public testsupport::AppTest {
protected:
    void TearDown() override
    {
        // A failed ASSERT leaves a test early with a file still open; closing both here keeps that
        // state from reaching the next test. Stopping or closing with nothing open has to be
        // harmless, as most tests have done it already.
        opus_writer_stop();
        opus_reader_close();
        AppTest::TearDown();
    }

    QString path(const QString& name) const { return homePath() + "/" + name; }

    // Writes the given frames (byte counts) taken one after the other from `pcm`.
    QByteArray writeFrames(const QString& name, const Pcm& pcm, const std::vector<int>& frameBytes)
    {
        // EXPECT and not ASSERT, because gtest's ASSERT needs a function returning void. `pcm`
        // must hold at least the samples that all the frames add up to, as nothing here checks the
        // range.
        EXPECT_EQ(opus_writer_start(path(name).toUtf8().constData()), 1);
        size_t offset = 0;
        for (int bytes : frameBytes) {
            EXPECT_EQ(opus_writer_write_frame(pcm.data() + offset, bytes), 1);
            // The frame sizes are in bytes, the offset in samples.
            offset += size_t(bytes) / 2;
        }
        // The file is read only after the stop, which may still have to write the pages that flush
        // the look-ahead.
        opus_writer_stop();
        return readFile(path(name));
    }

    // Writes a whole signal as the capture path does: full frames, then the rest.
    QString writeSignal(const QString& name, const Pcm& pcm)
    {
        // 20800 samples are 41600 bytes: 21 full frames and a rest of 1280 bytes. A signal that
        // fills its last frame exactly gets no rest frame, so the end of the stream is then left
        // to the stop.
        std::vector<int> frames(pcm.size() * 2 / kFrameBytes, kFrameBytes);
        if (const int rest = int(pcm.size() * 2 % kFrameBytes))
            frames.push_back(rest);
        writeFrames(name, pcm, frames);
        return path(name);
    }
};

TEST_F(OpusFileTest, HeaderPagesFollowTheLayout)
{
    const QByteArray file = writeFrames("head.opus", tone(16000, 0.2, 440, 8000), {kFrameBytes, kFrameBytes});
    const std::vector<OggPage> pages = oggPages(file);
    ASSERT_EQ(pages.size(), 5u) << "two frames and the one that flushes the look-ahead";
    for (size_t i = 0; i < pages.size(); ++i) {
        EXPECT_EQ(pages[i].sequence, long(i));
        EXPECT_EQ(pages[i].serial, pages[0].serial);
        EXPECT_EQ(pages[i].packetsEnding, 1) << "one packet per page";
        EXPECT_FALSE(pages[i].continued);
        EXPECT_EQ(pages[i].bos, i == 0);
    }

    const QByteArray head = pages[0].body;
    ASSERT_EQ(head.size(), 19);
    // After the magic come the version, the channel count, the pre-skip at 10, the input rate at
    // 12, the output gain at 16 and the mapping family at 18.
    EXPECT_EQ(head.left(8), "OpusHead");
    EXPECT_EQ(head[8], 1);
    EXPECT_EQ(head[9], 1);
    EXPECT_EQ(le16(head, 10), expectedPreSkip());
    // Pins the value itself besides libopus's own answer: a library with another look-ahead fails
    // here, and the sums in these tests that assume 312 need another look.
    EXPECT_EQ(le16(head, 10), 312);
    EXPECT_EQ(le32(head, 12), 16000u);
    EXPECT_EQ(le16(head, 16), 0);
    EXPECT_EQ(head[18], 0);
    EXPECT_EQ(pages[0].granule, 0);

    const QByteArray tags = pages[1].body;
    const QByteArray vendor(opus_get_version_string());
    // 8 bytes of magic, 4 of vendor length, the vendor text and 4 of comment count.
    const int natural = 16 + int(vendor.size());
    // At least 512 bytes of padding, rounded up to one less than a multiple of 255. A natural size
    // of 32 gives (32 + 767) / 255 = 3, so 3 * 255 - 1 = 764 bytes: the packet ends in a segment
    // of 254 and fills its three lacing values as far as possible.
    ASSERT_EQ(tags.size(), ((natural + 512 + 255) / 255) * 255 - 1);
    EXPECT_EQ(tags.left(8), "OpusTags");
    EXPECT_EQ(le32(tags, 8), uint32_t(vendor.size()));
    EXPECT_EQ(tags.mid(12, vendor.size()), vendor);
    EXPECT_EQ(le32(tags, 12 + int(vendor.size())), 0u);
    EXPECT_EQ(tags.mid(natural).count('\0'), tags.size() - natural) << "padding is zeros";
    EXPECT_EQ(pages[1].granule, 0);
}

// Every audio page holds one non-empty packet. The stream ends once the
// encoder's look-ahead is flushed: a short last frame that covers it carries
// the end itself, otherwise silent frames follow, the last one with the end
// mark and the granule of exactly the samples written.
TEST_F(OpusFileTest, AudioGranulesAndEndOfStream)
{
    const int pre = expectedPreSkip();
    struct Case {
        const char* name;
        std::vector<int> frames;
        // The end granule is the samples written times 3 plus the pre-skip. With 1282 bytes that
        // is (960 + 641) * 3 + 312 = 5115, inside the second page's 5760, so that page ends the
        // stream. With 1900 bytes it is 5730 + 312 = 6042, beyond 5760, so one more page is
        // needed.
        std::vector<int64_t> granules; // the last page ends the stream
    } cases[] = {
        {"ends on a frame boundary", {kFrameBytes, kFrameBytes}, {2880, 5760, 5760 + pre}},
        {"short last frame", {kFrameBytes, 1282}, {2880, 4803 + pre}},
        {"last frame longer than the look-ahead leaves", {kFrameBytes, 1900}, {2880, 5760, 5730 + pre}},
        {"empty frame alone", {0}, {pre}},
        {"empty frame after audio", {kFrameBytes, 0}, {2880, 2880 + pre}},
        {"nothing written", {}, {pre}},
    };
    const Pcm pcm = tone(16000, 0.2, 300, 6000);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<OggPage> pages = oggPages(writeFrames("granules.opus", pcm, c.frames));
        // The two header pages come before the audio.
        ASSERT_EQ(pages.size(), 2 + c.granules.size());
        for (size_t k = 0; k < c.granules.size(); ++k) {
            const OggPage& page = pages[2 + k];
            EXPECT_EQ(page.granule, c.granules[k]) << "page " << k;
            EXPECT_EQ(page.packetsEnding, 1);
            EXPECT_LE(page.body.size(), 383);
            EXPECT_FALSE(page.body.isEmpty()) << "no empty packet";
            EXPECT_EQ(page.eos, k + 1 == c.granules.size());
        }
    }
}

TEST_F(OpusFileTest, WriterRefusesWhatItCannotWrite)
{
    const Pcm pcm = tone(16000, 0.2, 440, 8000);
    EXPECT_EQ(opus_writer_write_frame(pcm.data(), kFrameBytes), 0) << "nothing open";
    EXPECT_EQ(opus_writer_start(nullptr), 0);
    EXPECT_EQ(opus_writer_start(""), 0);
    EXPECT_EQ(opus_writer_start(path("no/such/folder/x.opus").toUtf8().constData()), 0);
    EXPECT_EQ(opus_writer_write_frame(pcm.data(), kFrameBytes), 0) << "a failed start leaves no writer";

    ASSERT_EQ(opus_writer_start(path("refuse.opus").toUtf8().constData()), 1);
    // Neither refusal may end or spoil the stream: the short frame after them is still accepted.
    EXPECT_EQ(opus_writer_write_frame(pcm.data(), kFrameBytes + 2), 0) << "more than one frame";
    EXPECT_EQ(opus_writer_write_frame(pcm.data(), -2), 0);
    // 50 samples: 50 * 3 + 312 = 462 lies within one 2880 page, so this short frame also ends the
    // stream and the file is complete before any stop.
    EXPECT_EQ(opus_writer_write_frame(pcm.data(), 100), 1);
    const QByteArray ended = readFile(path("refuse.opus"));
    // Nothing may follow the end of the stream.
    EXPECT_EQ(opus_writer_write_frame(pcm.data(), kFrameBytes), 0);
    EXPECT_EQ(readFile(path("refuse.opus")), ended);
    opus_writer_stop();
    opus_writer_stop();
    // Two headers and the one audio page. The bytes were read before the stop, so the writer must
    // have passed them to the file by then.
    EXPECT_EQ(oggPages(ended).size(), 3u);
}

TEST_F(OpusFileTest, StartingAgainClosesTheEarlierFile)
{
    const Pcm pcm = tone(16000, 0.2, 440, 8000);
    ASSERT_EQ(opus_writer_start(path("first.opus").toUtf8().constData()), 1);
    ASSERT_EQ(opus_writer_write_frame(pcm.data(), kFrameBytes), 1);
    // No stop before this: the second start itself has to flush the first file and mark its end.
    ASSERT_EQ(opus_writer_start(path("second.opus").toUtf8().constData()), 1);
    ASSERT_EQ(opus_writer_write_frame(pcm.data(), kFrameBytes), 1);
    opus_writer_stop();
    for (const char* name : {"first.opus", "second.opus"}) {
        const std::vector<OggPage> pages = oggPages(readFile(path(name)));
        // Two headers, the frame, and the page that flushes the look-ahead.
        ASSERT_EQ(pages.size(), 4u) << name;
        EXPECT_EQ(pages[2].granule, 2880) << name << " counts its own frames";
        EXPECT_TRUE(pages[3].eos) << name << " is complete";
    }
}

// A tone and a spoken clip go through the writer and back through the
// reader: the length and the energy survive, and the waveform lines up.
TEST_F(OpusFileTest, SignalsSurviveWritingAndReading)
{
    struct Case {
        const char* name;
        Pcm pcm;
    } cases[] = {
        {"tone", tone(16000, 1.3, 440, 8000)},
        {"speech", spokenClip(16000)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_GT(c.pcm.size(), 16000u);
        const QString file = writeSignal(QString(c.name) + ".opus", c.pcm);
        ASSERT_EQ(opus_reader_open(file.toUtf8().constData()), 1);
        const int64_t total = opus_reader_total();
        // The writer took 16 kHz samples, the reader counts at 48 kHz.
        const int64_t expected = int64_t(c.pcm.size()) * 3;
        // The last frame may not fill its page; the reader never claims more
        // than the encoder got, and loses at most a frame's tail.
        EXPECT_LE(total, expected);
        EXPECT_GE(total, expected - 2880);
        const Pcm decoded = readToEnd(total);
        opus_reader_close();

        // Back to 16 kHz by taking the middle one of every three samples, so the result can be
        // laid against the input index by index.
        Pcm at16k(decoded.size() / 3);
        for (size_t i = 0; i < at16k.size(); ++i)
            at16k[i] = decoded[i * 3 + 1];
        const size_t n = std::min(at16k.size(), c.pcm.size());
        const double ratio = rms(at16k.data(), n) / rms(c.pcm.data(), n);
        EXPECT_GT(ratio, 0.8);
        EXPECT_LT(ratio, 1.25);
        // Energy alone would not notice a shifted signal; the correlation drops if the pre-skip is
        // not removed correctly.
        EXPECT_GT(correlation(at16k.data(), c.pcm.data(), n), 0.8);
    }
}

// The standard tools take our files without a warning and decode exactly
// the samples written, whatever the length of the last frame.
TEST_F(OpusFileTest, StandardToolsAcceptOurFiles)
{
    // The lengths lie on both sides of the point where the last frame can carry the end itself:
    // 640 * 3 + 312 = 2232 fits into 2880, 900 * 3 + 312 = 3012 does not. The greatest rest that
    // fits is 856 samples.
    struct Case {
        const char* name;
        int samples;
    } cases[] = {
        {"short last frame", 18 * 960 + 640},
        {"ends on a frame boundary", 18 * 960},
        {"long last frame", 18 * 960 + 900},
        {"last frame one short of whole", 18 * 960 + 959},
        {"a single sample", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Pcm pcm = tone(16000, c.samples / 16000.0, 440, 8000);
        // The length went through a floating-point duration; a sample lost to rounding would make
        // the exact comparisons below meaningless.
        ASSERT_EQ(int(pcm.size()), c.samples);
        const QString file = writeSignal("tools.opus", pcm);

        const ToolRun info = runTool("opusinfo", {file});
        EXPECT_EQ(info.exitCode, 0) << info.text.toStdString();
        EXPECT_TRUE(info.text.contains("Channels: 1")) << info.text.toStdString();
        EXPECT_TRUE(info.text.contains("Original sample rate: 16000")) << info.text.toStdString();
        EXPECT_FALSE(info.text.contains("WARNING")) << info.text.toStdString();

        // opusinfo looks at the Opus stream, ogginfo at the container around it: page order,
        // checksums and the end mark.
        const ToolRun framing = runTool("ogginfo", {file});
        EXPECT_EQ(framing.exitCode, 0) << framing.text.toStdString();
        for (const char* trouble : {"ERROR", "WARNING", "hole", "corrupt", "sequence", "checksum", "EOS not set"})
            EXPECT_FALSE(framing.text.contains(trouble, Qt::CaseInsensitive)) << framing.text.toStdString();

        const QString wav = path("tools.wav");
        // Decoded at the input's rate, so that the sample counts can be compared without
        // conversion.
        const ToolRun decode = runTool("opusdec", {"--quiet", "--rate", "16000", file, wav});
        ASSERT_EQ(decode.exitCode, 0) << decode.text.toStdString();
        int rate = 0;
        const Pcm decoded = wavSamples(readFile(wav), &rate);
        EXPECT_EQ(rate, 16000);
        EXPECT_EQ(decoded.size(), pcm.size()) << "exactly the recorded length";
        // A single sample is too little to compare energy on; for that case only the length
        // counts.
        if (c.samples > 960) {
            const size_t n = std::min(decoded.size(), pcm.size());
            const double ratio = rms(decoded.data(), n) / rms(pcm.data(), n);
            EXPECT_GT(ratio, 0.8);
            EXPECT_LT(ratio, 1.25);
        }

        ASSERT_EQ(opus_reader_open(file.toUtf8().constData()), 1);
        EXPECT_EQ(opus_reader_total(), int64_t(c.samples) * 3) << "our reader agrees";
        opus_reader_close();
    }
}

TEST_F(OpusFileTest, ReadsFilesOfTheStandardEncoder)
{
    const Pcm speech = spokenClip(16000);
    ASSERT_FALSE(speech.empty());
    ASSERT_TRUE(writeFile(path("speech.raw"), pcmBytes(speech)));
    // The raw file has no header, so the rate and the channel count have to be given.
    const ToolRun encode = runTool("opusenc", {"--quiet", "--raw", "--raw-rate", "16000", "--raw-chan", "1",
                                               path("speech.raw"), path("speech.opus")});
    ASSERT_EQ(encode.exitCode, 0) << encode.text.toStdString();

    ASSERT_EQ(opus_reader_open(path("speech.opus").toUtf8().constData()), 1);
    const int64_t total = opus_reader_total();
    EXPECT_EQ(total, int64_t(speech.size()) * 3);
    const Pcm decoded = readToEnd(total);
    Pcm at16k(decoded.size() / 3);
    for (size_t i = 0; i < at16k.size(); ++i)
        at16k[i] = decoded[i * 3 + 1];
    // Length and energy only, with wider bounds than for our own writer, as the encoder's settings
    // are not ours.
    const double ratio = rms(at16k) / rms(speech);
    EXPECT_GT(ratio, 0.7);
    EXPECT_LT(ratio, 1.4);
}

TEST_F(OpusFileTest, ReadingFillsWithSilenceWhereTheDecoderHasNothing)
{
    // The filler is not zero, so a sample the reader leaves untouched is not mistaken for silence.
    // Sizes are passed in bytes: 200 for 100 samples.
    Pcm buffer(100, 0x5555);
    opus_reader_read(buffer.data(), 200);
    EXPECT_EQ(std::count(buffer.begin(), buffer.end(), 0), 100) << "nothing open";

    const QString file = writeSignal("dry.opus", tone(16000, 0.5, 440, 8000));
    ASSERT_EQ(opus_reader_open(file.toUtf8().constData()), 1);
    const int64_t total = opus_reader_total();
    ASSERT_GT(total, 0);

    // One read that runs past the end: the tail is silence, not stale bytes.
    Pcm all(size_t(total) + 500, 0x5555);
    opus_reader_read(all.data(), int(all.size() * 2));
    EXPECT_EQ(std::count(all.begin() + total, all.end(), 0), 500);
    EXPECT_GT(rms(all.data(), size_t(total)), 1000);

    // At the end of the stream, a further read is silence as well.
    std::fill(buffer.begin(), buffer.end(), 0x5555);
    opus_reader_read(buffer.data(), 200);
    EXPECT_EQ(std::count(buffer.begin(), buffer.end(), 0), 100);

    // A seek back from the end makes the samples readable again.
    ASSERT_EQ(opus_reader_seek(-2000), 1);
    std::fill(buffer.begin(), buffer.end(), 0x5555);
    opus_reader_read(buffer.data(), 200);
    // The seek counts from the current position, which has to be the stream's end and not the 600
    // samples asked for beyond it; otherwise this would compare different places.
    EXPECT_LT(maxDifference(buffer.data(), all.data() + (total - 2000), buffer.size()), 400);
    EXPECT_GT(rms(buffer), 1000);
}

TEST_F(OpusFileTest, SeekingStaysInsideTheStream)
{
    EXPECT_EQ(opus_reader_seek(100), 0) << "nothing open";
    const QString file = writeSignal("seek.opus", tone(16000, 1.5, 440, 8000));
    ASSERT_EQ(opus_reader_open(file.toUtf8().constData()), 1);
    const int64_t total = opus_reader_total();
    const Pcm reference = readToEnd(total);

    // Reading the reference left the position at the end, so going back by the whole length lands
    // on 0.
    ASSERT_EQ(opus_reader_seek(-total), 1);
    Pcm head(1000);
    opus_reader_read(head.data(), 2000);
    ASSERT_EQ(opus_reader_seek(-48000), 1) << "from 1000, lands on 0";
    Pcm again(1000);
    opus_reader_read(again.data(), 2000);
    EXPECT_LT(maxDifference(again.data(), head.data(), head.size()), 400);
    EXPECT_LT(maxDifference(head.data(), reference.data(), head.size()), 400);

    ASSERT_EQ(opus_reader_seek(10 * total), 1) << "past the end lands on the last sample";
    // Only one sample is left after the seek, so the first value is sound and the other three are
    // silence. The filler 0x5555 (21845) would show in either check.
    Pcm tail(4, 0x5555);
    opus_reader_read(tail.data(), 8);
    EXPECT_LT(std::abs(tail[0] - reference[size_t(total - 1)]), 400);
    EXPECT_NE(tail[0], 0);
    EXPECT_EQ(std::count(tail.begin() + 1, tail.end(), 0), 3);
}

// Nothing that is not a whole Ogg Opus stream opens; each refusal is logged.
TEST_F(OpusFileTest, BrokenFilesDoNotOpen)
{
    const QByteArray good = readFile(writeSignal("good.opus", tone(16000, 0.5, 440, 8000)));
    QByteArray garbage(5000, '\0');
    // A fixed formula instead of random bytes, so every run refuses the same garbage.
    for (int i = 0; i < garbage.size(); ++i)
        garbage[i] = char((i * 7919 + 13) % 251);
    QByteArray noAudio = good.left(28 + 19 + 27 + 764 + 4);
    noAudio.truncate(noAudio.size() - 4);
    // The first page is 47 bytes long: 27 of page header, one lacing value and the 19 of OpusHead.
    // Cut at 30, it keeps two bytes of its body.
    struct Case {
        const char* name;
        QByteArray bytes;
    } cases[] = {
        {"empty", {}},
        {"garbage", garbage},
        {"text", "this is not a voice clip\n"},
        {"cut inside the first page", good.left(30)},
        {"headers only", noAudio},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(writeFile(path("bad.opus"), c.bytes));
        // One capture per case, set up before the open, so a line logged for an earlier file
        // cannot satisfy this one.
        LogCapture log;
        EXPECT_EQ(opus_reader_open(path("bad.opus").toUtf8().constData()), 0);
        EXPECT_TRUE(log.contains("cannot open")) << log.lines().join('\n').toStdString();
        // A negative total tells "nothing open" from an open stream of length 0.
        EXPECT_LT(opus_reader_total(), 0);
        Pcm buffer(10, 0x5555);
        opus_reader_read(buffer.data(), 20);
        EXPECT_EQ(std::count(buffer.begin(), buffer.end(), 0), 10);
    }
    EXPECT_EQ(opus_reader_open(path("missing.opus").toUtf8().constData()), 0);
    EXPECT_EQ(opus_reader_open(nullptr), 0);
}

TEST_F(OpusFileTest, DamagedStreamsStopReadingCleanly)
{
    const QByteArray good = readFile(writeSignal("good.opus", tone(16000, 2, 440, 8000)));
    QByteArray flipped = good;
    // XOR with a value other than zero changes each of the 40 bytes for certain, which overwriting
    // with a constant would not.
    for (int i = good.size() / 2; i < good.size() / 2 + 40; ++i)
        flipped[i] = char(flipped[i] ^ 0x5a);
    struct Case {
        const char* name;
        QByteArray bytes;
        const char* logged;
    } cases[] = {
        // A cut file plays what it holds; it is not an error.
        {"cut in the middle", good.left(good.size() / 2), nullptr},
        {"damaged in the middle", flipped, "decoding stopped"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(writeFile(path("damaged.opus"), c.bytes));
        LogCapture log;
        ASSERT_EQ(opus_reader_open(path("damaged.opus").toUtf8().constData()), 1);
        // Two seconds at 48 kHz, the length of the undamaged clip, asked for in one read.
        Pcm pcm(96000, 0x5555);
        opus_reader_read(pcm.data(), int(pcm.size() * 2));
        // What could be decoded is there, the rest is silence.
        EXPECT_GT(rms(pcm.data(), 20000), 1000);
        // Sound may last until sample 56000 at most. The audio behind the damage is thus not
        // picked up again: the reader stays silent once decoding has stopped.
        EXPECT_EQ(std::count(pcm.end() - 40000, pcm.end(), 0), 40000);
        // Without an expected text nothing is asserted about the log, neither that it has lines
        // nor that it is empty.
        if (c.logged) {
            EXPECT_TRUE(log.contains(c.logged)) << log.lines().join('\n').toStdString();
        }
        opus_reader_close();
    }
}

TEST_F(OpusFileTest, DamagedCopiesNeverCrashTheReader)
{
    const QByteArray good = readFile(writeSignal("good.opus", spokenClip(16000)));
    // A fixed seed, and no library distribution on top, so a round that fails can be repeated with
    // the same clip.
    std::mt19937 random(12);
    Pcm buffer(16384);
    for (int round = 0; round < 200; ++round) {
        // The + 1 lets the full length come up too, so some rounds alter bytes in an uncut file.
        // Length 0 is also possible, hence the empty check before the modulo below.
        QByteArray bytes = good.left(qsizetype(random() % (good.size() + 1)));
        for (int flips = int(random() % 8); flips > 0 && !bytes.isEmpty(); --flips)
            bytes[qsizetype(random() % bytes.size())] = char(random());
        ASSERT_TRUE(writeFile(path("damaged.opus"), bytes));
        // A refusal is a valid outcome. This test sets no expectation on what is decoded, only
        // that open, seek, read and close survive each file.
        if (opus_reader_open(path("damaged.opus").toUtf8().constData()) == 0)
            continue;
        // Converted to signed before the subtraction, so the distance runs from -48000 to 47999
        // and tries both directions, including before the start.
        opus_reader_seek(int64_t(random() % 96000) - 48000);
        for (int reads = 0; reads < 20; ++reads)
            opus_reader_read(buffer.data(), int(buffer.size() * 2));
        opus_reader_close();
    }
}
