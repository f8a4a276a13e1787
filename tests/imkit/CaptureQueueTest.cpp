// The pieces under the voice engine: the byte ring between capture and
// writer, the level meter, and the player's last piece.
#include "imkit/voice/AudioLevel.h"
#include "imkit/voice/OpusWriter.h"
#include "imkit/voice/PcmRingBuffer.h"
#include "imkit/voice/SorelNotify.h"
#include "imkit/voice/VYAQPlayer.h"
#include "platform/audio/FileAudio.h"
#include "platform/foundation/NotificationCenter.h"
#include "tests/support/AppTest.h"
#include "tests/support/VoiceFixtures.h"

#include <vector>

using namespace voicetest;
using testsupport::waitUntil;

namespace {
// Drives the ring, the level meter and the player directly, with no voice engine around them. The
// ring and meter tests are synchronous and judge returned values and bytes; the player test
// encodes a clip under the test's home, plays it back and follows it through notifications, so it
// has to wait for the stop notice before it reads the output.
class CaptureQueueTest : public testsupport::AppTest {};
} // namespace

TEST_F(CaptureQueueTest, RingBufferKeepsWhatFitsAndWraps)
{
    pcm_ring_buffer* ring = nullptr;
    EXPECT_EQ(pcm_ring_buffer_create(nullptr, 2048), -1);
    // A request of 1023 bytes is refused while 1024 is taken; above that the capacity is rounded
    // up to a power of two, so 9606 gives 16384.
    EXPECT_EQ(pcm_ring_buffer_create(&ring, 1023), -1);
    for (const auto& [asked, capacity] : std::vector<std::pair<uint32_t, int>>{{1024, 1024}, {9606, 16384}}) {
        ASSERT_EQ(pcm_ring_buffer_create(&ring, asked), 0);
        EXPECT_EQ(pcm_ring_buffer_free_space(ring), capacity);
        pcm_ring_buffer_destroy(ring);
    }

    ASSERT_EQ(pcm_ring_buffer_create(&ring, 4096), 0);
    std::vector<char> in(5000), out(5000);
    for (size_t i = 0; i < in.size(); ++i)
        in[i] = char(i * 31 + 7);
    ASSERT_EQ(pcm_ring_buffer_write(ring, in.data(), 2096), 2096);
    // 4096 - 2096 leaves room for 2000, so the last 1000 bytes offered are dropped and the caller
    // learns it only from the result.
    EXPECT_EQ(pcm_ring_buffer_write(ring, in.data() + 2096, 3000), 2000) << "only what fits";
    EXPECT_EQ(pcm_ring_buffer_used(ring), 4096);
    EXPECT_EQ(pcm_ring_buffer_read(ring, out.data(), 3000), 3000);
    EXPECT_EQ(pcm_ring_buffer_write(ring, in.data() + 4096, 904), 904); // wraps
    // 1096 bytes are left from before and 904 were added, so asking for 5000 yields 2000, which is
    // just the room left in out after its first 3000.
    EXPECT_EQ(pcm_ring_buffer_read(ring, out.data() + 3000, 5000), 2000);
    EXPECT_TRUE(std::equal(in.begin(), in.begin() + 4096, out.begin()));
    EXPECT_EQ(pcm_ring_buffer_read(ring, out.data(), 10), 0);
    EXPECT_EQ(pcm_ring_buffer_write(ring, in.data(), -1), 0);
    pcm_ring_buffer_destroy(ring);
    pcm_ring_buffer_destroy(nullptr);
}

