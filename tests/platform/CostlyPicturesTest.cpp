// Pictures within every bound a file declares whose data makes a decoder
// work on (a PNG's image data running on past its picture, a GIF frame's
// codes running on, arithmetic coding over zeros, runs of empty blocks scan
// after scan) cost each decode a little of its thread's processor and
// memory, wherever a picture from outside is decoded, and never hold back
// an ordinary thumbnail behind them. An interlaced PNG is decoded without
// holding it whole. PNGs and GIFs of every kind decode as Qt's own readers
// decode them.
#include "platform/graphics/PictureDecoder.h"
#include "platform/ui/PreviewController.h"
#include "platform/ui/RemoteImageView.h"
#include "platform/ui/Window.h"
#include "tests/support/AppTest.h"
#include "tests/support/CostWatch.h"
#include "tests/support/HostileJpegs.h"
#include "tests/support/HostilePictures.h"
#include "tests/support/HttpStandIn.h"
#include "tests/support/OneFilePreview.h"
#include "tests/support/PicturesOfSize.h"
#include "tests/support/PricedDeflate.h"
#include "tests/support/QtReader.h"
#include "tests/support/Screenshots.h"
#include "tests/support/ThumbnailBehindFour.h"
#include "tests/support/VoiceFixtures.h"

#include <QDir>
#include <QFile>
#include <QPainter>

#include <gif_lib.h>
#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <functional>
#include <memory>
#include <vector>

using testsupport::StandInReply;

namespace {

// Before decodes were metered these took 6 to 56 s of processor each, and
// the refinement scans some 300 MB. On a quiet machine each costs well
// under a second; a busy one slows all work alike, so the bound grows by a
// few honest decodes of a photo of 16 MP (as many pixels as the largest
// picture that is shown here) timed in the same minutes.
constexpr qint64 kMostCpuMs = 1000;
constexpr qint64 kHonestDecodes = 2;
constexpr double kMostGrowthMb = 200;

QByteArray contentType(const char* name)
{
    const QByteArray file(name);
    return file.endsWith(".png") ? "image/png" : file.endsWith(".gif") ? "image/gif" : "image/jpeg";
}

QImage premultiplied(const QImage& image)
{
    return image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

// The largest difference of any channel between two pictures of a size.
int largestDifference(const QImage& a, const QImage& b)
{
    const QImage left = premultiplied(a);
    const QImage right = premultiplied(b);
    int most = 0;
    for (int y = 0; y < left.height(); ++y)
        for (int x = 0; x < left.width(); ++x) {
            const QRgb p = left.pixel(x, y);
            const QRgb q = right.pixel(x, y);
            most = std::max({most, std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)),
                             std::abs(qBlue(p) - qBlue(q)), std::abs(qAlpha(p) - qAlpha(q))});
        }
    return most;
}

// A picture of one pixel: the mean of the picture's premultiplied pixels.
QImage meanOf(const QImage& image)
{
    const QImage pixels = premultiplied(image);
    double sums[4] = {};
    for (int y = 0; y < pixels.height(); ++y)
        for (int x = 0; x < pixels.width(); ++x) {
            const QRgb p = pixels.pixel(x, y);
            sums[0] += qRed(p);
            sums[1] += qGreen(p);
            sums[2] += qBlue(p);
            sums[3] += qAlpha(p);
        }
    const double count = double(pixels.width()) * pixels.height();
    QImage mean(1, 1, QImage::Format_ARGB32_Premultiplied);
    mean.setPixel(0, 0,
                  qRgba(int(sums[0] / count + 0.5), int(sums[1] / count + 0.5), int(sums[2] / count + 0.5),
                        int(sums[3] / count + 0.5)));
    return mean;
}

// A GIF whose frame lies inside a larger screen, its first colour
// see-through: the frame of gifRunningOn() moved by (3, 4) on a screen
// 10 pixels wider and higher, with a graphics control block before it.
QByteArray frameInsideScreen(QSize frame)
{
    QByteArray gif = testsupport::gifRunningOn(frame, 0, testsupport::GifRunOn::Pixels);
    const auto put16 = [&](qsizetype at, int value) {
        gif[at] = char(value & 0xFF);
        gif[at + 1] = char(value >> 8);
    };
    put16(6, frame.width() + 10);
    put16(8, frame.height() + 10);
    // The frame's descriptor follows the screen's and its two colours.
    put16(20, 3);
    put16(22, 4);
    gif.insert(19, QByteArray("\x21\xF9\x04\x01\x00\x00\x00\x00", 8));
    return gif;
}

