#include "platform/graphics/PixelAverager.h"

#include <algorithm>
#include <new>

namespace plat {

namespace {

// A colour channel weighted by its alpha, rounded.
inline quint32 premultiplied(quint32 channel, quint32 alpha)
{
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
    const qint64 sumPixels = anyOrder ? qint64(target.width()) * target.height() : target.width();
    return maps + sumPixels * 4 * qint64(sizeof(quint32));
}

PixelAverager::PixelAverager(QSize source, QImage& target, bool anyOrder)
    : source_(source)
    , target_(target)
    , anyOrder_(anyOrder)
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
        columnOf_[size_t(x)] = int(qint64(x) * tw / source.width());
        ++columnCount_[size_t(columnOf_[size_t(x)])];
    }
    rowOf_.resize(size_t(source.height()));
    rowCount_.assign(size_t(th), 0);
    for (int y = 0; y < source.height(); ++y) {
        rowOf_[size_t(y)] = int(qint64(y) * th / source.height());
        ++rowCount_[size_t(rowOf_[size_t(y)])];
    }
    sumCount_ = size_t(anyOrder ? qint64(tw) * th * 4 : qint64(tw) * 4);
    sums_.reset(static_cast<quint32*>(std::calloc(sumCount_, sizeof(quint32))));
    if (!sums_)
        throw std::bad_alloc();
}

void PixelAverager::add(int y, int x0, int step, const uchar* bgra, int count)
{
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
    const int row = rowOf_[size_t(y)];
    quint32* sums = sums_.get();
    if (anyOrder_) {
        sums += size_t(row) * size_t(target_.width()) * 4;
    } else if (row != band_) {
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
            sum[0] += premultiplied(bgra[0], a);
            sum[1] += premultiplied(bgra[1], a);
            sum[2] += premultiplied(bgra[2], a);
        }
        sum[3] += a;
    }
}

void PixelAverager::put(uchar* line, int x, const quint32* sum, quint64 count) const
{
    const auto mean = [count](quint32 value) { return int((quint64(value) + count / 2) / count); };
    reinterpret_cast<QRgb*>(line)[x] = opaque_ ? qRgb(mean(sum[2]), mean(sum[1]), mean(sum[0]))
                                               : qRgba(mean(sum[2]), mean(sum[1]), mean(sum[0]), mean(sum[3]));
}

void PixelAverager::flushBand()
{
    if (band_ < 0)
        return;
    uchar* line = target_.scanLine(band_);
    for (int x = 0; x < target_.width(); ++x)
        put(line, x, &sums_[size_t(x) * 4], quint64(columnCount_[size_t(x)]) * quint64(rowCount_[size_t(band_)]));
    std::fill(sums_.get(), sums_.get() + sumCount_, 0);
    band_ = -1;
}

void PixelAverager::finish()
{
    if (direct_)
        return;
    if (!anyOrder_) {
        flushBand();
        return;
    }
    for (int y = 0; y < target_.height(); ++y) {
        uchar* line = target_.scanLine(y);
        const quint32* sums = &sums_[size_t(y) * size_t(target_.width()) * 4];
        for (int x = 0; x < target_.width(); ++x)
            put(line, x, sums + size_t(x) * 4, quint64(columnCount_[size_t(x)]) * quint64(rowCount_[size_t(y)]));
    }
}

} // namespace plat
