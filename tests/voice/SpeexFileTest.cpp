/*
 * Exercises the Ogg Speex voice path in both directions: 16-bit mono samples at 8000 Hz go through
 * an Encapsulator into a file, and the file's bytes go through a Decapsulator into a
 * RawAudioDataPlayer. The writer finishes in its own time, so the tests wait for its frame list to
 * empty, for the delegate's call or for the writer's destructor before they read a file. Results
 * are checked against independent parties: libspeex and libogg called directly, and the command
 * line tools speexenc, speexdec, ogginfo and opusenc, which must be installed. The codec's own
 * limits are tested first, then the writer, the reader, and last the reader on damaged input.
 */
#include "tests/support/AppTest.h"
#include "tests/support/VoiceFixtures.h"
#include "voice/Decapsulator.h"
#include "voice/EncapsulatingOperation.h"
#include "voice/Encapsulator.h"
#include "voice/RawAudioDataPlayer.h"
#include "voice/SpeexCodec.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>

#include <ogg/ogg.h>
#include <speex/speex.h>
#include <speex/speex_header.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <functional>
#include <memory>
#include <random>

using namespace voicetest;

namespace {

// One Speex narrowband frame: 160 samples of two bytes, 20 ms at 8000 Hz.
constexpr int kFrameBytes = 320;

// Counts completion reports. The count is atomic, so a test can poll it whichever thread the
// report comes on.
class CountingDelegate : public EncapsulatingDelegate {
public:
    void encapsulatingOver() override { ++calls; }
    std::atomic<int> calls{0};
};

// Reads four bytes as a little-endian number whatever the host's byte order and alignment: 1b 00
// 00 00 gives 27. The caller makes sure that four bytes are there from `at` on.
uint32_t le32(const QByteArray& bytes, int at)
{
    // Through unsigned char, since a plain char may be signed and a byte above 0x7f would then
    // spread its sign over the higher bytes.
    const auto* u = reinterpret_cast<const unsigned char*>(bytes.constData() + at);
    return u[0] | u[1] << 8 | u[2] << 16 | uint32_t(u[3]) << 24;
}

// Feeds `pcm` in pieces of the given sizes, repeating the last size.
void feed(Encapsulator& writer, const QByteArray& pcm, const std::vector<int>& pieces)
{
    // `pieces` must not be empty, as size() - 1 would wrap, and its last size must not be zero, or
    // the loop would never end. With {1000, 600, 3202} and 15680 bytes the pieces are 1000, 600,
    // four times 3202, and a last one cut to the 1272 bytes left.
    qsizetype at = 0;
    size_t piece = 0;
    while (at < pcm.size()) {
        const int size = int(std::min<qsizetype>(pieces[std::min(piece, pieces.size() - 1)], pcm.size() - at));
        writer.inputPCMDataFromBuffer(pcm.constData() + at, size);
        at += size;
        ++piece;
    }
}

// The audio packets of a file, decoded by one libspeex decoder of the
// test's own: the reference for what our reader must give.
QByteArray referenceDecode(const QByteArray& file)
{
    // Packets 0 and 1 are the header and the comment, so audio starts at 2. One decoder runs over
    // all the packets because each frame is decoded from the state the frames before it left.
    const std::vector<OggPacket> packets = oggPackets(file);
    void* decoder = speex_decoder_init(&speex_nb_mode);
    SpeexBits bits;
    speex_bits_init(&bits);
    QByteArray pcm;
    for (size_t i = 2; i < packets.size(); ++i) {
        speex_bits_read_from(&bits, packets[i].bytes.constData(), int(packets[i].bytes.size()));
        // Zeroed for each packet, so samples the decoder does not write come out as silence
        // instead of leftovers.
        int16_t frame[160] = {};
        speex_decode_int(decoder, &bits, frame);
        pcm.append(reinterpret_cast<const char*>(frame), sizeof frame);
    }
    speex_bits_destroy(&bits);
    speex_decoder_destroy(decoder);
    return pcm;
}

// Speex delays its output by a few milliseconds: the best match over small lags.
double alignedCorrelation(const Pcm& input, const Pcm& output)
{
    // Tries shifts of 0 to 399 samples, just under 50 ms at 8000 Hz, and compares only the stretch
    // both signals cover at that shift. Starting at 0 means an empty output, or one that
    // correlates only negatively, gives 0 and fails any positive minimum.
    double best = 0;
    for (size_t lag = 0; lag < 400 && lag < output.size(); ++lag) {
        const size_t n = std::min(input.size(), output.size() - lag);
        best = std::max(best, correlation(input.data(), output.data() + lag, n));
    }
    return best;
}

} // namespace

