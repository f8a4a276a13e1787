#include "platform/graphics/GifLzwDecoder.h"

#include <QIODevice>

#include <algorithm>
#include <cstring>

namespace plat {

namespace {

constexpr qsizetype kReadBytes = 64 * 1024;
constexpr int kMostCodeWidth = 12;

} // namespace

GifLzwDecoder::GifLzwDecoder(QIODevice& device, int codeSize, qint64 mostIdleClears)
    : device_(device)
    , codeSize_(codeSize)
    , mostIdleClears_(mostIdleClears)
    , clear_(1 << codeSize)
    , end_(clear_ + 1)
{
    for (int i = 0; i < clear_; ++i) {
        prefix_[size_t(i)] = kNone;
        suffix_[size_t(i)] = uchar(i);
        first_[size_t(i)] = uchar(i);
        length_[size_t(i)] = 1;
    }
    restart();
}

// The entries past the pixels' own are not wiped: a code is taken only
// once its entry was made again.
void GifLzwDecoder::restart()
{
    width_ = codeSize_ + 1;
    next_ = end_ + 1;
    last_ = kNone;
}

bool GifLzwDecoder::fail(const QString& why, bool costly)
{
    error_ = why;
    costly_ = costly;
    return false;
}

bool GifLzwDecoder::nextByte(quint32& byte)
{
    for (;;) {
        if (bufferAt_ == bufferEnd_) {
            if (blocksEnded_)
                return false;
            buffer_.resize(size_t(kReadBytes));
            const qint64 got = device_.read(reinterpret_cast<char*>(buffer_.data()), kReadBytes);
            if (got <= 0)
                return false;
            bufferAt_ = 0;
            bufferEnd_ = qsizetype(got);
        }
        if (blockLeft_ > 0) {
            --blockLeft_;
            byte = buffer_[size_t(bufferAt_++)];
            return true;
        }
        // A block's length; none ends the frame's data.
        blockLeft_ = buffer_[size_t(bufferAt_++)];
        if (blockLeft_ == 0) {
            blocksEnded_ = true;
            return false;
        }
    }
}

int GifLzwDecoder::nextCode()
{
    while (bitCount_ < width_) {
        quint32 byte = 0;
        if (!nextByte(byte))
            return -1;
        bits_ |= quint64(byte) << bitCount_;
        bitCount_ += 8;
    }
    const int code = int(bits_ & ((quint64(1) << width_) - 1));
    bits_ >>= width_;
    bitCount_ -= width_;
    return code;
}

bool GifLzwDecoder::fill(uchar* pixels, int count)
{
    filled_ = 0;
    int made = std::min(pendingEnd_ - pendingAt_, count);
    if (made > 0) {
        std::memcpy(pixels, string_.data() + pendingAt_, size_t(made));
        pendingAt_ += made;
    }
    while (made < count) {
        const int code = nextCode();
        if (code < 0 || code == end_) {
            filled_ = made;
            endedEarly_ = true;
            return fail(QStringLiteral("its frame's data ends before its pixels do"));
        }
        if (code == clear_) {
            // One after a code costs a step as that code did; one after
            // another (or at the start, where encoders write one) starts
            // nothing.
            ++clears_;
            if (last_ == kNone && ++idleClears_ > mostIdleClears_)
                return fail(QStringLiteral("%1 clear codes in its frame that follow no code, more than %2")
                                .arg(idleClears_)
                                .arg(mostIdleClears_),
                            true);
            restart();
            continue;
        }
        if (last_ == kNone) {
            if (code > clear_)
                return fail(QStringLiteral("a code its table does not hold yet"));
        } else {
            if (code > next_)
                return fail(QStringLiteral("a code its table does not hold yet"));
            // The entry the code makes: the last string and the first
            // pixel of this one (of the last, when this is that entry).
            if (next_ < kTableSize) {
                const auto at = size_t(next_);
                prefix_[at] = last_;
                suffix_[at] = code < next_ ? first_[size_t(code)] : first_[last_];
                first_[at] = first_[last_];
                length_[at] = quint16(length_[last_] + 1);
                ++next_;
            } else if (code == next_) {
                return fail(QStringLiteral("a code its table does not hold yet"));
            }
        }
        if (next_ >= (1 << width_) && width_ < kMostCodeWidth)
            ++width_;
        last_ = quint16(code);
        // The string written from its end back: straight into the pixels
        // where it fits, else kept and handed out in part.
        const int length = length_[size_t(code)];
        const bool fits = length <= count - made;
        uchar* to = fits ? pixels + made : string_.data();
        int entry = code;
        for (int i = length - 1; i >= 0; --i) {
            to[i] = suffix_[size_t(entry)];
            entry = prefix_[size_t(entry)];
        }
        if (fits) {
            made += length;
        } else {
            pendingAt_ = count - made;
            pendingEnd_ = length;
            std::memcpy(pixels + made, string_.data(), size_t(pendingAt_));
            made = count;
        }
    }
    made_ += count;
    return true;
}

} // namespace plat
