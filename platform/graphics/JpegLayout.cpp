#include "platform/graphics/JpegLayout.h"

#include <QByteArray>
#include <QIODevice>

#include <algorithm>
#include <cstring>
#include <vector>

namespace plat {

namespace {

struct Component {
    int h = 1;
    int v = 1;
};

constexpr int kBlockSide = 8;
// 64 coefficients of two bytes.
constexpr qint64 kBlockBytes = 64 * 2;

qint64 divideUp(qint64 a, qint64 b)
{
    return (a + b - 1) / b;
}

qint64 roundUp(qint64 a, qint64 b)
{
    return divideUp(a, b) * b;
}

bool isFrameMarker(uchar marker)
{
    // SOF0..SOF15 but DHT (C4), JPG (C8) and DAC (CC).
    return marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
}

bool isProgressiveFrame(uchar marker)
{
    return marker == 0xC2 || marker == 0xC6 || marker == 0xCA || marker == 0xCE;
}

int be16(const QByteArray& bytes)
{
    return (uchar(bytes[0]) << 8) | uchar(bytes[1]);
}

// A device read forward through a window of it, so a file of any size is
// walked in a little memory.
class Bytes {
public:
    explicit Bytes(QIODevice& device) : device_(device) {}

    // The byte at `offset`, or -1 past the end.
    int at(qint64 offset)
    {
        if (!holds(offset) && !load(offset))
            return -1;
        return uchar(window_[offset - start_]);
    }
    // The offset of the first `value` at or after `offset`, or -1.
    qint64 find(uchar value, qint64 offset)
    {
        while (holds(offset) || load(offset)) {
            const char* from = window_.constData() + (offset - start_);
            const qint64 left = start_ + window_.size() - offset;
            if (const void* found = std::memchr(from, value, size_t(left)))
                return offset + (static_cast<const char*>(found) - from);
            offset += left;
        }
        return -1;
    }
    // Up to `count` bytes from `offset` (fewer at the end).
    QByteArray slice(qint64 offset, int count)
    {
        if (!holds(offset) || offset + count > start_ + window_.size())
            load(offset);
        if (!holds(offset))
            return {};
        return window_.mid(offset - start_, count);
    }

private:
    static constexpr qint64 kWindow = 64 * 1024;

    bool holds(qint64 offset) const { return offset >= start_ && offset < start_ + window_.size(); }
    bool load(qint64 offset)
    {
        if (offset < 0 || !device_.seek(offset))
            return false;
        start_ = offset;
        window_ = device_.read(kWindow);
        return !window_.isEmpty();
    }

    QIODevice& device_;
    QByteArray window_;
    qint64 start_ = 0;
};

// The whole-image coefficient arrays as libjpeg sizes them (jdinput.c,
// jdcoefct.c): each component's blocks, rounded up to whole MCUs of its
// sampling factors.
qint64 coefficientBytesOf(QSize stored, const std::vector<Component>& components)
{
    int maxH = 1;
    int maxV = 1;
    for (const Component& c : components) {
        maxH = std::max(maxH, c.h);
        maxV = std::max(maxV, c.v);
    }
    qint64 bytes = 0;
    for (const Component& c : components) {
        const qint64 wide = divideUp(qint64(stored.width()) * c.h, qint64(maxH) * kBlockSide);
        const qint64 high = divideUp(qint64(stored.height()) * c.v, qint64(maxV) * kBlockSide);
        bytes += roundUp(wide, c.h) * roundUp(high, c.v) * kBlockBytes;
    }
    return bytes;
}

} // namespace

std::optional<JpegLayout> JpegLayout::read(QIODevice& device, int mostScans)
{
    Bytes bytes(device);
    if (bytes.at(0) != 0xFF || bytes.at(1) != 0xD8)
        return std::nullopt;
    JpegLayout layout;
    std::vector<Component> components;
    bool haveFrame = false;
    int firstScanComponents = -1;
    qint64 at = 2;
    // Markers are found as the decoder finds them: a 0xFF (any number of
    // them) and a code that is not a stuffed zero or a restart; segments
    // with a length are stepped over whole.
    while (layout.scans <= mostScans) {
        qint64 marker = bytes.find(0xFF, at);
        if (marker < 0)
            break;
        while (bytes.at(marker + 1) == 0xFF)
            ++marker;
        const int code = bytes.at(marker + 1);
        at = marker + 2;
        if (code < 0 || code == 0xD9 || code == 0xD8) // the end, or a second start the decoder refuses
            break;
        if (code == 0x00 || (code >= 0xD0 && code <= 0xD7) || code == 0x01)
            continue;
        const QByteArray head = bytes.slice(at, 2);
        if (head.size() < 2)
            break;
        const int length = be16(head);
        if (length < 2)
            break;
        if (isFrameMarker(uchar(code)) && !haveFrame) {
            const QByteArray frame = bytes.slice(at + 2, length - 2);
            if (frame.size() < 6 || frame.size() < 6 + 3 * uchar(frame[5]))
                break;
            haveFrame = true;
            layout.progressive = isProgressiveFrame(uchar(code));
            layout.stored = QSize(be16(frame.mid(3)), be16(frame.mid(1)));
            layout.components = uchar(frame[5]);
            for (int i = 0; i < layout.components; ++i) {
                const int sampling = uchar(frame[6 + 3 * i + 1]);
                components.push_back({std::max(1, sampling >> 4), std::max(1, sampling & 0x0F)});
            }
        } else if (code == 0xDA) {
            ++layout.scans;
            if (firstScanComponents < 0)
                firstScanComponents = bytes.at(at + 2);
        }
        at += length;
    }
    if (!haveFrame)
        return std::nullopt;
    layout.multiScan = layout.progressive || (firstScanComponents >= 0 && firstScanComponents < layout.components);
    if (layout.multiScan)
        layout.coefficientBytes = coefficientBytesOf(layout.stored, components);
    return layout;
}

} // namespace plat