int writeGif(GifFileType* gif, const GifByteType* data, int length)
{
    static_cast<QByteArray*>(gif->UserData)->append(reinterpret_cast<const char*>(data), length);
    return length;
}

// A GIF of 256 colours in noisy shades, as giflib's own encoder writes it:
// its table fills and is cleared some twenty times.
QByteArray giflibGif(QSize size, bool interlaced)
{
    QByteArray bytes;
    int error = 0;
    GifFileType* gif = EGifOpen(&bytes, writeGif, &error);
    if (!gif)
        return {};
    std::vector<GifColorType> colours(256);
    for (int i = 0; i < 256; ++i)
        colours[size_t(i)] = {GifByteType(i), GifByteType((i * 3) & 0xFF), GifByteType(255 - i)};
    ColorMapObject* map = GifMakeMapObject(256, colours.data());
    bool ok = EGifPutScreenDesc(gif, size.width(), size.height(), 8, 0, map) == GIF_OK
              && EGifPutImageDesc(gif, 0, 0, size.width(), size.height(), interlaced, nullptr) == GIF_OK;
    // An interlaced frame's rows go in four passes.
    std::vector<int> rows;
    for (const auto& [start, step] : interlaced ? std::vector<std::pair<int, int>>{{0, 8}, {4, 8}, {2, 4}, {1, 2}}
                                                : std::vector<std::pair<int, int>>{{0, 1}})
        for (int y = start; y < size.height(); y += step)
            rows.push_back(y);
    std::vector<GifPixelType> line(size_t(size.width()));
    for (const int y : rows) {
        unsigned noise = unsigned(y) * 2654435761u;
        for (int x = 0; ok && x < size.width(); ++x) {
            noise = noise * 1103515245 + 12345;
            line[size_t(x)] = GifPixelType((x / 3 + y / 5 + ((noise >> 16) & 7)) & 0xFF);
        }
        ok = ok && EGifPutLine(gif, line.data(), size.width()) == GIF_OK;
    }
    GifFreeMapObject(map);
    if (EGifCloseFile(gif, &error) != GIF_OK || !ok)
        return {};
    return bytes;
}

// A picture with shades across and down, half of it see-through.
QImage shaded(QSize size, bool alpha)
{
    QImage image(size, alpha ? QImage::Format_ARGB32 : QImage::Format_RGB32);
    for (int y = 0; y < size.height(); ++y)
        for (int x = 0; x < size.width(); ++x)
            image.setPixel(x, y,
                           qRgba(x * 255 / size.width(), y * 255 / size.height(), (x + y) % 256,
                                 alpha ? (x < size.width() / 2 ? 255 : 96) : 255));
    return image;
}

// The processor time Qt's own reader takes to decode an honest 16 MP photo
// now: what the machine's load makes of a second's work.
qint64 honestDecodeCpuMs()
{
    const QByteArray photo = testsupport::photoOfSize(QSize(4096, 4096), "JPEG", 90, 24);
    const qint64 before = testsupport::processCpuMs();
    const QImage decoded = testsupport::readWithQt(photo);
    const qint64 spent = testsupport::processCpuMs() - before;
    return decoded.isNull() ? 0 : spent;
}

// The most processor time one costly picture may take now.
qint64 mostCpuMsNow()
{
    return testsupport::cpuAllowanceMs(kMostCpuMs) + kHonestDecodes * honestDecodeCpuMs();
}

} // namespace

class CostlyPicturesTest : public testsupport::AppTest {
protected:
    testsupport::HttpStandIn server;
};

