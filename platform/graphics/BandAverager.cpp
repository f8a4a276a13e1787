#include "platform/graphics/BandAverager.h"

#include <algorithm>
#include <cstring>

namespace plat {

namespace {

// Sums of 16 bits hold up to 257 pixels of 255; the common reductions (a
// photo to less than twice its size down) average far fewer, and narrow
// sums are added 8 or 16 at a time.
constexpr int kMostNarrowPixels = 65535 / 255;

// Where each of `to` parts of `from` begins, and the end: part i holds the
// x with x * to / from == i.
std::vector<int> starts(int from, int to)
{
    std::vector<int> start(size_t(to) + 1);
    for (int i = 0; i <= to; ++i)
        start[size_t(i)] = int((qint64(i) * from + to - 1) / to);
    return start;
}

int widest(const std::vector<int>& start)
{
    int most = 0;
    for (size_t i = 1; i < start.size(); ++i)
        most = std::max(most, start[i] - start[i - 1]);
    return most;
}

} // namespace

qint64 BandAverager::heldBytes(QSize source, QSize target, int channels)
{
    const qint64 maps = (qint64(target.width()) + target.height() + 2) * qint64(sizeof(int));
    // Narrow sums, with a row summed across and its divisors, or wide ones.
    const qint64 narrow = (qint64(source.width()) + target.width() * 3) * channels * 2;
    return maps + std::max(narrow, qint64(source.width()) * channels * qint64(sizeof(quint32)));
}

BandAverager::BandAverager(QSize source, QImage& target, int channels)
    : source_(source)
    , target_(target)
    , channels_(channels)
    , columnStart_(starts(source.width(), target.width()))
    , rowStart_(starts(source.height(), target.height()))
{
    narrowSums_ = qint64(widest(columnStart_)) * widest(rowStart_) <= kMostNarrowPixels;
    const size_t length = size_t(source.width()) * size_t(channels);
    if (narrowSums_) {
        narrow_.assign(length, 0);
        across_.assign(size_t(target.width()) * size_t(channels), 0);
        columnInverse_.resize(across_.size());
        for (size_t i = 0; i < columnInverse_.size(); ++i) {
            const size_t x = i / size_t(channels);
            columnInverse_[i] = 1.0f / float(columnStart_[x + 1] - columnStart_[x]);
        }
    } else {
        wide_.assign(length, 0);
    }
}

void BandAverager::add(const uchar* row)
{
    if (y_ >= source_.height())
        return;
    if (narrowSums_)
        sumDown<quint16>(row);
    else
        sumDown<quint32>(row);
    ++y_;
    if (y_ < rowStart_[size_t(band_) + 1])
        return;
    if (narrowSums_)
        channels_ == 1 ? putNarrowBand<1>() : putNarrowBand<4>();
    else
        channels_ == 1 ? putWideBand<1>() : putWideBand<4>();
    ++band_;
}

// A plain loop over contiguous bytes, which the compiler does many at a
// time; the band's first row sets the sums.
template <typename Sum>
void BandAverager::sumDown(const uchar* row)
{
    Sum* sums =
        std::is_same_v<Sum, quint16> ? reinterpret_cast<Sum*>(narrow_.data()) : reinterpret_cast<Sum*>(wide_.data());
    const size_t length = size_t(source_.width()) * size_t(channels_);
    if (y_ == rowStart_[size_t(band_)]) {
        for (size_t i = 0; i < length; ++i)
            sums[i] = row[i];
    } else {
        for (size_t i = 0; i < length; ++i)
            sums[i] = Sum(sums[i] + row[i]);
    }
}

// The narrow sums of a band summed across, each target pixel's columns
// (four channels of 16 bits add as one 64-bit number: no sum carries into
// the next), then each divided by its count in one plain loop.
template <int Channels>
void BandAverager::putNarrowBand()
{
    const quint16* sums = narrow_.data();
    quint16* across = across_.data();
    const int width = target_.width();
    for (int x = 0; x < width; ++x) {
        const int first = columnStart_[size_t(x)];
        const int end = columnStart_[size_t(x) + 1];
        if constexpr (Channels == 4) {
            quint64 total = 0;
            for (int i = first; i < end; ++i) {
                quint64 pixel;
                std::memcpy(&pixel, sums + size_t(i) * 4, sizeof pixel);
                total += pixel;
            }
            std::memcpy(across + size_t(x) * 4, &total, sizeof total);
        } else {
            quint32 total = 0;
            for (int i = first; i < end; ++i)
                total += sums[i];
            across[x] = quint16(total);
        }
    }
    const float rowInverse = 1.0f / float(rowStart_[size_t(band_) + 1] - rowStart_[size_t(band_)]);
    const float* columnInverse = columnInverse_.data();
    uchar* line = target_.scanLine(band_);
    const size_t length = size_t(width) * Channels;
    for (size_t i = 0; i < length; ++i)
        line[i] = uchar(int(float(across[i]) * columnInverse[i] * rowInverse + 0.5f));
}

// Many source pixels to each target pixel (a small picture of a large
// one): exact sums and divisions, a few for each of many pixels added.
template <int Channels>
void BandAverager::putWideBand()
{
    const quint32* sums = wide_.data();
    const quint64 rows = quint64(rowStart_[size_t(band_) + 1] - rowStart_[size_t(band_)]);
    uchar* line = target_.scanLine(band_);
    const int width = target_.width();
    for (int x = 0; x < width; ++x) {
        const int first = columnStart_[size_t(x)];
        const int end = columnStart_[size_t(x) + 1];
        quint64 total[Channels] = {};
        for (int i = first; i < end; ++i)
            for (int c = 0; c < Channels; ++c)
                total[c] += sums[size_t(i) * Channels + c];
        const quint64 count = quint64(end - first) * rows;
        for (int c = 0; c < Channels; ++c)
            line[size_t(x) * Channels + c] = uchar((total[c] + count / 2) / count);
    }
}

} // namespace plat