// record() returns the bytes of the finished file and decode() takes bytes, not a file, so a test
// can cut or alter a recording between the two.
class SpeexFileTest : public testsupport::AppTest {
protected:
    QString path(const QString& name) const { return homePath() + "/" + name; }

    // One whole recording as the recorder makes it: prepare, capture in
    // pieces, plain stop; waits for the writer's completion. The first frame
    // goes alone and is taken before the rest comes, so the rest and the stop
    // arrive while the writer's loop waits for more.
    QByteArray record(const QString& name, const QByteArray& pcm, const std::vector<int>& pieces = {8000})
    {
        // The writer is declared before the delegate, so the delegate is destroyed first; that is
        // why the writer has to let go of it before this function returns.
        Encapsulator writer(path(name));
        CountingDelegate delegate;
        writer.setDelegete(&delegate);
        writer.prepareForEncapsulating();
        // A recording shorter than a frame goes in whole here; the 300-byte case leaves nothing
        // for feed(), which then does nothing.
        const qsizetype first = std::min<qsizetype>(kFrameBytes, pcm.size());
        writer.inputPCMDataFromBuffer(pcm.constData(), int(first));
        EXPECT_TRUE(testsupport::waitUntil([&] { return writer.getPCMDatas().isEmpty(); }));
        feed(writer, pcm.mid(first), pieces);
        writer.stopEncapsulating(false);
        // EXPECT and not ASSERT, which cannot be used in a function that returns a value. After a
        // timeout the file is still read, and the caller's checks run on whatever it holds.
        EXPECT_TRUE(testsupport::waitUntil([&] { return delegate.calls > 0; }));
        writer.setDelegete(nullptr);
        return readFile(path(name));
    }

    // Decodes a file's bytes with our reader; `over` tells whether the
    // player learnt that input ended.
    QByteArray decode(const QByteArray& bytes, bool* over = nullptr, const QString& name = "clip")
    {
        // The reader works on the bytes handed to convertOggToPCMWithData(); `name` only gives it
        // a path. The player is read straight after that call, without waiting, so the conversion
        // has to be complete when it returns.
        Decapsulator reader(path(name));
        auto player = std::make_shared<RawAudioDataPlayer>();
        reader.setPlayer(player);
        // Without this the reader delivers no samples, as ReadingStopsWhenPlayingStops shows.
        reader.setIsPlaying(true);
        reader.convertOggToPCMWithData(bytes);
        if (over)
            *over = player->isDataInputOver();
        return player->mPcmData();
    }
};

TEST_F(SpeexFileTest, CodecOpensOnlyForQualitiesOneToTen)
{
    const Pcm frame = tone(8000, 0.02, 440, 8000);
    // The values next to the range on both sides, and a negative one. A refused open must leave
    // the codec unopened, so encoding gives no bytes and decoding no samples.
    for (int quality : {0, 11, -4}) {
        SpeexCodec codec;
        codec.open(quality);
        EXPECT_EQ(codec.codecOpenedTimes(), 0) << quality;
        EXPECT_TRUE(codec.encode(frame.data(), 160).isEmpty()) << quality;
        int16_t out[160];
        EXPECT_EQ(codec.decode("\x12\x34", 2, out), 0) << quality;
    }

    // Opens are counted: two opens need two closes, and the codec still encodes after the first
    // close.
    SpeexCodec codec;
    codec.open(4);
    codec.open(4);
    EXPECT_EQ(codec.codecOpenedTimes(), 2);
    EXPECT_EQ(codec.encodeFrameSize(), 160);
    EXPECT_EQ(codec.decodeFrameSize(), 160);
    codec.close();
    EXPECT_EQ(codec.codecOpenedTimes(), 1);
    EXPECT_FALSE(codec.encode(frame.data(), 160).isEmpty()) << "only the last close releases";
    codec.close();
    // One close more than there were opens: the count has to stay at 0 and not go negative, or a
    // later open would not bring it back to 1.
    codec.close();
    EXPECT_EQ(codec.codecOpenedTimes(), 0);
    EXPECT_TRUE(codec.encode(frame.data(), 160).isEmpty());
}

