#include "platform/graphics/MappedImage.h"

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
    // In large pages: a fresh mapping is filled a page fault at a time,
    // which costs more than the decode itself in small pages on a virtual
    // machine.
    madvise(start, size_t(bytes), MADV_HUGEPAGE);
    auto* mapping = new Mapping{start, size_t(bytes)};
    QImage image(static_cast<uchar*>(start), size.width(), size.height(), qsizetype(bytesPerLine), format, unmap,
                 mapping);
    if (image.isNull())
        unmap(mapping);
    return image;
}

} // namespace plat
