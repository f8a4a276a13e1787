/*
 * Decodes pictures under a pixel limit and a shared memory budget. Both entry points wrap their
 * input in a QImageReader and pass it to read(), which checks the size in the header, works out a
 * smaller target, waits for a share of the budget, decodes, and scales again if the result is
 * still too large. A refused or failed decode gives a null image. A call may block its thread
 * while other decodes hold the budget.
 */
#include "platform/ui/PictureDecoder.h"

#include "platform/ui/UiLog.h"

#include <QBuffer>
#include <QImageReader>

#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <mutex>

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
        // Never deleted, so a decode still running on another thread at exit can use it.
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
        // Wakes all waiters, since they want different amounts and a single one woken might still
        // find too little.
        freed_.notify_all();
    }

private:
    std::mutex mutex_;
    std::condition_variable freed_;
    qint64 free_ = kBudgetBytes;
};

class BudgetShare {
public:
    // Clamped because a share larger than the whole budget would wait for ever.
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

} // namespace

QSize PictureDecoder::decodedSize(QSize full, const Options& options)
{
    if (full.isEmpty())
        return full;
    QSizeF size(full);
    if (options.cover.isValid() && !options.cover.isEmpty()) {
        // The larger ratio covers both sides: 4096x2048 for a cover of 512x512 gives 0.125 and
        // 0.25, so 1024x512. Rounding up keeps a side from falling a pixel short.
        const double scale =
            std::max(double(options.cover.width()) / full.width(), double(options.cover.height()) / full.height());
        if (scale < 1)
            size = QSizeF(std::ceil(full.width() * scale), std::ceil(full.height() * scale));
    }
    const double longest = std::max(size.width(), size.height());
    if (options.longestSide > 0 && longest > options.longestSide)
        size = QSizeF(std::round(size.width() * options.longestSide / longest),
                      std::round(size.height() * options.longestSide / longest));
    // A 10000x2 strip held to 2048 rounds to 2048x0, so each side is kept at 1 or more.
    return QSize(std::max(1, int(size.width())), std::max(1, int(size.height())));
}

QImage PictureDecoder::read(QImageReader& reader, const QString& what, const Options& options)
{
    // Goes by the content, so a misleading file extension does not pick the wrong decoder.
    reader.setDecideFormatFromContent(true);
    reader.setAutoTransform(options.upright);
    const QSize full = reader.size();
    if (full.isValid() && qint64(full.width()) * full.height() > MostPixels) {
        qCWarning(lcUi, "picture refused: %s is %s pixels, more than %lld", qPrintable(what),
                  qPrintable(sizeText(full)), MostPixels);
        return {};
    }
    // The shape asked for is upright; the reader scales the stored pixels.
    Options stored = options;
    // A quarter turn swaps the sides: an upright cover of 300x400 is 400x300 in the stored pixels.
    if (options.upright && (reader.transformation() & QImageIOHandler::TransformationRotate90))
        stored.cover.transpose();
    const QSize target = full.isValid() ? decodedSize(full, stored) : QSize();
    if (target.isValid() && target != full)
        reader.setScaledSize(target);
    QImage image;
    {
        // A handler that cannot tell the size beforehand decodes alone.
        const BudgetShare share(full.isValid() ? qint64(full.width()) * full.height() * kBytesPerPixel : kBudgetBytes);
        // The share is held for this call only; the scope gives it back before any further
        // scaling.
        image = reader.read();
    }
    if (image.isNull()) {
        qCDebug(lcUi, "no picture in %s: %s", qPrintable(what), qPrintable(reader.errorString()));
        return {};
    }
    // A handler that gave no size, or ignored the one asked, is scaled here.
    const QSize shown = decodedSize(image.size(), options);
    if (shown != image.size())
        image = image.scaled(shown, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    return image;
}

QImage PictureDecoder::decode(const QByteArray& bytes, const QString& what, const Options& options)
{
    if (bytes.isEmpty())
        return {};
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    return read(reader, what, options);
}

QImage PictureDecoder::decodeFile(const QString& path, const Options& options)
{
    QImageReader reader(path);
    return read(reader, path, options);
}

} // namespace plat
