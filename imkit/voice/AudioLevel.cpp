/*
 * Keeps a running peak over incoming samples, turns it into a table level on every second update,
 * and carries a quarter of it into the next pair.
 */
#include "imkit/voice/AudioLevel.h"

#include <algorithm>
#include <array>
#include <cstdlib>

namespace VY::voe {

namespace {
// Level by peak / 1000.
constexpr std::array<int8_t, 33> kLevels = {0, 1, 2, 3, 4, 4, 5, 5, 5, 5, 6, 6, 6, 6, 6, 7, 7,
                                            7, 7, 8, 8, 8, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9};
} // namespace

int16_t AudioLevel::max_abs_sample(const int16_t* samples, int count)
{
    if (!samples || count <= 0)
        return -1;
    int most = 0;
    for (int i = 0; i < count; ++i)
        most = std::max(most, std::abs(int(samples[i])));
    return int16_t(std::min(most, 32767));
}

void AudioLevel::update(const int16_t* samples, int count)
{
    const int16_t peak = max_abs_sample(samples, count);
    // An empty buffer yields -1, which can't replace the peak, yet it still counts towards the
    // pair.
    if (peak > peak_)
        peak_ = peak;
    if (count_++ < 1)
        return;
    // Every second buffer: the level follows the peak, which then decays.
    lastPeak_ = peak_;
    count_ = 0;
    int index = peak_ / 1000;
    if (index == 0 && peak_ > 250)
        index = 1;
    level_ = kLevels[std::min<size_t>(size_t(index), kLevels.size() - 1)];
    // After a peak of 8000 (level 5), silence leaves 2000, 500, then 125: levels 2, 1 and 0.
    peak_ = int16_t(peak_ >> 2);
}

void AudioLevel::reset()
{
    peak_ = 0;
    count_ = 0;
    level_ = 0;
    lastPeak_ = 0;
}

} // namespace VY::voe
