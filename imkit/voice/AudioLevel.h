#pragma once

#include <cstdint>

namespace VY::voe {

// Turns captured sound into a level from 0 to 9 for the recording tip: the
// peak of every two buffers picks a step of a table, and a loud burst decays
// over the next steps.
class AudioLevel {
public:
    AudioLevel() = default;
    virtual ~AudioLevel() = default;

    void update(const int16_t* samples, int count);
    int8_t level() const { return level_; }
    void reset();

    // The largest absolute sample (32767 for -32768); -1 without samples.
    static int16_t max_abs_sample(const int16_t* samples, int count);

private:
    int16_t peak_ = 0;
    int16_t count_ = 0;
    int8_t level_ = 0;
    int16_t lastPeak_ = 0;
};

} // namespace VY::voe
