/*
 * Keeps the unanswered writes in ascending order and walks them to work out when the broker can
 * have read a given byte.
 */
#include "imkit/mqtt/AnswerPace.h"

#include <algorithm>

namespace mqtt {

void AnswerPace::reset()
{
    written_.clear();
    answered_ = 0;
    answeredAtMs_ = 0;
}

void AnswerPace::written(uint64_t end, int64_t nowMs)
{
    if (end <= answered_ || (!written_.empty() && end <= written_.back().end))
        return;
    // Writes of one moment are one: the list stays as short as the moments
    // the broker has not answered yet.
    if (!written_.empty() && written_.back().atMs == nowMs)
        written_.back().end = end;
    else
        written_.push_back({end, nowMs});
}

void AnswerPace::answered(uint64_t end, int64_t nowMs)
{
    if (end <= answered_)
        return;
    answered_ = end;
    answeredAtMs_ = nowMs;
    while (!written_.empty() && written_.front().end <= end)
        written_.pop_front();
}

int64_t AnswerPace::readBy(uint64_t end) const
{
    int64_t at = answeredAtMs_;
    uint64_t from = answered_;
    for (const Written& w : written_) {
        if (from >= end)
            break;
        const uint64_t upTo = std::min(w.end, end);
        const auto bytes = static_cast<int64_t>(upTo - from);
        // Rounded up to a whole millisecond. At 1000 bytes a second with nothing answered, 500
        // bytes written at 100 ms are read by 600; 1000 more written at 200 wait for those and are
        // read by 1600.
        at = std::max(at, w.atMs) + (bytes * 1000 + bytesPerSecond_ - 1) / bytesPerSecond_;
        from = upTo;
    }
    return at;
}

} // namespace mqtt