TEST_F(SpeexFileTest, CodecGuardsItsBuffers)
{
    SpeexCodec codec;
    codec.open(4);
    // 0.04 s is 320 samples, two frames, so the call with 161 samples below stays inside the
    // buffer whether or not the codec refuses it.
    const Pcm frame = tone(8000, 0.04, 440, 8000);
    const QByteArray packet = codec.encode(frame.data(), 160);
    EXPECT_GT(packet.size(), 0);
    EXPECT_LE(packet.size(), 160);
    EXPECT_FALSE(codec.encode(frame.data(), 100).isEmpty()) << "a short frame is padded";
    EXPECT_TRUE(codec.encode(frame.data(), 161).isEmpty()) << "more than a frame is refused";

    int16_t out[160];
    EXPECT_EQ(codec.decode(packet.constData(), int(packet.size()), out), 160);
    // One byte above the limit is refused, while the garbage below, exactly at the limit, gets
    // through to the decoder.
    const QByteArray oversized(SpeexCodec::kMaxPacketBytes + 1, '\x55');
    EXPECT_EQ(codec.decode(oversized.constData(), int(oversized.size()), out), 0);
    EXPECT_EQ(codec.decode(packet.constData(), 0, out), 0);
    EXPECT_EQ(codec.decode(nullptr, 10, out), 0);
    // A fixed pattern, the same in every run. Bytes that make no sense as Speex still have to give
    // a full frame of 160 samples, so the length of the output does not depend on the content of a
    // packet.
    QByteArray garbage(SpeexCodec::kMaxPacketBytes, '\0');
    for (int i = 0; i < garbage.size(); ++i)
        garbage[i] = char(i * 37 + 11);
    EXPECT_EQ(codec.decode(garbage.constData(), int(garbage.size()), out), 160);
}

// One second of capture: the header, the comment and fifty audio packets
// with granule positions 160, 320, ..., 8000. The frames that arrive while
// the writer's loop sleeps, just before the stop, are in the file too.
TEST_F(SpeexFileTest, FileFollowsTheLayout)
{
    // One second is 16000 bytes, or 50 frames of 320. The piece sizes are no multiples of 320, so
    // frames straddle the borders between pieces.
    const QByteArray file = record("layout", pcmBytes(tone(8000, 1, 440, 8000)), {1000, 600, 3202});
    const std::vector<OggPage> pages = oggPages(file);
    // Stops the test here when pages are missing, since pages 0 and 1 are indexed below without
    // another check.
    ASSERT_GE(pages.size(), 3u);
    for (size_t i = 0; i < pages.size(); ++i) {
        EXPECT_EQ(pages[i].sequence, long(i));
        EXPECT_EQ(pages[i].serial, pages[0].serial);
        EXPECT_EQ(pages[i].bos, i == 0);
        EXPECT_FALSE(pages[i].eos);
    }
    EXPECT_GE(pages[0].serial, 0);
    EXPECT_LT(pages[0].serial, 8888);

    // Only the version text is taken from the installed library, as it differs between releases;
    // every other byte of the header is spelled out by the test.
    SpeexHeader library{};
    speex_init_header(&library, 8000, 1, &speex_nb_mode);
    // 8 bytes of marker, 20 of version and 13 fields of 4 bytes make 80, so the fields start at
    // byte 28.
    QByteArray expected(80, '\0');
    std::memcpy(expected.data(), "Speex   ", 8);
    std::memcpy(expected.data() + 8, library.speex_version, 20);
    const int32_t fields[] = {1, 80, 8000, 0, 4, 1, -1, 160, 1, 1, 0, 0, 0};
    // Writes each field low byte first. Field 2, 8000 or 0x1f40, lands at byte 36 as 40 1f 00 00;
    // -1 goes through uint32_t and becomes ff ff ff ff.
    for (int i = 0; i < 13; ++i)
        for (int b = 0; b < 4; ++b)
            expected[28 + 4 * i + b] = char((uint32_t(fields[i]) >> (8 * b)) & 0xff);
    EXPECT_EQ(pages[0].body.toHex(), expected.toHex());
    EXPECT_EQ(pages[0].granule, 0);
    EXPECT_EQ(pages[0].packetsEnding, 1);

    const QByteArray comment = pages[1].body;
    // 4 bytes of length, 27 of vendor text and 4 for the number of further comments, which is
    // zero, make 35. The vendor text must keep its length, or this size and the offset 31 below
    // change with it.
    ASSERT_EQ(comment.size(), 35);
    EXPECT_EQ(le32(comment, 0), 27u);
    const QByteArray vendor = comment.mid(4, 27);
    EXPECT_TRUE(vendor.startsWith("Encoded with:test by ")) << vendor.constData();
    EXPECT_TRUE(vendor.endsWith(" "));
    EXPECT_EQ(le32(comment, 31), 0u);
    EXPECT_EQ(pages[1].granule, 0);
    EXPECT_EQ(pages[1].packetsEnding, 1);

    // A page's granule position is the number of samples up to the end of the last packet that
    // ends on it. The count therefore runs on over the pages instead of starting anew: 50 packets
    // in all give 8000.
    int64_t packets = 0;
    for (size_t i = 2; i < pages.size(); ++i) {
        packets += pages[i].packetsEnding;
        EXPECT_EQ(pages[i].granule, 160 * packets) << "page " << i;
    }
    EXPECT_EQ(packets, 50);
    EXPECT_EQ(pages.back().granule, 8000);
    const std::vector<OggPacket> all = oggPackets(file);
    ASSERT_EQ(all.size(), 52u);
    for (size_t i = 2; i < all.size(); ++i)
        EXPECT_LE(all[i].bytes.size(), 160);
}