TEST_F(CostlyPicturesTest, EachCostsLittleThroughTheDownloaderAndThePreview)
{
    {
        // The preview's first build loads its fonts: not what is measured.
        testsupport::OneFilePreview text;
        text.path = homePath() + "/note.txt";
        ASSERT_TRUE(voicetest::writeFile(text.path, "明天交作业"));
        plat::Window window;
        auto* preview = new plat::PreviewController;
        preview->setDataSource(&text);
        window.setRootViewController(preview);
        window.makeKeyAndVisible();
    }
    for (const testsupport::HostilePicture& picture : testsupport::costlyPictures()) {
        SCOPED_TRACE(picture.name);
        server.onPath(QStringLiteral("/") + picture.name, StandInReply::text(picture.bytes, contentType(picture.name)));
        QWidget screen;
        plat::RemoteImageView view(QRect(0, 0, 100, 100), &screen);
        const qint64 mostCpuMs = mostCpuMsNow();
        testsupport::CostWatch cost;
        view.setImageURL(QUrl(server.baseUrl() + picture.name));
        ASSERT_TRUE(testsupport::waitUntil([&] { return !view.isLoading(); }, 120000));
        cost.stop();
        std::printf("%s by the downloader: %s (at most %lld ms now)\n", picture.name, qPrintable(cost.summary()),
                    mostCpuMs);
        EXPECT_EQ(!view.image().isNull(), picture.shown);
        EXPECT_LT(cost.cpuMs(), mostCpuMs);
        EXPECT_LT(cost.peakGrowthMb(), kMostGrowthMb);

        testsupport::OneFilePreview source;
        source.path = homePath() + "/" + picture.name;
        ASSERT_TRUE(voicetest::writeFile(source.path, picture.bytes));
        plat::Window window;
        window.makeKeyAndVisible();
        const qint64 mostPreviewCpuMs = mostCpuMsNow();
        testsupport::CostWatch previewCost;
        auto* preview = new plat::PreviewController;
        preview->setDataSource(&source);
        window.setRootViewController(preview);
        ASSERT_TRUE(testsupport::waitUntil(
            [&] {
                return preview->shownKind() == plat::PreviewController::Kind::Unsupported || preview->isPictureReady();
            },
            120000));
        previewCost.stop();
        std::printf("%s in the preview: %s (at most %lld ms now)\n", picture.name, qPrintable(previewCost.summary()),
                    mostPreviewCpuMs);
        EXPECT_EQ(preview->isPictureReady(), picture.shown);
        EXPECT_LT(previewCost.cpuMs(), mostPreviewCpuMs);
        EXPECT_LT(previewCost.peakGrowthMb(), kMostGrowthMb);
    }
}

// Four of a kind handed to the decoder at once (as the downloader hands
// over what it has fetched), then an ordinary thumbnail asked through the
// downloader: the process spends little of its processor before the
// thumbnail shows (the four decodes, each stopped early, and the
// thumbnail's own), so on an idle machine it shows within a fifth of a
// second of being asked.
TEST_F(CostlyPicturesTest, AnOrdinaryThumbnailBehindFourOfAKindShowsSoon)
{
    for (const testsupport::HostilePicture& picture : testsupport::costlyPictures()) {
        SCOPED_TRACE(picture.name);
        // Four threads for a fifth of a second.
        EXPECT_LT(testsupport::cpuMsUntilThumbnailBehindFour(server, picture.name, picture.bytes),
                  testsupport::cpuAllowanceMs(800));
    }
}

// A 4800x4800 interlaced PNG of 100 kB: decoded to a view's size, it holds
// sums for that size, not the whole picture at full size (92 MB, which a
// reader of the whole held twice); eight at once stay within one decode's
// memory of a large picture.
TEST_F(CostlyPicturesTest, AnInterlacedPictureIsNotHeldWhole)
{
    QImage picture(4800, 4800, QImage::Format_ARGB32);
    picture.fill(QColor(70, 130, 180));
    QPainter(&picture).fillRect(QRect(0, 2000, 4800, 800), Qt::white);
    const QByteArray png = testsupport::interlacedPng(picture);
    ASSERT_LT(png.size(), 1'000'000);
    for (const int count : {1, 8}) {
        SCOPED_TRACE(count);
        QWidget screen;
        std::vector<std::unique_ptr<plat::RemoteImageView>> views;
        testsupport::CostWatch cost;
        for (int i = 0; i < count; ++i) {
            const QString path = QStringLiteral("/interlaced%1-%2.png").arg(count).arg(i);
            server.onPath(path, StandInReply::text(png, "image/png"));
            views.push_back(std::make_unique<plat::RemoteImageView>(QRect(0, 0, 200, 200), &screen));
            views.back()->setImageURL(QUrl(server.baseUrl() + path.mid(1)));
        }
        ASSERT_TRUE(testsupport::waitUntil(
            [&] { return std::none_of(views.begin(), views.end(), [](const auto& v) { return v->isLoading(); }); },
            120000));
        cost.stop();
        std::printf("%d interlaced at once: %s\n", count, qPrintable(cost.summary()));
        EXPECT_LT(cost.peakGrowthMb(), count == 1 ? 40 : 100);
        for (const auto& view : views) {
            const QImage shown = view->image().toImage();
            // At the view's size in device pixels.
            ASSERT_EQ(shown.width(), shown.height());
            ASSERT_GE(shown.width(), 200);
            EXPECT_EQ(shown.pixelColor(shown.width() / 2, shown.height() / 10), QColor(70, 130, 180));
            EXPECT_EQ(shown.pixelColor(shown.width() / 2, shown.height() / 2), QColor(Qt::white));
        }
    }
}

