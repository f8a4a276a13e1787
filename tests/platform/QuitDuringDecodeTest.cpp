// A quit while a large photo is decoding ends the process at once: the
// decode under way is cancelled at its next row, and the decoder's threads
// are joined without waiting for it. The process checked is this test
// executable again, running the peer test below: it asks for a 48 MP photo,
// waits until its decode is well under way, and leaves its application;
// what the process spends from then to its exit is told at exit.
#include "platform/graphics/PictureDecoder.h"
#include "tests/support/AppTest.h"
#include "tests/support/CostWatch.h"
#include "tests/support/PeerProcess.h"
#include "tests/support/RealPhotos.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>

namespace {

constexpr const char* kPeer = "QuitDuringDecodeTest.QuitsDuringALargeDecode";

std::atomic<qint64> cpuAtQuit{0};

void tellCpuAtExit()
{
    std::printf("PROCESSOR FROM QUIT TO EXIT: %lld\n", testsupport::processCpuMs() - cpuAtQuit.load());
    std::fflush(stdout);
}

class QuitDuringDecodeTest : public testsupport::AppTest {};

} // namespace

PEER_TEST_F(QuitDuringDecodeTest, QuitsDuringALargeDecode)
{
    const QByteArray photo = testsupport::realPhotoBytes(testsupport::largeRealPhotos().last());
    ASSERT_FALSE(photo.isEmpty());
    const qint64 before = testsupport::processCpuMs();
    plat::PictureDecoder::decodeLater(photo, QStringLiteral("a 48 MP photo"), {QSize(200, 200)},
                                      [](const QImage& image, plat::PictureDecoder::Refusal) {
                                          std::printf("DECODE ENDED WITH: %s\n",
                                                      image.isNull() ? "no picture" : "the picture");
                                          std::fflush(stdout);
                                      });
    // Decodes asked behind it, from two senders, wait for their turn.
    for (int i = 0; i < 6; ++i) {
        plat::PictureDecoder::Options options{QSize(200, 200)};
        options.requester = i % 2 ? QStringLiteral("one") : QStringLiteral("other");
        plat::PictureDecoder::decodeLater(photo, QStringLiteral("a photo asked behind it"), options,
                                          [](const QImage& image, plat::PictureDecoder::Refusal) {
                                              std::printf("QUEUED DECODE ENDED WITH: %s\n",
                                                          image.isNull() ? "no picture" : "the picture");
                                              std::fflush(stdout);
                                          });
    }
    // Well under way: the decode has spent a good part of a second.
    ASSERT_TRUE(testsupport::waitUntil([&] { return testsupport::processCpuMs() - before > 400; }, 60000));
    cpuAtQuit = testsupport::processCpuMs();
    std::atexit(tellCpuAtExit);
}

TEST_F(QuitDuringDecodeTest, AQuitDuringALargeDecodeEndsTheProcessAtOnce)
{
    ASSERT_FALSE(testsupport::realPhotoBytes(testsupport::largeRealPhotos().last()).isEmpty())
        << "cjpeg (libjpeg-turbo-progs, scripts/deps) made no photo";
    testsupport::PeerProcess peer;
    ASSERT_TRUE(peer.start(kPeer));
    ASSERT_TRUE(peer.waitForExit(120000));
    EXPECT_EQ(peer.exitCode(), 0) << peer.errors().toStdString();
    const QString spent = peer.reported("PROCESSOR FROM QUIT TO EXIT:");
    std::printf("processor from quit to exit: %s ms\n", qPrintable(spent));
    bool known = false;
    EXPECT_LT(spent.toLongLong(&known), testsupport::cpuAllowanceMs(1000));
    EXPECT_TRUE(known) << peer.output().toStdString();
    EXPECT_NE(peer.reported("DECODE ENDED WITH:"), QStringLiteral("the picture")) << "the decode was stopped";
    // Those waiting behind it were not begun, and each was answered once.
    const QByteArray output = peer.output();
    EXPECT_EQ(output.count("QUEUED DECODE ENDED WITH: no picture"), 6) << output.toStdString();
    EXPECT_FALSE(output.contains("QUEUED DECODE ENDED WITH: the picture"));
}