TEST_F(SpeexFileTest, CaptureBuffersOfAnySizeGiveTheSamePackets)
{
    // 8000 bytes, or 25 frames. record() sends the first frame alone in both runs; the other 7680
    // bytes then go as one piece or as 1, 77, 319, 641 and then 1000 at a time.
    const QByteArray pcm = pcmBytes(tone(8000, 0.5, 300, 7000));
    const std::vector<OggPacket> whole = oggPackets(record("whole", pcm, {int(pcm.size())}));
    const std::vector<OggPacket> pieces = oggPackets(record("pieces", pcm, {1, 77, 319, 641, 1000}));
    ASSERT_EQ(whole.size(), 2u + 25u);
    ASSERT_EQ(pieces.size(), whole.size());
    for (size_t i = 2; i < whole.size(); ++i)
        EXPECT_EQ(pieces[i].bytes, whole[i].bytes) << "packet " << i;

    // 1000 bytes then 600: five frames, nothing left over.
    const std::vector<OggPage> five = oggPages(record("five", pcm.left(1600), {1000, 600}));
    // 1600 bytes are five frames of 160 samples, hence 800.
    EXPECT_EQ(five.back().granule, 800);
    // A remainder of less than a frame is never encoded.
    const std::vector<OggPage> partial = oggPages(record("partial", pcm.left(1700), {1700}));
    // 1700 bytes are five frames and 100 bytes over, and the position stays at 800.
    EXPECT_EQ(partial.back().granule, 800);
}

TEST_F(SpeexFileTest, RecordingWithoutAWholeFrameHoldsOnlyTheHeaderPages)
{
    // 300 bytes are 20 short of a frame. The recording still completes and is reported, or the
    // wait in record() would fail.
    const std::vector<OggPage> pages = oggPages(record("short", QByteArray(300, '\x11')));
    ASSERT_EQ(pages.size(), 2u);
    EXPECT_EQ(pages[0].body.size(), 80);
    EXPECT_EQ(pages[1].body.size(), 35);
}

TEST_F(SpeexFileTest, CancelledRecordingIsNeitherFinishedNorReported)
{
    // Declared outside the scope so that it outlives the writer, which may still hold it until its
    // destructor is done.
    CountingDelegate delegate;
    {
        Encapsulator writer(path("cancelled"));
        writer.setDelegete(&delegate);
        writer.prepareForEncapsulating();
        feed(writer, pcmBytes(tone(8000, 1, 440, 8000)), {8000});
        writer.stopEncapsulating(true);
        // A plain stop after a cancel must not turn the recording back into one that is finished
        // and reported.
        writer.stopEncapsulating(false);
        EXPECT_TRUE(writer.isCanceled()) << "a plain stop keeps the cancel";
        // Leaving the scope waits for the writer's operation.
    }
    EXPECT_EQ(delegate.calls, 0);
    // Fifty small packets never fill a page: without the last page only the
    // header pages are in the file.
    EXPECT_EQ(oggPages(readFile(path("cancelled"))).size(), 2u);
}

namespace {
// Whether this process holds `path` open (Linux: /proc/self/fd).
bool heldOpen(const QString& path)
{
    // The links in /proc lead to resolved paths, so symbolic links in `path` have to be resolved
    // as well before the two can be equal.
    const QString target = QFileInfo(path).canonicalFilePath();
    for (const QFileInfo& fd : QDir("/proc/self/fd").entryInfoList(QDir::Files | QDir::System))
        if (fd.symLinkTarget() == target)
            return true;
    return false;
}
} // namespace