TEST_F(CaptureQueueTest, LevelFollowsThePeakOfEveryTwoBuffersAndDecays)
{
    EXPECT_EQ(VY::voe::AudioLevel::max_abs_sample(nullptr, 5), -1);
    const int16_t lowest[] = {3, -32768, 12};
    // The magnitude of -32768 does not fit in 16 bits, so it is capped at 32767.
    EXPECT_EQ(VY::voe::AudioLevel::max_abs_sample(lowest, 3), 32767);

    struct Case {
        int16_t peak;
        int8_t level;
    } cases[] = {{250, 0}, {251, 1}, {999, 1}, {1000, 1}, {4500, 4}, {9999, 5}, {21999, 8}, {-32768, 9}};
    // Each case gets a fresh meter, so no decayed peak carries over. The peak sits in the first
    // buffer and the second is quiet, which shows that the level comes from the larger of the two.
    // The scale is not linear: 4500 gives 4, 9999 only 5.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.peak);
        VY::voe::AudioLevel meter;
        const int16_t block[] = {0, c.peak, 0};
        meter.update(block, 3);
        EXPECT_EQ(meter.level(), 0) << "the level changes every second buffer";
        const int16_t quiet[] = {0, 0};
        meter.update(quiet, 2);
        EXPECT_EQ(meter.level(), c.level);
    }

    // A burst decays by a quarter at each step.
    VY::voe::AudioLevel meter;
    const int16_t loud[] = {32000};
    const int16_t silent[] = {0};
    meter.update(loud, 1);
    meter.update(silent, 1);
    EXPECT_EQ(meter.level(), 9);
    meter.update(silent, 1);
    meter.update(silent, 1);
    // The first step left 32000 / 4 = 8000 as the held peak, and two silent buffers do not raise
    // it.
    EXPECT_EQ(meter.level(), 5); // 8000
    meter.reset();
    EXPECT_EQ(meter.level(), 0);
}

// A file of 39996 decoded bytes fills two buffers and a last piece of 7228
// bytes, which is played too; each queued buffer posts its progress.
TEST_F(CaptureQueueTest, PlayerPlaysTheLastPieceOfAFile)
{
    plat::FileAudio::use({{}, {}, false});
    const QString path = homePath() + "/clip.opus";
    Pcm pcm = tone(16000, 1, 440, 8000);
    pcm.resize(20000 / 3); // 20000 samples at 48 kHz, less the rounding of a third
    ASSERT_EQ(pcm.size() * 3, 19998u);
    ASSERT_EQ(opus_writer_start(path.toUtf8().constData()), 1);
    // The writer takes its length in bytes, hence the doubling; 6666 samples make six frames of
    // 960 and a last one of 906.
    for (size_t at = 0; at < pcm.size(); at += 960)
        opus_writer_write_frame(pcm.data() + at, int(std::min<size_t>(960, pcm.size() - at) * 2));
    opus_writer_stop();

    QList<float> progress;
    int stops = 0;
    QObject observer;
    auto& center = plat::NotificationCenter::defaultCenter();
    center.addObserver(&observer, SorelNotifyPlaybackProgross,
                       [&](const plat::Notification& n) { progress << n.object.toFloat(); });
    center.addObserver(&observer, kPlaybackQueueStopped, [&](const plat::Notification&) { ++stops; });
    VYAQPlayer player;
    player.start(path.toUtf8().constData());
    ASSERT_TRUE(player.isRunning());
    ASSERT_TRUE(waitUntil([&] { return stops == 1; }));
    // 19998 samples of two bytes each; a player that dropped the short last piece would stop at
    // 32768.
    EXPECT_EQ(plat::FileAudio::output().size(), 39996);
    ASSERT_EQ(progress.size(), 3);
    // Progress is the share of bytes played: 16384 of 39996 is about 0.41, and the short third
    // buffer brings it to exactly 1.
    EXPECT_FLOAT_EQ(progress[0], 16384.0f / 39996);
    EXPECT_FLOAT_EQ(progress[2], 1.0f);
    player.stop();
    EXPECT_FALSE(player.isRunning());

    VYAQPlayer missing;
    missing.start((homePath() + "/none.opus").toUtf8().constData());
    // A file that cannot be opened leaves the player stopped, and isRunning() is how the caller
    // finds out.
    EXPECT_FALSE(missing.isRunning());
}
