#include "platform/graphics/PictureDecoder.h"

#include "platform/dispatch/Dispatch.h"
#include "platform/dispatch/HandOver.h"
#include "platform/foundation/AppTeardown.h"
#include "platform/foundation/FoundationLog.h"
#include "platform/graphics/DecodeMeter.h"
#include "platform/graphics/DecodeQueue.h"
#include "platform/graphics/GifReader.h"
#include "platform/graphics/JpegReader.h"
#include "platform/graphics/PngReader.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QPointer>
#include <QThreadPool>
#include <QTransform>

#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <mutex>

namespace plat {

namespace {

constexpr qint64 kBytesPerPixel = 4;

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
    static DecodeBudget* const budget = new DecodeBudget(DecodeLimits::SmallAllowanceBytes);
    return *budget;
}

DecodeBudget& largeBudget()
{
    static DecodeBudget* const budget = new DecodeBudget(DecodeLimits::LargeBudgetBytes);
    return *budget;
}

class BudgetShare {
public:
    explicit BudgetShare(qint64 bytes)
        : budget_(bytes <= DecodeLimits::SmallDecodeBytes ? smallBudget() : largeBudget())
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
// one) on one pool, large ones waiting for their turn on another, each
// taking what waits for it in a fair order (DecodeQueue).
DecodeQueue& queue(bool large)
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
    static DecodeQueue* const smallQueue = new DecodeQueue(*small);
    static DecodeQueue* const bigQueue = new DecodeQueue(*big);
    return large ? *bigQueue : *smallQueue;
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

// Decodes under way stop when the application goes: its teardown joins
// the decoder's threads, and would wait for a large decode, holding the
// process (and its single-instance lock) while the decode ran on. Hooked
// again for each application.
void cancelDecodesAtTeardown()
{
    static std::mutex mutex;
    static QPointer<QCoreApplication> hooked;
    QCoreApplication* app = QCoreApplication::instance();
    const std::lock_guard lock(mutex);
    if (!app || hooked == app)
        return;
    hooked = app;
    atApplicationTeardown(app, [] { DecodeMeter::cancelAll(); });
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

// The size a picture stored at `stored` shows once turned upright.
QSize shownSize(QSize stored, int orientation)
{
    return orientation >= 5 ? stored.transposed() : stored;
}

} // namespace

struct PictureDecoder::Job {
    QByteArray bytes;
    QString path;
    QString what;
    Options options;
    Done done;
    // Decodes asked before a cancelAll() are not begun after it.
    int generation = DecodeMeter::currentGeneration();
    // Its bytes, what its turn is judged by; a file's are learnt on one of
    // the decoder's threads (a file from outside may be slow to look at).
    qint64 cost = -1;
    // Its caller's: true once the picture is no longer wanted.
    std::shared_ptr<const std::atomic<bool>> stop{};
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
        JpegReader jpeg(file, path);
        return jpeg.readHeader() ? shownSize(jpeg.storedSize(), jpeg.orientation()) : QSize();
    }
    case Format::Png: {
        PngReader png(file, path);
        return png.readHeader() ? shownSize(png.storedSize(), png.orientation()) : QSize();
    }
    case Format::Gif: {
        GifReader gif(file, path);
        return gif.readHeader() ? gif.storedSize() : QSize();
    }
    case Format::None:
        break;
    }
    return {};
}