// The writer keeps its file open while it records, and its loop takes each
// frame as it comes instead of looking for frames now and then: frames fed
// one at a time, each waited for, all go through at once.
TEST_F(SpeexFileTest, WriterWaitsForFramesWithItsFileOpen)
{
    CountingDelegate delegate;
    Encapsulator writer(path("live"));
    writer.setDelegete(&delegate);
    writer.prepareForEncapsulating();
    const QByteArray pcm = pcmBytes(tone(8000, 1, 440, 8000));
    QElapsedTimer clock;
    clock.start();
    for (int frame = 0; frame < 50; ++frame) {
        writer.inputPCMDataFromBuffer(pcm.constData() + frame * kFrameBytes, kFrameBytes);
        ASSERT_TRUE(testsupport::waitUntil([&] { return writer.getPCMDatas().isEmpty(); }));
    }
    // 400 ms for 50 frames leaves 8 ms a frame on average, this test's own waiting included.
    EXPECT_LT(clock.elapsed(), 400) << "each frame waited for a poll of the list";
    EXPECT_TRUE(heldOpen(path("live"))) << "the file stays open while recording";
    writer.stopEncapsulating(false);
    ASSERT_TRUE(testsupport::waitUntil([&] { return delegate.calls > 0; }));
    // Checked right after the report with no further wait, so the writer has to close the file
    // before it calls the delegate.
    EXPECT_FALSE(heldOpen(path("live"))) << "and is closed once complete";
    EXPECT_EQ(oggPages(readFile(path("live"))).back().granule, 8000);
    writer.setDelegete(nullptr);
}

// A recording that starts while the previous one is still being written
// gets only its own frames and file; each file is a whole stream.
TEST_F(SpeexFileTest, NextRecordingKeepsItsOwnFramesAndFile)
{
    // The lengths differ, two seconds and one, so the last granule positions, 16000 and 8000, show
    // at once if frames went to the wrong file.
    const QByteArray first = pcmBytes(tone(8000, 2, 440, 8000));
    const QByteArray second = pcmBytes(tone(8000, 1, 660, 8000));
    CountingDelegate delegate;
    {
        Encapsulator writer(path("first"));
        writer.setDelegete(&delegate);
        writer.prepareForEncapsulating();
        feed(writer, first, {8000});
        writer.stopEncapsulating(false);
        // Comes directly after the stop, with no wait for the first file. From here the writer
        // must show the new name and an empty frame list, even if frames of the first recording
        // are still to be written.
        writer.resetWithFileName(path("second"));
        EXPECT_EQ(writer.mFileName(), path("second"));
        EXPECT_TRUE(writer.getPCMDatas().isEmpty());
        writer.prepareForEncapsulating();
        feed(writer, second, {8000});
        writer.stopEncapsulating(false);
        EXPECT_TRUE(testsupport::waitUntil([&] { return delegate.calls > 0; }));
    }
    // Read only after the writer is gone: the first recording is not reported, so no call of the
    // delegate tells when its file is complete.
    const std::vector<OggPage> a = oggPages(readFile(path("first")));
    const std::vector<OggPage> b = oggPages(readFile(path("second")));
    ASSERT_GE(a.size(), 3u);
    ASSERT_GE(b.size(), 3u);
    EXPECT_EQ(a.back().granule, 16000);
    EXPECT_EQ(b.back().granule, 8000);
    EXPECT_EQ(delegate.calls, 1) << "only the current recording is reported";
    // Page numbers start from 0 in both files, so the second stream does not carry on the
    // numbering of the first.
    for (const std::vector<OggPage>* pages : {&a, &b})
        for (size_t i = 0; i < pages->size(); ++i)
            EXPECT_EQ((*pages)[i].sequence, long(i));
}

TEST_F(SpeexFileTest, EachWriterHearsOnlyItsOwnCompletion)
{
    // Declared before the writers and so destroyed after them. The second writer starts only once
    // the first has reported, which makes any earlier call on `two` a misdirected one.
    CountingDelegate one, two;
    Encapsulator first(path("one"));
    Encapsulator second(path("two"));
    first.setDelegete(&one);
    second.setDelegete(&two);
    first.prepareForEncapsulating();
    first.inputPCMDataFromBuffer(QByteArray(3200, '\0').constData(), 3200);
    first.stopEncapsulating(false);
    ASSERT_TRUE(testsupport::waitUntil([&] { return one.calls > 0; }));
    EXPECT_EQ(two.calls, 0);
    second.prepareForEncapsulating();
    // Stopped without a single frame; an empty recording is reported like any other.
    second.stopEncapsulating(false);
    ASSERT_TRUE(testsupport::waitUntil([&] { return two.calls > 0; }));
    EXPECT_EQ(one.calls, 1);
    EXPECT_EQ(two.calls, 1);
    first.setDelegete(nullptr);
    second.setDelegete(nullptr);
}