// A picture of noise: nothing in it compresses.
QImage noise(QSize size)
{
    QImage image(size, QImage::Format_RGB32);
    quint32 state = 2463534242u;
    for (int y = 0; y < size.height(); ++y)
        for (int x = 0; x < size.width(); ++x) {
            state ^= state << 13;
            state ^= state >> 17;
            state ^= state << 5;
            image.setPixel(x, y, qRgb(int(state & 0xFF), int((state >> 8) & 0xFF), int((state >> 16) & 0xFF)));
        }
    return image;
}

// The first `share` of a file, as a download cut short leaves it.
QByteArray cutShort(const QByteArray& bytes, double share)
{
    return bytes.left(qsizetype(double(bytes.size()) * share));
}

// Rare layouts honest encoders write, whose framing costs the decoder
// little for what it makes, are shown as Qt's own readers show them, at
// their size and scaled: a narrow, tall PNG flushed after every row (a
// block and an empty one a row), one in chunks of a byte beyond 16 kB of
// data, a GIF with a clear code before every code beyond 8,192 pixels, and
// GIFs cut short (what came shown, the rest as Qt leaves it, at their size
// and scaled).
TEST_F(CostlyPicturesTest, RareHonestLayoutsShowAsQtShowsThem)
{
    struct Case {
        QString name;
        QByteArray bytes;
    };
    const QList<Case> cases{
        {"rgb-3x20000-sync-flushed.png", testsupport::pngInChunks(shaded(QSize(3, 20000), false), 2, 8, 8192, true)},
        {"grey-1x30000-full-flushed.png",
         testsupport::pngInChunks(shaded(QSize(1, 30000), false), 0, 8, 8192, true, Z_FULL_FLUSH)},
        {"rgb-64x4000-sync-flushed-chunk-a-row.png",
         testsupport::pngInChunks(shaded(QSize(64, 4000), false), 2, 8, 200, true)},
        {"noise-chunks-of-a-byte.png", testsupport::pngInChunks(noise(QSize(128, 128)), 2, 8, 1, false)},
        {"alpha-chunks-of-a-byte.png", testsupport::pngInChunks(shaded(QSize(300, 200), true), 6, 8, 1, false)},
        {"gif-clear-before-every-code.gif", testsupport::gifOfClears(QSize(200, 200), 1)},
        {"giflib-cut-short.gif", cutShort(giflibGif(QSize(300, 200), false), 0.6)},
        {"giflib-interlaced-cut-short.gif", cutShort(giflibGif(QSize(300, 200), true), 0.45)},
        {"frame-inside-cut-short.gif", cutShort(frameInsideScreen(QSize(87, 51)), 0.5)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(qPrintable(c.name));
        const QImage theirs = testsupport::readWithQt(c.bytes);
        ASSERT_FALSE(theirs.isNull());
        plat::PictureDecoder::Refusal refusal = plat::PictureDecoder::Refusal::None;
        const QImage whole = plat::PictureDecoder::decode(c.bytes, c.name, {QSize(), 0}, &refusal);
        EXPECT_EQ(refusal, plat::PictureDecoder::Refusal::None);
        EXPECT_EQ(whole.size(), theirs.size());
        if (whole.size() != theirs.size())
            continue;
        EXPECT_LE(largestDifference(whole, theirs), 1);
        if (theirs.width() < 64)
            continue;
        const plat::PictureDecoder::Options options{QSize(30, 19), 0};
        const QImage small = plat::PictureDecoder::decode(c.bytes, c.name, options);
        ASSERT_EQ(small.size(), plat::PictureDecoder::decodedSize(theirs.size(), options));
        EXPECT_LE(largestDifference(meanOf(small), meanOf(theirs)), 2);
        if (c.name.endsWith(QLatin1String(".gif"))) {
            // Pixel by pixel: what Qt shows, averaged down as the app
            // averages every picture (a lossless copy through the decoder).
            const QImage reference =
                plat::PictureDecoder::decode(testsupport::encodedPicture(theirs, "PNG", -1), c.name, options);
            ASSERT_EQ(reference.size(), small.size());
            EXPECT_LE(largestDifference(small, reference), 1);
            small.scaled(small.size() * 8).save(testsupport::screenshotFolder() + "/scaled_" + c.name + ".png");
        }
    }
}

// Every kind of PNG (grey, colour, with alpha, a palette, 16 bits,
// interlaced; its data in chunks of a byte, as a well-known suite of test
// files has it, or of a hundred, or flushed after each row) and of GIF
// (interlaced or not, a frame smaller than its screen, and as giflib,
// ImageMagick and Pillow write them, their tables filled and cleared) decodes as Qt's
// own readers decode it, at its size and scaled; an interlaced PNG as its
// twin stored row by row.
TEST_F(CostlyPicturesTest, PngsAndGifsDecodeAsQtDecodesThem)
{
    const QImage colour = shaded(QSize(97, 61), false);
    const QImage alpha = shaded(QSize(97, 61), true);
    struct Case {
        QString name;
        QByteArray bytes;
    };
    QList<Case> cases{
        {"grey.png", testsupport::encodedPicture(colour.convertToFormat(QImage::Format_Grayscale8), "PNG", -1)},
        {"grey16.png", testsupport::encodedPicture(colour.convertToFormat(QImage::Format_Grayscale16), "PNG", -1)},
        {"colour.png", testsupport::encodedPicture(colour, "PNG", -1)},
        {"alpha.png", testsupport::encodedPicture(alpha, "PNG", -1)},
        {"rgba64.png", testsupport::encodedPicture(alpha.convertToFormat(QImage::Format_RGBA64), "PNG", -1)},
        {"palette.png", testsupport::encodedPicture(colour.convertToFormat(QImage::Format_Indexed8), "PNG", -1)},
        {"interlaced.png", testsupport::interlacedPng(alpha)},
        {"interlaced-odd.png", testsupport::interlacedPng(shaded(QSize(5, 3), true))},
        {"interlaced-300.png", testsupport::interlacedPng(shaded(QSize(300, 200), true))},
        {"rgb16-chunks-of-a-byte.png", testsupport::pngInChunks(shaded(QSize(32, 32), false), 2, 16, 1, false)},
        {"grey16-chunks-of-a-byte.png", testsupport::pngInChunks(shaded(QSize(32, 32), false), 0, 16, 1, false)},
        {"rgba-chunks-of-100.png", testsupport::pngInChunks(shaded(QSize(300, 200), true), 6, 8, 100, false)},
        {"rgb-flushed-each-row.png", testsupport::pngInChunks(shaded(QSize(400, 3000), false), 2, 8, 8192, true)},
        {"frame.gif", testsupport::gifRunningOn(QSize(97, 61), 0, testsupport::GifRunOn::Pixels)},
        {"frame-inside.gif", frameInsideScreen(QSize(87, 51))},
        {"giflib.gif", giflibGif(QSize(300, 200), false)},
        {"giflib-interlaced.gif", giflibGif(QSize(300, 200), true)},
    };
    const QDir encoded(QStringLiteral(":/encoded-gifs"));
    ASSERT_EQ(encoded.entryList().size(), 5);
    for (const QString& name : encoded.entryList()) {
        QFile file(encoded.filePath(name));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        cases.append({name, file.readAll()});
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(qPrintable(c.name));
        const QImage theirs = testsupport::readWithQt(c.bytes);
        ASSERT_FALSE(theirs.isNull());
        const QImage whole = plat::PictureDecoder::decode(c.bytes, c.name, {QSize(), 0});
        ASSERT_EQ(whole.size(), theirs.size());
        EXPECT_LE(largestDifference(whole, theirs), 1);
        if (theirs.width() < 64)
            continue;
        // Scaled: each pixel the mean of the pixels it covers, so the
        // whole keeps its mean, and shades stay where they were.
        const plat::PictureDecoder::Options options{QSize(30, 19), 0};
        const QImage small = plat::PictureDecoder::decode(c.bytes, c.name, options);
        ASSERT_EQ(small.size(), plat::PictureDecoder::decodedSize(theirs.size(), options));
        EXPECT_LE(largestDifference(meanOf(small), meanOf(theirs)), 2);
        if (c.name.endsWith(QLatin1String(".png"))) {
            const QImage reference =
                premultiplied(theirs).scaled(small.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
            EXPECT_LE(largestDifference(small, reference), 24);
        }
    }
    // An interlaced picture scaled a little (kept whole, then averaged) or
    // much (summed as its passes come) is the same picture as its twin
    // stored row by row.
    for (const QImage& picture : {alpha, shaded(QSize(300, 200), true), shaded(QSize(640, 480), false)}) {
        SCOPED_TRACE(picture.width());
        const QByteArray interlaced = testsupport::interlacedPng(picture);
        const QByteArray rows = testsupport::encodedPicture(picture, "PNG", -1);
        for (const QSize cover : {picture.size() * 3 / 4, picture.size() / 2, QSize(30, 19)}) {
            SCOPED_TRACE(cover.width());
            const QImage ours = plat::PictureDecoder::decode(interlaced, QStringLiteral("interlaced"), {cover, 0});
            const QImage twin = plat::PictureDecoder::decode(rows, QStringLiteral("rows"), {cover, 0});
            ASSERT_FALSE(ours.isNull());
            ASSERT_EQ(ours.size(), twin.size());
            EXPECT_LE(largestDifference(ours, twin), 1);
        }
    }
}

// The pictures whose rows pay for the most deflate steps (a 1 x 1,000,000
// grey one, paid by its rows; one of 24 MP of 16 bits RGBA, by its 192 MB
// of rows), each with all the blocks that make nothing its rows pay for:
// stored, of fixed codes, of codes of their own of the longest lengths
// (also in image data chunks of a byte). Each decodes, as the preview asks
// it, within the bounds of the costly pictures above, and is shown: what
// it pays for is honest, as its twin without those blocks is. Tables of
// the longest codes priced at 16 steps cost the wide one 5 s.
TEST_F(CostlyPicturesTest, TheWorstBlocksDeflateStepsPayForStayCheap)
{
    using testsupport::IdleBlock;
    const QSize narrow(1, 1'000'000);
    const QSize wide(4898, 4898);
    const struct {
        const char* name;
        std::function<QByteArray()> make;
    } cases[] = {
        {"narrow-honest", [&] { return testsupport::pngOfIdleBlocks(narrow, 0, 8, IdleBlock::None); }},
        {"narrow-stored", [&] { return testsupport::pngOfIdleBlocks(narrow, 0, 8, IdleBlock::Stored); }},
        {"narrow-fixed", [&] { return testsupport::pngOfIdleBlocks(narrow, 0, 8, IdleBlock::Fixed); }},
        {"narrow-longest-codes", [&] { return testsupport::pngOfIdleBlocks(narrow, 0, 8, IdleBlock::LongestCodes); }},
        {"narrow-longest-codes-chunks-of-a-byte",
         [&] { return testsupport::pngOfIdleBlocks(narrow, 0, 8, IdleBlock::LongestCodes, 1); }},
        {"wide-honest", [&] { return testsupport::pngOfIdleBlocks(wide, 6, 16, IdleBlock::None); }},
        {"wide-stored", [&] { return testsupport::pngOfIdleBlocks(wide, 6, 16, IdleBlock::Stored); }},
        {"wide-fixed", [&] { return testsupport::pngOfIdleBlocks(wide, 6, 16, IdleBlock::Fixed); }},
        {"wide-longest-codes", [&] { return testsupport::pngOfIdleBlocks(wide, 6, 16, IdleBlock::LongestCodes); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = homePath() + "/" + c.name + ".png";
        {
            const QByteArray bytes = c.make();
            ASSERT_TRUE(voicetest::writeFile(path, bytes));
            std::printf("%s: %lld bytes\n", c.name, qint64(bytes.size()));
        }
        const qint64 mostCpuMs = mostCpuMsNow();
        plat::PictureDecoder::Refusal refusal = plat::PictureDecoder::Refusal::None;
        testsupport::CostWatch cost;
        const QImage shown = plat::PictureDecoder::decodeFile(path, {}, &refusal);
        cost.stop();
        std::printf("%s: %s (at most %lld ms now)\n", c.name, qPrintable(cost.summary()), mostCpuMs);
        EXPECT_EQ(refusal, plat::PictureDecoder::Refusal::None);
        EXPECT_FALSE(shown.isNull());
        EXPECT_LT(cost.cpuMs(), mostCpuMs);
        EXPECT_LT(cost.peakGrowthMb(), kMostGrowthMb);
        QFile::remove(path);
    }
}
