/*
 * Shrinks a picture by giving each source pixel to exactly one target pixel and taking the mean of
 * each group. The constructor picks one of four ways to hold the work: straight into the target,
 * one row of sums, sums for the whole target, or the source kept whole. add() then follows that
 * choice for each row handed over. finish() must come after the last row, as the last band, or
 * everything when rows come in any order, is written only there.
 */
#include "platform/graphics/PixelAverager.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace plat {

namespace {

// A colour channel weighted by its alpha, rounded.
inline quint32 premultiplied(quint32 channel, quint32 alpha)
{
    // Divides by 255 without a division: channel 200 at alpha 128 gives t = 25728, then (25728 +
    // 100) >> 8 = 100.
    const quint32 t = channel * alpha + 128;
    return (t + (t >> 8)) >> 8;
}

} // namespace

qint64 PixelAverager::heldBytes(QSize source, QSize target, bool anyOrder)
{
    const qint64 maps =
        (qint64(source.width()) + source.height() + target.width() + target.height()) * qint64(sizeof(int));
    if (source == target)
        return maps;
    const qint64 rowOfSums = qint64(target.width()) * 4 * qint64(sizeof(quint32));
    if (!anyOrder)
        return maps + rowOfSums;
    // A source kept whole still needs one row of sums, for the bands finish() makes of it.
    return maps + std::min(rowOfSums * target.height(), wholeSourceBytes(source) + rowOfSums);
}

qint64 PixelAverager::wholeSourceBytes(QSize source)
{
    return qint64(source.width()) * source.height() * 4;
}

// The target is held by reference, so it must outlive the averager and keep its size and format.
PixelAverager::PixelAverager(QSize source, QImage& target, bool anyOrder)
    : source_(source)
    , target_(target)
    , direct_(source == target.size())
    , opaque_(target.format() == QImage::Format_RGB32)
{
    if (direct_)
        return;
    const int tw = target.width();
    const int th = target.height();
    columnOf_.resize(size_t(source.width()));
    columnCount_.assign(size_t(tw), 0);
    for (int x = 0; x < source.width(); ++x) {
        // Five columns into two map to 0, 0, 0, 1, 1, so the counts are 3 and 2. The product is
        // taken in 64 bits, as it can pass an int.
        columnOf_[size_t(x)] = int(qint64(x) * tw / source.width());
        ++columnCount_[size_t(columnOf_[size_t(x)])];
    }
    columnInverse_.resize(size_t(tw));
    // A target wider than the source has columns that no source column maps to; counting them as 1
    // avoids dividing by zero.
    for (int x = 0; x < tw; ++x)
        columnInverse_[size_t(x)] = 1.0f / float(std::max(columnCount_[size_t(x)], 1));
    rowOf_.resize(size_t(source.height()));
    rowCount_.assign(size_t(th), 0);
    for (int y = 0; y < source.height(); ++y) {
        rowOf_[size_t(y)] = int(qint64(y) * th / source.height());
        ++rowCount_[size_t(rowOf_[size_t(y)])];
    }
    // Rows in any order: the source kept whole where it is less than sums
    // for the whole target (a picture shown at near its size), then
    // averaged a band at a time like rows in order.
    const qint64 rowOfSums = qint64(tw) * 4;
    // A source pixel takes 4 bytes and a target pixel's sums 16, so the source is kept when it has
    // under four times the target's pixels: 1000x1000 into 600x600 is kept (4,000,000 against
    // 5,760,000 bytes), into 400x400 it is summed.
    whole_ = anyOrder && wholeSourceBytes(source) < rowOfSums * th * qint64(sizeof(quint32));
    inBands_ = !anyOrder || whole_;
    if (whole_) {
        sourcePixels_.reset(static_cast<uchar*>(std::calloc(size_t(wholeSourceBytes(source)), 1)));
        if (!sourcePixels_)
            throw std::bad_alloc();
    }
    sumCount_ = size_t(inBands_ ? rowOfSums : rowOfSums * th);
    sums_.reset(static_cast<quint32*>(std::calloc(sumCount_, sizeof(quint32))));
    if (!sums_)
        throw std::bad_alloc();
}

