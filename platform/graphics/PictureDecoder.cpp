#include "platform/graphics/PictureDecoder.h"

#include "platform/foundation/FoundationLog.h"
#include "platform/graphics/JpegLayout.h"

#include <QBuffer>
#include <QFile>
#include <QImageReader>

#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <mutex>
#include <optional>

namespace plat {

namespace {

constexpr qint64 kBytesPerPixel = 4;
// What decodes running at once may hold: one picture of the most pixels.
constexpr qint64 kBudgetBytes = PictureDecoder::MostPixels * kBytesPerPixel;

// Pixel memory handed to the decodes under way; a decode waits until its
// share is free, so the process never holds more than the budget at once.
class DecodeBudget {
public:
    static DecodeBudget& shared()
    {
        static DecodeBudget* const instance = new DecodeBudget;
        return *instance;
    }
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
    std::mutex mutex_;
    std::condition_variable freed_;
    qint64 free_ = kBudgetBytes;
};

class BudgetShare {
public:
    explicit BudgetShare(qint64 bytes) : bytes_(std::clamp<qint64>(bytes, 0, kBudgetBytes))
    {
        DecodeBudget::shared().take(bytes_);
    }
    ~BudgetShare() { DecodeBudget::shared().give(bytes_); }
    BudgetShare(const BudgetShare&) = delete;
    BudgetShare& operator=(const BudgetShare&) = delete;

private:
    qint64 bytes_;
};

QString sizeText(QSize size)
{
    return QStringLiteral("%1x%2").arg(size.width()).arg(size.height());
}

// libjpeg decodes at M/8 of the stored size (M of 1 to 8); the reader asks
// for the smallest M whose picture still covers the size asked, and smooths
// the rest of the way. The stored pixels at that scale, rounded up.
QSize jpegDecodedSize(QSize full, QSize target)
{
    const double shrink = std::min(double(full.width()) / target.width(), double(full.height()) / target.height());
    const int eighths = std::clamp(int(std::ceil(8 / shrink)), 1, 8);
    return QSize((full.width() * eighths + 7) / 8, (full.height() * eighths + 7) / 8);
}

qint64 pixels(QSize size)
{
    return qint64(size.width()) * size.height();
}

// Formats whose reader decodes straight to a smaller size, never holding
// the whole picture. Other readers that take a size to scale to (PNG) make
// the whole picture first.
bool decodesScaled(QImageReader& reader)
{
    return reader.format() == "jpeg" && reader.supportsOption(QImageIOHandler::ScaledSize);
}

} // namespace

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

QSize PictureDecoder::storedSize(const QString& path)
{
    QImageReader reader(path);
    reader.setDecideFormatFromContent(true);
    return reader.size();
}

qint64 PictureDecoder::heldBytes(QSize full, QSize target, bool scaledDecode)
{
    const qint64 result = target == full ? 0 : pixels(target);
    if (scaledDecode && target != full) {
        const QSize decoded = jpegDecodedSize(full, target);
        return (pixels(decoded) + (decoded == target ? 0 : result)) * kBytesPerPixel;
    }
    return (pixels(full) + result) * kBytesPerPixel;
}

QImage PictureDecoder::read(QIODevice& device, const QString& what, const Options& options, Refusal* refusal)
{
    const auto refuse = [&](Refusal why) {
        if (refusal)
            *refusal = why;
        return QImage();
    };
    if (refusal)
        *refusal = Refusal::None;
    // What the JPEG library will hold and do, told by the markers before
    // the reader makes anything of the file.
    const std::optional<JpegLayout> jpeg = JpegLayout::read(device, MostScans);
    if (jpeg && jpeg->scans > MostScans) {
        qCWarning(lcPlatform, "picture refused: %s is a JPEG of more than %d scans", qPrintable(what), MostScans);
        return refuse(Refusal::NoPicture);
    }
    if (jpeg && jpeg->coefficientBytes > MostCoefficientBytes) {
        qCWarning(lcPlatform,
                  "picture refused: %s is a JPEG of %s pixels in %d scans, whose decode would hold %lld bytes, more "
                  "than %lld",
                  qPrintable(what), qPrintable(sizeText(jpeg->stored)), jpeg->scans, jpeg->coefficientBytes,
                  MostCoefficientBytes);
        return refuse(Refusal::TooLarge);
    }
    device.seek(0);
    QImageReader reader(&device);
    reader.setDecideFormatFromContent(true);
    reader.setAutoTransform(options.upright);
    const QSize full = reader.size();
    const bool scaled = full.isValid() && decodesScaled(reader);
    // The shape asked for is upright; the reader scales the stored pixels.
    Options stored = options;
    if (options.upright && (reader.transformation() & QImageIOHandler::TransformationRotate90))
        stored.cover.transpose();
    // A photo too large to keep whole is shown at most screen-sized.
    if (scaled && stored.longestSide <= 0 && pixels(full) > MostPixels)
        stored.longestSide = ScreenSide;
    const QSize target = full.isValid() ? decodedSize(full, stored) : QSize();
    const qint64 decodedPixels = !full.isValid() ? 0
                                 : scaled        ? pixels(jpegDecodedSize(full, target.isEmpty() ? full : target))
                                                 : pixels(full);
    if (decodedPixels > MostPixels) {
        qCWarning(lcPlatform, "picture refused: %s is %s pixels, and its decode would hold %lld, more than %lld",
                  qPrintable(what), qPrintable(sizeText(full)), decodedPixels, MostPixels);
        return refuse(Refusal::TooLarge);
    }
    if (target.isValid() && target != full)
        reader.setScaledSize(target);
    QImage image;
    {
        // A handler that cannot tell the size beforehand decodes alone.
        const qint64 held =
            full.isValid() ? heldBytes(full, target, scaled) + (jpeg ? jpeg->coefficientBytes : 0) : kBudgetBytes;
        const BudgetShare share(held);
        image = reader.read();
    }
    if (image.isNull()) {
        qCDebug(lcPlatform, "no picture in %s: %s", qPrintable(what), qPrintable(reader.errorString()));
        return refuse(Refusal::NoPicture);
    }
    // A handler that gave no size, or ignored the one asked, is scaled here.
    Options upright = options;
    upright.longestSide = stored.longestSide;
    const QSize shown = decodedSize(image.size(), upright);
    if (shown != image.size())
        image = image.scaled(shown, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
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

} // namespace plat