TEST_F(SpeexFileTest, UnwritableFileIsNotReportedAsComplete)
{
    CountingDelegate delegate;
    LogCapture log;
    {
        Encapsulator writer(path("no/such/folder/clip"));
        writer.setDelegete(&delegate);
        writer.prepareForEncapsulating();
        feed(writer, pcmBytes(tone(8000, 0.5, 440, 8000)), {8000});
        writer.stopEncapsulating(false);
    }
    // The writer's destructor has waited for its operation by now, so a report still to come
    // cannot be missed.
    EXPECT_EQ(delegate.calls, 0);
    EXPECT_TRUE(log.contains("cannot write")) << log.lines().join('\n').toStdString();
}

// A tone and a spoken clip are written and read back: 320 bytes per audio
// packet, and the energy and waveform survive the codec.
TEST_F(SpeexFileTest, SignalsSurviveWritingAndReading)
{
    struct Case {
        const char* name;
        Pcm pcm;
        double minimumCorrelation;
    } cases[] = {
        {"tone", tone(8000, 1.5, 440, 8000), 0.9},
        {"speech", spokenClip(8000), 0.6},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_GT(c.pcm.size(), 8000u);
        const QByteArray file = record(c.name, pcmBytes(c.pcm), {8000});
        // Rounds down: the clip may end in part of a frame, which is not in the file. The tone has
        // 12000 samples, so 75 frames and 77 packets.
        const size_t frames = c.pcm.size() / 160;
        EXPECT_EQ(oggPackets(file).size(), 2 + frames);
        bool over = false;
        const Pcm decoded = pcmFromBytes(decode(file, &over));
        EXPECT_TRUE(over);
        ASSERT_EQ(decoded.size(), frames * 160);
        // The input is measured only over as many samples as came back, which leaves out that
        // unwritten tail.
        const double ratio = rms(decoded) / rms(c.pcm.data(), decoded.size());
        EXPECT_GT(ratio, 0.7);
        EXPECT_LT(ratio, 1.3);
        EXPECT_GT(alignedCorrelation(c.pcm, decoded), c.minimumCorrelation);
    }
}

// The decoder keeps its state from page to page: a long clip over several
// pages decodes exactly as one continuous decoder of the library does.
TEST_F(SpeexFileTest, OneDecoderServesTheWholeClip)
{
    const Pcm speech = spokenClip(8000);
    // An empty clip would keep the loop below from ever reaching its length.
    ASSERT_FALSE(speech.empty());
    Pcm longClip;
    while (longClip.size() < 8000 * 12)
        longClip.insert(longClip.end(), speech.begin(), speech.end());
    const QByteArray file = record("long", pcmBytes(longClip), {8000});
    // Two header pages and at least three of audio, so the decoder's state has to last across more
    // than one page border.
    ASSERT_GE(oggPages(file).size(), 5u) << "several audio pages";
    const QByteArray decoded = decode(file);
    const QByteArray reference = referenceDecode(file);
    ASSERT_EQ(decoded.size(), reference.size());
    // Compared as a plain truth value, so a mismatch does not print some hundred thousand bytes.
    EXPECT_TRUE(decoded == reference);
}

// speexdec decodes our files; ogginfo finds no framing error. The layout
// never sets the end-of-stream mark, which ogginfo reports as a warning.
TEST_F(SpeexFileTest, StandardToolsAcceptOurFiles)
{
    const Pcm pcm = tone(8000, 1.5, 440, 8000);
    record("tools.spx", pcmBytes(pcm));

    const ToolRun decode = runTool("speexdec", {path("tools.spx"), path("tools.wav")});
    ASSERT_EQ(decode.exitCode, 0) << decode.text.toStdString();
    EXPECT_TRUE(decode.text.contains("8000 Hz")) << decode.text.toStdString();
    int rate = 0;
    const Pcm decoded = wavSamples(readFile(path("tools.wav")), &rate);
    EXPECT_EQ(rate, 8000);
    // The tool may give up to one frame less than was recorded, but never more.
    EXPECT_LE(decoded.size(), pcm.size());
    EXPECT_GE(decoded.size(), pcm.size() - 160);
    const double ratio = rms(decoded) / rms(pcm.data(), decoded.size());
    EXPECT_GT(ratio, 0.7);
    EXPECT_LT(ratio, 1.3);

    const ToolRun framing = runTool("ogginfo", {path("tools.spx")});
    EXPECT_TRUE(framing.text.contains("EOS not set")) << framing.text.toStdString();
    // Exactly one warning, the one about the missing end mark; a second of any kind fails the
    // test.
    EXPECT_EQ(framing.text.count("WARNING"), 1) << framing.text.toStdString();
    for (const char* trouble : {"ERROR", "hole", "corrupt", "sequence", "checksum"})
        EXPECT_FALSE(framing.text.contains(trouble, Qt::CaseInsensitive)) << framing.text.toStdString();
}

