#include "platform/graphics/PictureDecoder.h"

#include "platform/dispatch/Dispatch.h"
#include "platform/dispatch/HandOver.h"
#include "platform/foundation/AppTeardown.h"
#include "platform/foundation/FoundationLog.h"
#include "platform/graphics/JpegReader.h"
#include "platform/graphics/MappedImage.h"

#include <QBuffer>
#include <QFile>
#include <QImageReader>
#include <QThreadPool>
#include <QTransform>

#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <mutex>

namespace plat {

namespace {

constexpr qint64 kBytesPerPixel = 4;
// What large decodes running at once may hold: one picture of the most
// pixels. A decode that holds more runs alone.
constexpr qint64 kLargeBudgetBytes = PictureDecoder::MostPixels * kBytesPerPixel;
// A decode that holds at most this (a thumbnail, an avatar, a cover, a
// progressive picture of a few million pixels) is small, and takes its
// share from an allowance of its own.
constexpr qint64 kSmallBytes = 16'000'000;
constexpr qint64 kSmallAllowanceBytes = 3 * kSmallBytes;
// A file corrupt throughout warns at every turn; one cut short a few times.
constexpr int kMostJpegWarnings = 16;

// Memory handed to the decodes under way; a decode waits until its share
// is free, so the decodes never hold more than the budget at once.
class DecodeBudget {
public:
    explicit DecodeBudget(qint64 bytes) : all_(bytes), free_(bytes) {}
    qint64 all() const { return all_; }
    void take(qint64 bytes)
    {
        std::unique_lock lock(mutex_);
        freed_.wait(lock, [&] { return free_ >= bytes; });
        free_ -= bytes;
    }
    void give(qint64 bytes)
    {
        {
            const std::lock_guard lock(mutex_);
            free_ += bytes;
        }
        freed_.notify_all();
    }

private:
    const qint64 all_;
    std::mutex mutex_;
    std::condition_variable freed_;
    qint64 free_;
};

DecodeBudget& smallBudget()
{
    static DecodeBudget* const budget = new DecodeBudget(kSmallAllowanceBytes);
    return *budget;
}

DecodeBudget& largeBudget()
{
    static DecodeBudget* const budget = new DecodeBudget(kLargeBudgetBytes);
    return *budget;
}

class BudgetShare {
public:
    explicit BudgetShare(qint64 bytes)
        : budget_(bytes <= kSmallBytes ? smallBudget() : largeBudget())
        , bytes_(std::clamp<qint64>(bytes, 0, budget_.all()))
    {
        budget_.take(bytes_);
    }
    ~BudgetShare() { budget_.give(bytes_); }
    BudgetShare(const BudgetShare&) = delete;
    BudgetShare& operator=(const BudgetShare&) = delete;

private:
    DecodeBudget& budget_;
    qint64 bytes_;
};

// The decoder's own threads: small decodes (and the header read of every
// one) on one pool, large ones waiting for their turn on another.
QThreadPool& pool(bool large)
{
    static QThreadPool* const small = [] {
        auto* threads = new QThreadPool;
        threads->setMaxThreadCount(std::clamp(QThread::idealThreadCount(), 2, 4));
        joinAtApplicationTeardown(threads);
        return threads;
    }();
    static QThreadPool* const big = [] {
        auto* threads = new QThreadPool;
        threads->setMaxThreadCount(2);
        joinAtApplicationTeardown(threads);
        return threads;
    }();
    return large ? *big : *small;
}

enum class Format { None, Jpeg, Png, Gif };

// What phones send, told from the first bytes.
Format formatOf(const QByteArray& head)
{
    if (head.startsWith("\xFF\xD8\xFF"))
        return Format::Jpeg;
    if (head.startsWith(QByteArray("\x89PNG\r\n\x1A\n", 8)))
        return Format::Png;
    if (head.startsWith("GIF87a") || head.startsWith("GIF89a"))
        return Format::Gif;
    return Format::None;
}

Format formatOf(QIODevice& device)
{
    return formatOf(device.peek(8));
}

QString sizeText(QSize size)
{
    return QStringLiteral("%1x%2").arg(size.width()).arg(size.height());
}

qint64 pixels(QSize size)
{
    return qint64(size.width()) * size.height();
}

const JpegReader::Limits& jpegLimits()
{
    static const JpegReader::Limits limits{PictureDecoder::MostJpegBytes, PictureDecoder::MostScans,
                                           PictureDecoder::MostScanBlocks, kMostJpegWarnings};
    return limits;
}

// The Exif orientation mark (1 to 8) as a turn of the stored picture.
QImage upright(const QImage& image, int orientation)
{
    switch (orientation) {
    case 2:
        return image.mirrored(true, false);
    case 3:
        return image.mirrored(true, true);
    case 4:
        return image.mirrored(false, true);
    case 5:
        return image.transformed(QTransform().rotate(90)).mirrored(true, false);
    case 6:
        return image.transformed(QTransform().rotate(90));
    case 7:
        return image.transformed(QTransform().rotate(90)).mirrored(false, true);
    case 8:
        return image.transformed(QTransform().rotate(270));
    default:
        return image;
    }
}

// The bytes a format's reader holds for each pixel of the picture.
qint64 bytesPerPixel(QImage::Format format)
{
    return std::max<qint64>(1, QImage::toPixelFormat(format).bitsPerPixel() / 8);
}

// Formats Qt's smooth scaling works in without a converted copy first.
bool scalesInPlace(QImage::Format format)
{
    return format == QImage::Format_RGB32 || format == QImage::Format_ARGB32_Premultiplied
           || format == QImage::Format_RGBX64 || format == QImage::Format_RGBA64_Premultiplied;
}

} // namespace

struct PictureDecoder::Job {
    QByteArray bytes;
    QString path;
    QString what;
    Options options;
    Done done;
};

QSize PictureDecoder::decodedSize(QSize full, const Options& options)
{
    if (full.isEmpty())
        return full;
    QSizeF size(full);
    if (options.cover.isValid() && !options.cover.isEmpty()) {
        const double scale =
            std::max(double(options.cover.width()) / full.width(), double(options.cover.height()) / full.height());
        if (scale < 1)
            size = QSizeF(std::ceil(full.width() * scale), std::ceil(full.height() * scale));
    }
    const double longest = std::max(size.width(), size.height());
    if (options.longestSide > 0 && longest > options.longestSide)
        size = QSizeF(std::round(size.width() * options.longestSide / longest),
                      std::round(size.height() * options.longestSide / longest));
    return QSize(std::max(1, int(size.width())), std::max(1, int(size.height())));
}

bool PictureDecoder::isPicture(const QByteArray& head)
{
    return formatOf(head) != Format::None;
}

QSize PictureDecoder::storedSize(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    switch (formatOf(file)) {
    case Format::Jpeg: {
        JpegReader jpeg(file, jpegLimits());
        return jpeg.readHeader() ? jpeg.storedSize() : QSize();
    }
    case Format::Png:
    case Format::Gif: {
        QImageReader reader(&file);
        reader.setAutoDetectImageFormat(false);
        reader.setFormat(formatOf(file) == Format::Png ? "png" : "gif");
        return reader.size();
    }
    case Format::None:
        break;
    }
    return {};
}

QImage PictureDecoder::read(QIODevice& device, const QString& what, const Options& options, Refusal* refusal,
                            bool* wantsLarge)
{
    const auto refuse = [&](Refusal why, const QString& reason) {
        if (refusal)
            *refusal = why;
        if (why == Refusal::TooLarge || !reason.isEmpty())
            qCWarning(lcPlatform, "picture refused: %s %s", qPrintable(what), qPrintable(reason));
        return QImage();
    };
    if (refusal)
        *refusal = Refusal::None;
    const Format format = formatOf(device);
    if (format == Format::None) {
        qCDebug(lcPlatform, "no picture in %s: not a JPEG, PNG or GIF", qPrintable(what));
        if (refusal)
            *refusal = Refusal::NoPicture;
        return {};
    }
    // The shape asked for is upright; the reader scales the stored pixels.
    Options stored = options;
    QImage image;
    int orientation = 1;
    if (format == Format::Jpeg) {
        JpegReader jpeg(device, jpegLimits());
        if (!jpeg.readHeader())
            return refuse(jpeg.failure() == JpegReader::Failure::TooLarge ? Refusal::TooLarge : Refusal::NoPicture,
                          QStringLiteral("is no JPEG the library decodes within its bounds: ") + jpeg.error());
        const QSize full = jpeg.storedSize();
        orientation = options.upright ? jpeg.orientation() : 1;
        if (orientation >= 5)
            stored.cover.transpose();
        // A photo too large to keep whole is shown at most screen-sized.
        if (stored.longestSide <= 0 && pixels(full) > MostPixels)
            stored.longestSide = ScreenSide;
        const QSize target = decodedSize(full, stored);
        const QSize scaled = jpeg.libraryScaledSize(target);
        // The coefficients, a few of the library's rows and the picture.
        const qint64 held = jpeg.coefficientBytes() + qint64(scaled.width()) * 64 + pixels(target) * kBytesPerPixel;
        if (wantsLarge && held > kSmallBytes) {
            *wantsLarge = true;
            return {};
        }
        const BudgetShare share(held);
        image = jpeg.read(target);
        if (image.isNull())
            return refuse(
                jpeg.failure() == JpegReader::Failure::TooLarge ? Refusal::TooLarge : Refusal::NoPicture,
                QStringLiteral("is a JPEG of %1 pixels the library refused: %2").arg(sizeText(full), jpeg.error()));
    } else {
        QImageReader reader(&device);
        reader.setAutoDetectImageFormat(false);
        reader.setFormat(format == Format::Png ? "png" : "gif");
        reader.setAutoTransform(options.upright);
        const QSize full = reader.size();
        if (!full.isValid())
            return refuse(Refusal::NoPicture, {});
        if (pixels(full) > MostPixels)
            return refuse(Refusal::TooLarge,
                          QStringLiteral("is %1 pixels, more than %2").arg(sizeText(full)).arg(MostPixels));
        if (options.upright && (reader.transformation() & QImageIOHandler::TransformationRotate90))
            stored.cover.transpose();
        const QSize target = decodedSize(full, stored);
        // Qt's PNG reader scales 8-bit colour row by row as it reads it.
        // Other pictures are decoded whole, then (when smaller is asked)
        // converted to what the smooth scaling works in and scaled; a GIF
        // keeps its last frame too.
        const QImage::Format decoded = reader.imageFormat();
        qint64 held = 0;
        if (target != full && format == Format::Png
            && (decoded == QImage::Format_RGB32 || decoded == QImage::Format_ARGB32)) {
            held = (pixels(target) + 2 * qint64(full.width())) * kBytesPerPixel;
        } else {
            held = pixels(full) * bytesPerPixel(decoded) * (format == Format::Gif ? 2 : 1);
            if (target != full)
                held += (scalesInPlace(decoded) ? 0 : pixels(full) * kBytesPerPixel) + pixels(target) * kBytesPerPixel;
        }
        if (wantsLarge && held > kSmallBytes) {
            *wantsLarge = true;
            return {};
        }
        if (target != full)
            reader.setScaledSize(target);
        const BudgetShare share(held);
        // Read into pixels of their own mapping where the reader takes them
        // (Qt's PNG reader fills a picture of its size and format).
        image = mappedImage(target, decoded);
        if (!reader.read(&image))
            image = QImage();
        if (image.isNull()) {
            qCDebug(lcPlatform, "no picture in %s: %s", qPrintable(what), qPrintable(reader.errorString()));
            if (refusal)
                *refusal = Refusal::NoPicture;
            return {};
        }
    }
    image = upright(image, orientation);
    // A reader that ignored the size asked is scaled here.
    Options shown = options;
    shown.longestSide = stored.longestSide;
    const QSize size = decodedSize(image.size(), shown);
    if (size != image.size())
        image = image.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    return image;
}

QImage PictureDecoder::decode(const QByteArray& bytes, const QString& what, const Options& options, Refusal* refusal)
{
    if (refusal)
        *refusal = Refusal::NoPicture;
    if (bytes.isEmpty())
        return {};
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    return read(buffer, what, options, refusal);
}

QImage PictureDecoder::decodeFile(const QString& path, const Options& options, Refusal* refusal)
{
    if (refusal)
        *refusal = Refusal::NoPicture;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return read(file, path, options, refusal);
}

void PictureDecoder::run(const std::shared_ptr<Job>& job, bool large)
{
    Refusal refusal = Refusal::NoPicture;
    bool wantsLarge = false;
    QImage image;
    if (!job->path.isEmpty()) {
        QFile file(job->path);
        if (file.open(QIODevice::ReadOnly))
            image = read(file, job->what, job->options, &refusal, large ? nullptr : &wantsLarge);
    } else if (!job->bytes.isEmpty()) {
        QBuffer buffer;
        buffer.setData(job->bytes);
        buffer.open(QIODevice::ReadOnly);
        image = read(buffer, job->what, job->options, &refusal, large ? nullptr : &wantsLarge);
    }
    if (wantsLarge) {
        startOnPool(pool(true), [job] { runGuarded([&] { run(job, true); }, "picture decoder"); });
        return;
    }
    job->bytes = QByteArray(); // read: its holder may let it go in done
    job->done(image, refusal);
}

void PictureDecoder::decodeLater(const QByteArray& bytes, const QString& what, const Options& options, Done done)
{
    auto job = std::make_shared<Job>(Job{bytes, QString(), what, options, std::move(done)});
    startOnPool(pool(false), [job] { runGuarded([&] { run(job, false); }, "picture decoder"); });
}

void PictureDecoder::decodeFileLater(const QString& path, const Options& options, Done done)
{
    auto job = std::make_shared<Job>(Job{QByteArray(), path, path, options, std::move(done)});
    startOnPool(pool(false), [job] { runGuarded([&] { run(job, false); }, "picture decoder"); });
}

void PictureDecoder::readLater(std::function<void()> work)
{
    pool(false).start([work = std::move(work)] { runGuarded(work, "picture header"); });
}

} // namespace plat
