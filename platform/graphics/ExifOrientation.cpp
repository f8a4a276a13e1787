/*
 * Looks up tag 0x0112 in the first TIFF directory, through readers that return -1 past the end, so
 * truncated data yields 1.
 */
#include "platform/graphics/ExifOrientation.h"

#include <cstdint>

namespace plat {

int exifOrientation(const unsigned char* tiff, size_t length)
{
    if (length < 8)
        return 1;
    const bool little = tiff[0] == 'I' && tiff[1] == 'I';
    if (!little && !(tiff[0] == 'M' && tiff[1] == 'M'))
        return 1;
    const auto u16 = [&](size_t at) -> int64_t {
        if (at + 2 > length)
            return -1;
        return little ? tiff[at] | (tiff[at + 1] << 8) : (tiff[at] << 8) | tiff[at + 1];
    };
    const auto u32 = [&](size_t at) -> int64_t {
        if (at + 4 > length)
            return -1;
        return little ? (u16(at + 2) << 16) | u16(at) : (u16(at) << 16) | u16(at + 2);
    };
    const int64_t directory = u32(4);
    const int64_t entries = directory < 0 ? -1 : u16(size_t(directory));
    for (int64_t i = 0; i < entries; ++i) {
        // Entries take 12 bytes each after a two-byte count: with the directory at 8, entry 1
        // starts at 22.
        const size_t entry = size_t(directory) + 2 + size_t(i) * 12;
        const int64_t tag = u16(entry);
        if (tag < 0)
            break;
        if (tag == 0x0112) {
            // The value follows tag, type and count (2 + 2 + 4 bytes); a cut-off one reads as -1
            // and becomes 1.
            const int64_t value = u16(entry + 8);
            return value >= 1 && value <= 8 ? int(value) : 1;
        }
    }
    return 1;
}

} // namespace plat
