// What decides whether a picture is shown is the work its data asks for,
// counted, never a clock: honest pictures whose decode fills large fresh
// memory before its first rows (interlaced PNGs asked whole, progressive
// photos of 30 and 48 MP at full colour resolution) are shown while a
// neighbour thread writes fresh memory as fast as it can (on a virtual
// machine the first touch of a page is charged to the thread that makes
// it), each in under a tenth of the processor time past which the
// decode's watchdog stops it (so a clock ten times slower would still let
// it be shown). Bytes the
// decoder passes over buy nothing: files padded with comments or segments
// are refused for the work they ask for, cheaply, their header reads too.
#include "platform/graphics/DecodeLimits.h"
#include "platform/graphics/PictureDecoder.h"
#include "platform/ui/PreviewController.h"
#include "platform/ui/Window.h"
#include "tests/support/AppTest.h"
#include "tests/support/CostWatch.h"
#include "tests/support/HostilePictures.h"
#include "tests/support/OneFilePreview.h"
#include "tests/support/RealPhotos.h"
#include "tests/support/Screenshots.h"
#include "tests/support/VoiceFixtures.h"

#include <QFile>
#include <QPainter>

#include <sys/mman.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <thread>

namespace {

// A thread that maps fresh memory, writes every page of it, and gives it
// back, over and over until it goes.
class FreshMemoryWriter {
public:
    FreshMemoryWriter()
        : thread_([this] {
            constexpr size_t kBytes = 64u << 20;
            while (!stop_) {
                void* at = mmap(nullptr, kBytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
                if (at == MAP_FAILED)
                    continue;
                for (size_t i = 0; i < kBytes && !stop_; i += 4096)
                    static_cast<char*>(at)[i] = char(i);
                munmap(at, kBytes);
                ++rounds_;
            }
        })
    {
    }
    ~FreshMemoryWriter()
    {
        stop_ = true;
        thread_.join();
    }
    FreshMemoryWriter(const FreshMemoryWriter&) = delete;
    FreshMemoryWriter& operator=(const FreshMemoryWriter&) = delete;
    int rounds() const { return rounds_; }

private:
    std::atomic<bool> stop_{false};
    std::atomic<int> rounds_{0};
    std::thread thread_;
};

// A picture with a band of white across it, interlaced.
QByteArray interlacedOfSize(QSize size)
{
    QImage picture(size, QImage::Format_ARGB32);
    picture.fill(QColor(70, 130, 180));
    QPainter(&picture).fillRect(QRect(0, size.height() / 2, size.width(), size.height() / 8), Qt::white);
    return testsupport::interlacedPng(picture);
}

} // namespace

class BusyMachinePicturesTest : public testsupport::AppTest {};

TEST_F(BusyMachinePicturesTest, HonestPicturesAreShownWhateverTheMachineAndTheClock)
{
    struct Case {
        QString name;
        QByteArray bytes;
        plat::PictureDecoder::Options options;
        QSize shown;
    };
    const QByteArray photo30 = testsupport::realPhotoBytes({QSize(6336, 4752), "1x1", true});
    const QByteArray photo48 = testsupport::realPhotoBytes({QSize(8064, 6048), "1x1", true});
    ASSERT_FALSE(photo30.isEmpty() || photo48.isEmpty()) << "cjpeg (libjpeg-turbo-progs, scripts/deps) made no photo";
    const plat::PictureDecoder::Options whole{QSize(), 0};
    const QList<Case> cases{
        {"screenshot 1080x2340 interlaced, whole", interlacedOfSize(QSize(1080, 2340)), whole, QSize(1080, 2340)},
        {"photo 4000x3000 interlaced, whole", interlacedOfSize(QSize(4000, 3000)), whole, QSize(4000, 3000)},
        {"photo 4000x6000 interlaced, whole", interlacedOfSize(QSize(4000, 6000)), whole, QSize(4000, 6000)},
        {"30 MP progressive 4:4:4, thumbnail", photo30, {QSize(200, 200)}, QSize(267, 200)},
        {"30 MP progressive 4:4:4, preview", photo30, {}, QSize(2048, 1536)},
        {"48 MP progressive 4:4:4, thumbnail", photo48, {QSize(200, 200)}, QSize(267, 200)},
        {"48 MP progressive 4:4:4, preview", photo48, {}, QSize(2048, 1536)},
    };
    const FreshMemoryWriter neighbour;
    for (const Case& c : cases) {
        SCOPED_TRACE(qPrintable(c.name));
        plat::PictureDecoder::Refusal refusal = plat::PictureDecoder::Refusal::TooLarge;
        // The decode runs on this thread, whose processor clock its watchdog reads.
        const qint64 before = testsupport::threadCpuMs();
        const QImage image = plat::PictureDecoder::decode(c.bytes, c.name, c.options, &refusal);
        const qint64 spentMs = testsupport::threadCpuMs() - before;
        EXPECT_EQ(refusal, plat::PictureDecoder::Refusal::None);
        EXPECT_EQ(image.size(), c.shown);
        EXPECT_LT(spentMs * 10, plat::DecodeLimits::WatchdogStopAfterNs / 1'000'000);
    }
    std::printf("the neighbour wrote %d times 64 MB of fresh memory meanwhile\n", neighbour.rounds());
    EXPECT_GT(neighbour.rounds(), 0);
}

// A parent's own 48 MP photo opened in the preview, while the neighbour
// writes fresh memory: the photo is shown, with its shades (red across,
// green down), not a refusal.
TEST_F(BusyMachinePicturesTest, ALargePhotoOpensInThePreviewOnABusyMachine)
{
    testsupport::OneFilePreview source;
    source.path = testsupport::realPhotoPath({QSize(8064, 6048), "1x1", true});
    ASSERT_FALSE(source.path.isEmpty()) << "cjpeg (libjpeg-turbo-progs, scripts/deps) made no photo";
    const FreshMemoryWriter neighbour;
    plat::Window window;
    window.makeKeyAndVisible();
    auto* preview = new plat::PreviewController;
    preview->setDataSource(&source);
    window.setRootViewController(preview);
    ASSERT_TRUE(testsupport::waitUntil(
        [&] { return preview->shownKind() == plat::PreviewController::Kind::Unsupported || preview->isPictureReady(); },
        120000));
    ASSERT_TRUE(preview->isPictureReady());
    const QImage screen = window.grab().toImage();
    screen.save(testsupport::screenshotFolder() + "/busy_machine_48mp_preview.png");
    const QPoint middle(screen.width() / 2, screen.height() / 2);
    const QColor left = screen.pixelColor(middle.x() - screen.width() / 4, middle.y());
    const QColor right = screen.pixelColor(middle.x() + screen.width() / 4, middle.y());
    EXPECT_LT(left.red() + 40, right.red()) << "the photo's shades, not a message";
}

// Each is refused for what its data asks for (said in the log line), its
// comments or segments notwithstanding, at little cost of processor and
// memory; so is a read of its stored size (a chat row's size).
TEST_F(BusyMachinePicturesTest, BytesTheDecoderPassesOverBuyNothing)
{
    struct Case {
        const char* name;
        QByteArray bytes;
        const char* why;
    };
    const QList<Case> cases{
        {"arithmetic-30000-comments-before.jpg",
         testsupport::arithmeticOverZeros(QSize(30000, 30000), 1'800'000, 0, 14'000'000), "arithmetic-coded"},
        {"arithmetic-35000-comments-before.jpg",
         testsupport::arithmeticOverZeros(QSize(35000, 35000), 2'400'000, 0, 14'000'000), "arithmetic-coded"},
        {"refinements-12288-comments-between.jpg", testsupport::refinementScans(QSize(12288, 12288), 13, 1'750'000),
         "coded data would hold"},
        {"refinements-12600-comments-between.jpg", testsupport::refinementScans(QSize(12600, 12600), 13, 1'750'000),
         "coded data would hold"},
        {"app1-flood-65535.jpg", testsupport::app1Flood(testsupport::plainPhotoJpeg(), 65535, 9),
         "before its first scan"},
        {"app1-flood-300.jpg", testsupport::app1Flood(testsupport::plainPhotoJpeg(), 68'000, 300),
         "before its first scan"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const voicetest::LogCapture log;
        testsupport::CostWatch cost;
        const qint64 cpu = testsupport::threadCpuMs();
        plat::PictureDecoder::Refusal refusal = plat::PictureDecoder::Refusal::None;
        const QImage image =
            plat::PictureDecoder::decode(c.bytes, QString::fromLatin1(c.name), {QSize(200, 200)}, &refusal);
        const qint64 spent = testsupport::threadCpuMs() - cpu;
        cost.stop();
        std::printf("%s: %lld ms of processor; %s\n", c.name, spent, qPrintable(cost.summary()));
        EXPECT_TRUE(image.isNull());
        EXPECT_NE(refusal, plat::PictureDecoder::Refusal::None);
        EXPECT_TRUE(log.contains(QString::fromLatin1(c.why))) << log.lines().join('\n').toStdString();
        // A watchdog's bound: each is refused before its blocks are decoded.
        EXPECT_LT(spent, testsupport::cpuAllowanceMs(1000));
        EXPECT_LT(cost.peakGrowthMb(), 250);

        const QString path = homePath() + "/" + c.name;
        ASSERT_TRUE(voicetest::writeFile(path, c.bytes));
        const qint64 before = testsupport::threadCpuMs();
        EXPECT_FALSE(plat::PictureDecoder::storedSize(path).isValid());
        EXPECT_LT(testsupport::threadCpuMs() - before, testsupport::cpuAllowanceMs(1000));
    }
}

// The photo behind the segments is honest: with a few of them, as phones
// write (Exif, XMP, a depth map in pieces), it is shown, turned as its
// first Exif says.
TEST_F(BusyMachinePicturesTest, APhotoBehindAFewSegmentsIsShown)
{
    QByteArray exif("Exif\0\0MM\0\x2A\0\0\0\x08\0\x01\x01\x12\0\x03\0\0\0\x01\0\x06\0\0\0\0\0\0", 32);
    QByteArray app1;
    app1 += char(0xFF);
    app1 += char(0xE1);
    app1 += char((exif.size() + 2) >> 8);
    app1 += char(exif.size() + 2);
    app1 += exif;
    const QByteArray photo = testsupport::plainPhotoJpeg();
    const QByteArray bytes = testsupport::app1Flood(photo.left(2) + app1 + photo.mid(2), 200, 60000);
    plat::PictureDecoder::Refusal refusal = plat::PictureDecoder::Refusal::TooLarge;
    const QImage image = plat::PictureDecoder::decode(bytes, "photo", {QSize(), 0, true}, &refusal);
    EXPECT_EQ(refusal, plat::PictureDecoder::Refusal::None);
    EXPECT_EQ(image.size(), QSize(480, 640)) << "turned a quarter as its Exif says";
}