// A standard encoder pads the stream with its look-ahead and a last frame;
// the granule positions say how much is real, and the reader gives exactly
// that length.
TEST_F(SpeexFileTest, ReadsFilesOfTheStandardEncoder)
{
    struct Case {
        const char* name;
        Pcm pcm;
        double minimumCorrelation;
    } cases[] = {
        {"speech", spokenClip(8000), 0.6},                    // one audio page
        {"a minute of tone", tone(8000, 60, 440, 8000), 0.9}, // many pages
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_FALSE(c.pcm.empty());
        // Raw samples have no header, so rate and byte order have to be told to the encoder on its
        // command line.
        ASSERT_TRUE(writeFile(path("clip.raw"), pcmBytes(c.pcm)));
        const ToolRun encode = runTool("speexenc", {"--narrowband", "--rate", "8000", "--le", "--quality", "4",
                                                    path("clip.raw"), path("clip.spx")});
        ASSERT_EQ(encode.exitCode, 0) << encode.text.toStdString();

        bool over = false;
        const Pcm decoded = pcmFromBytes(decode(readFile(path("clip.spx")), &over));
        EXPECT_TRUE(over);
        // The packets hold whole frames, more samples than went in, so equal sizes mean the reader
        // cut its output by the granule positions.
        ASSERT_EQ(decoded.size(), c.pcm.size()) << "no padding of the encoder plays";
        const double ratio = rms(decoded) / rms(c.pcm);
        EXPECT_GT(ratio, 0.7);
        EXPECT_LT(ratio, 1.3);
        EXPECT_GT(alignedCorrelation(c.pcm, decoded), c.minimumCorrelation);
    }
}

namespace {

// The file's pages again, with `change` applied to the page at `index`
// (its checksum set anew unless `keepChecksum`), or that page left out.
QByteArray rewritePages(const QByteArray& file, size_t index, const std::function<void(QByteArray&)>& change,
                        bool keepChecksum = false, bool drop = false)
{
    // Splits the file into pages with libogg and joins them again. It ends at the first spot that
    // does not yield a page, so `file` has to be a sound stream; `index` counts its pages from 0,
    // the header page first.
    ogg_sync_state sync;
    ogg_sync_init(&sync);
    char* buffer = ogg_sync_buffer(&sync, long(file.size()));
    std::memcpy(buffer, file.constData(), size_t(file.size()));
    ogg_sync_wrote(&sync, long(file.size()));
    QByteArray out;
    ogg_page page;
    for (size_t i = 0; ogg_sync_pageout(&sync, &page) == 1; ++i) {
        // Copies, since the page only points into the sync buffer: edits stay out of that buffer,
        // and the result outlives ogg_sync_clear().
        QByteArray header(reinterpret_cast<const char*>(page.header), page.header_len);
        QByteArray body(reinterpret_cast<const char*>(page.body), page.body_len);
        if (i == index) {
            // Comes before `change` is called, so a caller that drops a page may pass an empty
            // function, which would throw if called.
            if (drop)
                continue;
            // `change` gets header and body as one array and must leave the header's length as it
            // was, because the two are split again at the old length.
            QByteArray whole = header + body;
            change(whole);
            header = whole.left(page.header_len);
            body = whole.mid(page.header_len);
            if (!keepChecksum) {
                ogg_page edited{reinterpret_cast<unsigned char*>(header.data()), long(header.size()),
                                reinterpret_cast<unsigned char*>(body.data()), long(body.size())};
                // Writes the new checksum into `header` itself, so it must come before the page is
                // added to the output.
                ogg_page_checksum_set(&edited);
            }
        }
        out += header + body;
    }
    ogg_sync_clear(&sync);
    return out;
}

} // namespace

