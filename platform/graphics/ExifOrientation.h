#pragma once

#include <cstddef>

namespace plat {

// The orientation mark (1 to 8) of Exif data as TIFF lays it out (from
// its "II" or "MM"); 1 when it has none or cannot be read.
int exifOrientation(const unsigned char* tiff, size_t length);

} // namespace plat