void PixelAverager::add(int y, int x0, int step, const uchar* bgra, int count)
{
    // Rows outside the source are dropped and columns past its right edge cut off, but x0 itself
    // is not checked: it must lie within the row.
    if (y < 0 || y >= source_.height())
        return;
    if (direct_) {
        auto* line = reinterpret_cast<QRgb*>(target_.scanLine(y));
        for (int i = 0, x = x0; i < count && x < source_.width(); ++i, x += step, bgra += 4) {
            const quint32 a = opaque_ ? 255 : bgra[3];
            line[x] = a == 255 ? qRgb(bgra[2], bgra[1], bgra[0])
                               : qRgba(int(premultiplied(bgra[2], a)), int(premultiplied(bgra[1], a)),
                                       int(premultiplied(bgra[0], a)), int(a));
        }
        return;
    }
    if (whole_) {
        uchar* line = sourcePixels_.get() + size_t(y) * size_t(source_.width()) * 4;
        if (step == 1) {
            std::memcpy(line + size_t(x0) * 4, bgra, size_t(std::min(count, source_.width() - x0)) * 4);
            return;
        }
        for (int i = 0, x = x0; i < count && x < source_.width(); ++i, x += step, bgra += 4)
            std::memcpy(line + size_t(x) * 4, bgra, 4);
        return;
    }
    addToSums(y, x0, step, bgra, count);
}

void PixelAverager::addToSums(int y, int x0, int step, const uchar* bgra, int count)
{
    const int row = rowOf_[size_t(y)];
    quint32* sums = sums_.get();
    if (!inBands_) {
        sums += size_t(row) * size_t(target_.width()) * 4;
    } else if (row != band_) {
        // The finished band goes out before its sums are reused. Coming back to an earlier band
        // would overwrite its line with a mean of the late rows alone.
        flushBand();
        band_ = row;
    }
    for (int i = 0, x = x0; i < count && x < source_.width(); ++i, x += step, bgra += 4) {
        quint32* sum = sums + size_t(columnOf_[size_t(x)]) * 4;
        const quint32 a = opaque_ ? 255 : bgra[3];
        if (a == 255) {
            sum[0] += bgra[0];
            sum[1] += bgra[1];
            sum[2] += bgra[2];
        } else {
            // Colours are weighted before they are added, so a transparent pixel's hidden colour
            // does not tint its neighbours. A sum holds up to 16,843,009 pixels of 255 before 32
            // bits overflow.
            sum[0] += premultiplied(bgra[0], a);
            sum[1] += premultiplied(bgra[1], a);
            sum[2] += premultiplied(bgra[2], a);
        }
        sum[3] += a;
    }
}

// A target row's sums made means: times the inverse of each pixel's count
// (no division a channel, which cost more than all the adding).
void PixelAverager::put(uchar* line, const quint32* sums, int row) const
{
    // The divisor is the number of source pixels mapped here, not of those handed over, so missing
    // ones pull the mean towards zero. Three columns by two rows make 1/6: a sum of 1530 becomes
    // 255.
    const float rowInverse = 1.0f / float(std::max(rowCount_[size_t(row)], 1));
    auto* pixels = reinterpret_cast<QRgb*>(line);
    for (int x = 0; x < target_.width(); ++x, sums += 4) {
        const float inverse = columnInverse_[size_t(x)] * rowInverse;
        const auto mean = [inverse](quint32 value) { return int(float(value) * inverse + 0.5f); };
        pixels[x] = opaque_ ? qRgb(mean(sums[2]), mean(sums[1]), mean(sums[0]))
                            : qRgba(mean(sums[2]), mean(sums[1]), mean(sums[0]), mean(sums[3]));
    }
}

void PixelAverager::flushBand()
{
    if (band_ < 0)
        return;
    put(target_.scanLine(band_), sums_.get(), band_);
    std::fill(sums_.get(), sums_.get() + sumCount_, 0);
    band_ = -1;
}

void PixelAverager::finish()
{
    if (direct_)
        return;
    if (whole_) {
        // Replayed from top to bottom, the kept rows meet the order that bands need, whatever
        // order they arrived in.
        for (int y = 0; y < source_.height(); ++y)
            addToSums(y, 0, 1, sourcePixels_.get() + size_t(y) * size_t(source_.width()) * 4, source_.width());
    }
    if (inBands_) {
        flushBand();
        return;
    }
    for (int y = 0; y < target_.height(); ++y)
        put(target_.scanLine(y), &sums_[size_t(y) * size_t(target_.width()) * 4], y);
}

} // namespace plat