// Broken files never crash the reader: it decodes what it can, logs why it
// stopped, and always tells the player that input is over.
TEST_F(SpeexFileTest, BrokenFilesEndTheClipCleanly)
{
    const QByteArray good = record("good", pcmBytes(tone(8000, 12, 440, 8000)), {8000});
    const std::vector<OggPage> pages = oggPages(good);
    ASSERT_GE(pages.size(), 5u) << "three audio pages at least";
    // Sizes are in bytes of decoded sound: 320 for each packet, or 2 for each sample of the
    // granule position. Twelve seconds end at 96000 samples, so allAudio is 192000.
    const int firstAudioPage = pages[2].packetsEnding * 320;
    const int allAudio = int(pages.back().granule) * 2;

    QByteArray garbage(9000, '\0');
    for (int i = 0; i < garbage.size(); ++i)
        garbage[i] = char((i * 7919 + 13) % 251);
    ASSERT_TRUE(writeFile(path("other.raw"), pcmBytes(tone(16000, 0.06, 440, 8000))));
    const ToolRun opus = runTool("opusenc", {"--quiet", "--raw", "--raw-rate", "16000", "--raw-chan", "1",
                                             path("other.raw"), path("other.opus")});
    ASSERT_EQ(opus.exitCode, 0) << opus.text.toStdString();

    // Byte 14 of an Ogg page header is the lowest byte of the stream's serial number. The checksum
    // is set anew after this change, so the page is whole but belongs to another stream.
    const auto otherSerial = [](QByteArray& page) { page[14] = char(page[14] ^ 0x01); };
    // Changes one bit near the end of the body. Its case keeps the old checksum, so the page no
    // longer matches it.
    const auto flipBody = [](QByteArray& page) { page[page.size() - 3] = char(page[page.size() - 3] ^ 0x40); };
    // For cases where the amount of sound is left open: only whole frames and the upper limit are
    // checked then.
    constexpr int any = -1;
    // Page 3 is the second audio page. With a foreign serial number there the reader stops and
    // keeps the sound of page 2 alone. In the headers-only case each header page is 27 bytes and
    // one length byte, 28, before its body of 80 or 35.
    struct Case {
        const char* name;
        QByteArray bytes;
        const char* logged;
        int expectedBytes;
    } cases[] = {
        {"empty", {}, "decode ogg to pcm: 0 -> 0", 0},
        {"garbage", garbage, "no Speex header", 0},
        {"text", "not a voice clip at all\n", "no Speex header", 0},
        {"an Opus file", readFile(path("other.opus")), "no Speex header", 0},
        {"headers only", good.left(28 + 80 + 28 + 35), "decode ogg to pcm", 0},
        {"cut in the middle", good.left(good.size() / 2), "decode ogg to pcm", any},
        {"page with a bad checksum", rewritePages(good, 3, flipBody, true), "captured sync", any},
        {"page of another stream", rewritePages(good, 3, otherSerial), "ogg_stream_pagein failure", firstAudioPage},
        // The page after the header is taken for the comment, whatever it holds.
        {"no comment page", rewritePages(good, 1, {}, false, true), "decode ogg to pcm", allAudio - firstAudioPage},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LogCapture log;
        bool over = false;
        const QByteArray pcm = decode(c.bytes, &over);
        EXPECT_TRUE(over);
        EXPECT_EQ(pcm.size() % 320, 0);
        EXPECT_LE(pcm.size(), allAudio);
        if (c.expectedBytes != any) {
            EXPECT_EQ(pcm.size(), c.expectedBytes);
        }
        EXPECT_TRUE(log.contains(c.logged)) << log.lines().join('\n').toStdString();
    }
}

TEST_F(SpeexFileTest, ReadingStopsWhenPlayingStops)
{
    // The bytes are a good recording, so the missing sound can only come from the playing flag.
    // The player must still learn that input is over.
    const QByteArray good = record("good", pcmBytes(tone(8000, 1, 440, 8000)), {8000});
    Decapsulator reader(path("good"));
    auto player = std::make_shared<RawAudioDataPlayer>();
    reader.setPlayer(player);
    reader.setIsPlaying(false);
    reader.convertOggToPCMWithData(good);
    EXPECT_TRUE(player->mPcmData().isEmpty());
    EXPECT_TRUE(player->isDataInputOver());
}

TEST_F(SpeexFileTest, DamagedCopiesNeverCrashTheReader)
{
    const QByteArray good = record("good", pcmBytes(spokenClip(8000)), {8000});
    // A fixed seed, and the numbers are used directly rather than through a distribution, whose
    // results may differ between standard libraries. A failing round can so be repeated by its
    // number.
    std::mt19937 random(12);
    for (int round = 0; round < 300; ++round) {
        // The + 1 lets the cut keep the whole file as well as nothing. Up to seven bytes are then
        // overwritten; the check for an empty array keeps the modulo below from dividing by zero.
        QByteArray bytes = good.left(qsizetype(random() % (good.size() + 1)));
        for (int flips = int(random() % 8); flips > 0 && !bytes.isEmpty(); --flips)
            bytes[qsizetype(random() % bytes.size())] = char(random());
        bool over = false;
        const QByteArray pcm = decode(bytes, &over);
        ASSERT_TRUE(over) << "round " << round;
        ASSERT_EQ(pcm.size() % 320, 0) << "round " << round;
    }
}
