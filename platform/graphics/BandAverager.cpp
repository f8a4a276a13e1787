#include "platform/graphics/BandAverager.h"

#include <algorithm>
#include <cstring>

namespace plat {

namespace {

// A source pixel's weight, shared between the one or two target pixels it
// falls in: across, and down, where a band's sums are 16 bits while it
// takes from fewer than four rows (a photo to less than four times
// smaller), which the compiler adds more of at a time.
constexpr quint32 kWholeAcross = 256;
constexpr quint32 kWholeDown = 64;
constexpr double kMostNarrowRows = 3.9;

// A pixel's four channels, added and multiplied at once (a vector of the
// compiler's, which it makes of the processor's own).
using FourFloats = float __attribute__((vector_size(16)));

} // namespace

BandAverager::Shares BandAverager::sharesOf(int pixels, int eighths, int targets, quint32 whole)
{
    // In units where a source pixel is 8 * targets long and a target one
    // `eighths`; the picture ends at eighths * targets.
    const qint64 length = 8 * qint64(targets);
    const qint64 end = qint64(eighths) * targets;
    Shares shares;
    shares.first.resize(size_t(pixels));
    shares.inside.resize(size_t(pixels));
    shares.rest.resize(size_t(pixels));
    shares.total.assign(size_t(targets) + 1, 0);
    for (int i = 0; i < pixels; ++i) {
        const qint64 begin = i * length;
        const qint64 stop = std::min(begin + length, end);
        int first = int(std::min<qint64>(begin / eighths, targets - 1));
        const qint64 boundary = qint64(first + 1) * eighths;
        const auto share = [&](qint64 part) {
            return quint32((std::max<qint64>(part, 0) * whole + length / 2) / length);
        };
        quint32 inside = share(std::min(stop, boundary) - begin);
        quint32 rest = share(stop - boundary);
        if (inside == 0 && rest > 0) { // a sliver: all of it in the next
            ++first;
            std::swap(inside, rest);
        }
        shares.first[size_t(i)] = first;
        shares.inside[size_t(i)] = quint16(inside);
        shares.rest[size_t(i)] = quint16(rest);
        shares.total[size_t(first)] += inside;
        shares.total[size_t(first) + 1] += rest;
    }
    return shares;
}

qint64 BandAverager::heldBytes(QSize source, QSize target, int channels)
{
    const qint64 shares =
        (qint64(source.width()) + source.height()) * 8 + (qint64(target.width()) + target.height()) * 4;
    const qint64 down = 2 * qint64(source.width()) * channels * 4;
    const qint64 floats = (qint64(source.width()) * (2 + channels) + qint64(target.width()) * channels) * 4;
    return shares + down + floats;
}

BandAverager::BandAverager(QSize source, QSize eighths, QImage& target, int channels)
    : source_(source)
    , target_(target)
    , channels_(channels)
    , narrowDown_(double(source.height()) / target.height() <= kMostNarrowRows)
    , columns_(sharesOf(source.width(), eighths.width(), target.width(), kWholeAcross))
    , rows_(sharesOf(source.height(), eighths.height(), target.height(), narrowDown_ ? kWholeDown : kWholeAcross))
{
    const size_t length = size_t(source.width()) * size_t(channels);
    if (narrowDown_) {
        down16_.assign(length, 0);
        next16_.assign(length, 0);
    } else {
        down32_.assign(length, 0);
        next32_.assign(length, 0);
    }
    if (channels == 4)
        downFloats_.assign(length, 0);
    across_.assign(size_t(target.width()) * size_t(channels), 0);
    insideAcross_.resize(size_t(source.width()));
    restAcross_.resize(size_t(source.width()));
    for (size_t x = 0; x < columns_.first.size(); ++x) {
        const auto to = size_t(columns_.first[x]);
        const auto part = [](quint32 share, quint32 total) { return total > 0 ? float(share) / float(total) : 0.0f; };
        insideAcross_[x] = part(columns_.inside[x], columns_.total[to]);
        restAcross_[x] = part(columns_.rest[x], columns_.total[to + 1]);
    }
}

void BandAverager::add(const uchar* row)
{
    if (y_ >= source_.height())
        return;
    if (narrowDown_)
        addDown(row, down16_, next16_);
    else
        addDown(row, down32_, next32_);
}

// Plain loops over contiguous bytes, which the compiler does many at a
// time: the row's share of this band, and its share of the next.
template <typename Down>
void BandAverager::addDown(const uchar* row, std::vector<Down>& down, std::vector<Down>& next)
{
    const quint32 inside = rows_.inside[size_t(y_)];
    const quint32 rest = rows_.rest[size_t(y_)];
    const size_t length = down.size();
    Down* sums = down.data();
    if (rest == 0) {
        for (size_t i = 0; i < length; ++i)
            sums[i] = Down(sums[i] + quint16(row[i] * inside));
    } else {
        Down* nextSums = next.data();
        for (size_t i = 0; i < length; ++i) {
            sums[i] = Down(sums[i] + quint16(row[i] * inside));
            nextSums[i] = Down(nextSums[i] + quint16(row[i] * rest));
        }
    }
    ++y_;
    if (y_ < source_.height() && rows_.first[size_t(y_)] == band_)
        return;
    if (band_ < target_.height())
        channels_ == 1 ? putBand<Down, 1>(sums) : putBand<Down, 4>(sums);
    down.swap(next);
    std::fill(next.begin(), next.end(), Down(0));
    ++band_;
}

// The band's sums down, each source column shared between the one or two
// target columns it falls in (its shares already divided by theirs),
// summed in the processor's registers from left to right, a column's rest
// carried into the next target pixel; then the row of means made bytes in
// one plain loop.
template <typename Down, int Channels>
void BandAverager::putBand(const Down* down)
{
    const int* first = columns_.first.data();
    const float* inside = insideAcross_.data();
    const float* rest = restAcross_.data();
    float* across = across_.data();
    if constexpr (Channels == 4) {
        // The sums made floats in one plain loop first: one at a time
        // they are made lane by lane.
        float* pixels = downFloats_.data();
        for (size_t i = 0; i < downFloats_.size(); ++i)
            pixels[i] = float(down[i]);
        FourFloats total{};
        FourFloats carried{};
        int at = 0;
        for (int x = 0; x < source_.width(); ++x) {
            if (first[x] != at) {
                std::memcpy(across + size_t(at) * 4, &total, sizeof total);
                at = first[x];
                total = carried;
            }
            FourFloats pixel;
            std::memcpy(&pixel, pixels + size_t(x) * 4, sizeof pixel);
            total += pixel * inside[x];
            carried = pixel * rest[x];
        }
        std::memcpy(across + size_t(at) * 4, &total, sizeof total);
    } else {
        float total = 0;
        float carried = 0;
        int at = 0;
        for (int x = 0; x < source_.width(); ++x) {
            if (first[x] != at) {
                across[at] = total;
                at = first[x];
                total = carried;
            }
            total += float(down[x]) * inside[x];
            carried = float(down[x]) * rest[x];
        }
        across[at] = total;
    }
    const float rowInverse = 1.0f / float(std::max(rows_.total[size_t(band_)], 1u));
    uchar* line = target_.scanLine(band_);
    const size_t length = size_t(target_.width()) * Channels;
    for (size_t i = 0; i < length; ++i)
        line[i] = uchar(std::min(int(across[i] * rowInverse + 0.5f), 255));
}

} // namespace plat