QImage PictureDecoder::read(QIODevice& device, const QString& what, const Options& options, Refusal* refusal,
                            bool* wantsLarge, int generation)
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
    if (format == Format::None && options.ownPick)
        return readOwnPick(device, what, options, refusal, wantsLarge);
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
        JpegReader jpeg(device, what, generation);
        if (!jpeg.readHeader())
            return refuse(jpeg.failure() == JpegReader::Failure::TooLarge ? Refusal::TooLarge : Refusal::NoPicture,
                          QStringLiteral("is no JPEG the library decodes within its bounds: ") + jpeg.error());
        const QSize full = jpeg.storedSize();
        orientation = options.upright ? jpeg.orientation() : 1;
        if (orientation >= 5)
            stored.cover.transpose();
        // A photo too large to keep whole is shown at most screen-sized.
        if (stored.longestSide <= 0 && pixels(full) > DecodeLimits::MostPixels)
            stored.longestSide = ScreenSide;
        const QSize target = decodedSize(full, stored);
        // The coefficients, a few of the library's rows and the picture.
        const qint64 held = jpeg.coefficientBytes() + jpeg.workingBytes(target) + pixels(target) * kBytesPerPixel;
        if (wantsLarge && held > DecodeLimits::SmallDecodeBytes) {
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
        // PNG and GIF: decoded a row at a time and averaged down as they
        // come, so what is held is the picture asked for and the rows in
        // hand (sums for the picture asked, for the passes of an
        // interlaced one).
        std::unique_ptr<PngReader> png;
        std::unique_ptr<GifReader> gif;
        QSize full;
        if (format == Format::Png) {
            png = std::make_unique<PngReader>(device, what, generation);
            if (png->readHeader())
                full = png->storedSize();
            orientation = options.upright ? png->orientation() : 1;
        } else {
            gif = std::make_unique<GifReader>(device, what, generation);
            if (gif->readHeader())
                full = gif->storedSize();
        }
        if (full.isEmpty())
            return refuse(Refusal::NoPicture, {});
        if (pixels(full) > DecodeLimits::MostPixels)
            return refuse(
                Refusal::TooLarge,
                QStringLiteral("is %1 pixels, more than %2").arg(sizeText(full)).arg(DecodeLimits::MostPixels));
        if (orientation >= 5)
            stored.cover.transpose();
        const QSize target = decodedSize(full, stored);
        const qint64 held = pixels(target) * kBytesPerPixel + (png ? png->heldBytes(target) : gif->heldBytes(target));
        // Every stored pixel is inflated or decoded, whatever size is
        // asked: a picture of many takes a large decode's turn, so that
        // small ones are not held behind it.
        if (wantsLarge && (held > DecodeLimits::SmallDecodeBytes || pixels(full) > DecodeLimits::SmallStoredPixels)) {
            *wantsLarge = true;
            return {};
        }
        const BudgetShare share(held);
        image = png ? png->read(target) : gif->read(target);
        if (image.isNull()) {
            const bool costly = png ? png->tooCostly() : gif->tooCostly();
            return refuse(costly ? Refusal::TooLarge : Refusal::NoPicture,
                          QStringLiteral("is a %1 of %2 pixels that does not decode: %3")
                              .arg(png ? QStringLiteral("PNG") : QStringLiteral("GIF"), sizeText(full),
                                   png ? png->error() : gif->error()));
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

QStringList PictureDecoder::ownPickPatterns()
{
    QStringList patterns;
    for (const QByteArray& format : QImageReader::supportedImageFormats())
        patterns << QStringLiteral("*.") + QString::fromLatin1(format);
    return patterns;
}

// A picture the user picked herself in a format other than JPEG, PNG or
// GIF (a bitmap, a WebP, ...): Qt's reader, which decodes it whole, within
// the same bounds of pixels, charged what it holds (the picture, and its
// scaled copy).
QImage PictureDecoder::readOwnPick(QIODevice& device, const QString& what, const Options& options, Refusal* refusal,
                                   bool* wantsLarge)
{
    QImageReader reader(&device);
    reader.setAutoTransform(options.upright);
    const QSize full = reader.size();
    if (!reader.canRead() || full.isEmpty()) {
        qCDebug(lcPlatform, "no picture in %s: %s", qPrintable(what), qPrintable(reader.errorString()));
        if (refusal)
            *refusal = Refusal::NoPicture;
        return {};
    }
    if (pixels(full) > DecodeLimits::MostPixels) {
        qCWarning(lcPlatform, "picture refused: %s is %s pixels, more than %lld", qPrintable(what),
                  qPrintable(sizeText(full)), DecodeLimits::MostPixels);
        if (refusal)
            *refusal = Refusal::TooLarge;
        return {};
    }
    const QSize target = decodedSize(full, options);
    const qint64 held = (pixels(full) + pixels(target)) * kBytesPerPixel;
    if (wantsLarge && held > DecodeLimits::SmallDecodeBytes) {
        *wantsLarge = true;
        return {};
    }
    const BudgetShare share(held);
    QImage image = reader.read();
    if (image.isNull()) {
        qCDebug(lcPlatform, "no picture in %s: %s", qPrintable(what), qPrintable(reader.errorString()));
        if (refusal)
            *refusal = Refusal::NoPicture;
        return {};
    }
    const QSize size = decodedSize(image.size(), options);
    return size == image.size() ? image : image.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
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

void PictureDecoder::post(const std::shared_ptr<Job>& job, bool large)
{
    queue(large).post(job->options.requester, job->options.shownNow, job->cost,
                      [job, large] { runGuarded([&] { run(job, large); }, "picture decoder"); });
}

void PictureDecoder::run(const std::shared_ptr<Job>& job, bool large)
{
    if (job->cost < 0 && job->generation == DecodeMeter::currentGeneration()) {
        // Its turn taken as the cheapest's, its cost now known: it waits
        // again where that puts it among the others of its source.
        job->cost = QFileInfo(job->path).size();
        post(job, large);
        return;
    }
    Refusal refusal = Refusal::NoPicture;
    bool wantsLarge = false;
    QImage image;
    const DecodeMeter::StopFlagScope stopFlag(job->stop.get());
    if (job->generation != DecodeMeter::currentGeneration()) {
        qCDebug(lcPlatform, "picture not decoded: %s was asked before the application went", qPrintable(job->what));
    } else if (job->stop && job->stop->load()) {
        qCDebug(lcPlatform, "picture not decoded: %s is no longer wanted", qPrintable(job->what));
    } else if (!job->path.isEmpty()) {
        QFile file(job->path);
        if (file.open(QIODevice::ReadOnly))
            image = read(file, job->what, job->options, &refusal, large ? nullptr : &wantsLarge, job->generation);
    } else if (!job->bytes.isEmpty()) {
        QBuffer buffer;
        buffer.setData(job->bytes);
        buffer.open(QIODevice::ReadOnly);
        image = read(buffer, job->what, job->options, &refusal, large ? nullptr : &wantsLarge, job->generation);
    }
    if (wantsLarge) {
        post(job, true);
        return;
    }
    job->bytes = QByteArray(); // read: its holder may let it go in done
    job->done(image, refusal);
}

void PictureDecoder::decodeLater(const QByteArray& bytes, const QString& what, const Options& options, Done done)
{
    cancelDecodesAtTeardown();
    auto job = std::make_shared<Job>(Job{bytes, QString(), what, options, std::move(done)});
    job->cost = bytes.size();
    post(job, false);
}

void PictureDecoder::decodeFileLater(const QString& path, const Options& options, Done done,
                                     std::shared_ptr<const std::atomic<bool>> stop)
{
    cancelDecodesAtTeardown();
    auto job = std::make_shared<Job>(Job{QByteArray(), path, path, options, std::move(done)});
    job->stop = std::move(stop);
    post(job, false);
}

void PictureDecoder::readLater(std::function<void()> work)
{
    cancelDecodesAtTeardown();
    queue(false).post(QString(), nullptr, 0, [work = std::move(work)] { runGuarded(work, "picture header"); });
}

} // namespace plat
