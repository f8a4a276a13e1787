#include "platform/graphics/MappedImage.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <sys/mman.h>

namespace plat {

namespace {

// Below this a picture comes from the heap: a thumbnail or an avatar is
// small enough for the heap to reuse well, and a mapping costs a system call.
constexpr qsizetype kMappedFromBytes = 1024 * 1024;

struct Mapping {
    void* start;
    size_t bytes;
};

void unmap(void* info)
{
    auto* mapping = static_cast<Mapping*>(info);
    munmap(mapping->start, mapping->bytes);
    delete mapping;
}

} // namespace

QImage mappedImage(QSize size, QImage::Format format)
{
    if (size.isEmpty() || format == QImage::Format_Invalid)
        return {};
    const int depth = QImage::toPixelFormat(format).bitsPerPixel();
    // Rows aligned to 4 bytes, as QImage lays them out itself.
    const qint64 bytesPerLine = ((qint64(size.width()) * depth + 31) >> 5) << 2;
    const qint64 bytes = bytesPerLine * size.height();
    if (bytesPerLine > std::numeric_limits<int>::max() / 2 || bytes <= 0)
        return {};
    if (bytes < kMappedFromBytes)
        return QImage(size, format);
    void* start = mmap(nullptr, size_t(bytes), PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (start == MAP_FAILED)
        return {};
    auto* mapping = new Mapping{start, size_t(bytes)};
    QImage image(static_cast<uchar*>(start), size.width(), size.height(), qsizetype(bytesPerLine), format, unmap,
                 mapping);
    if (image.isNull())
        unmap(mapping);
    return image;
}

QImage mappedCopy(const QImage& image)
{
    if (image.isNull() || image.sizeInBytes() < kMappedFromBytes)
        return image;
    QImage copy = mappedImage(image.size(), image.format());
    if (copy.isNull())
        return image;
    const qsizetype line = std::min(copy.bytesPerLine(), image.bytesPerLine());
    for (int y = 0; y < image.height(); ++y)
        std::memcpy(copy.scanLine(y), image.constScanLine(y), size_t(line));
    copy.setColorTable(image.colorTable());
    copy.setDotsPerMeterX(image.dotsPerMeterX());
    copy.setDotsPerMeterY(image.dotsPerMeterY());
    copy.setDevicePixelRatio(image.devicePixelRatio());
    return copy;
}

} // namespace plat
