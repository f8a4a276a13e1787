#pragma once

#include <QSize>

#include <optional>

class QIODevice;

namespace plat {

// What a JPEG's markers say about the work of decoding it, read from its
// bytes without decoding a pixel: the frame (size, components and their
// sampling, whether progressive) and its scans. A JPEG decoded in more than
// one scan (progressive, or sequential with a scan that leaves components
// out) is held whole as DCT coefficients at its stored size, whatever size
// it is decoded to, and each of its scans passes over the whole picture.
struct JpegLayout {
    QSize stored;
    int components = 0;
    bool progressive = false;
    // The scans up to the end of the picture, counted up to the most asked
    // for and one more.
    int scans = 0;
    // Decoded in more than one scan.
    bool multiScan = false;
    // The memory the JPEG library keeps for a multi-scan picture: a block of
    // 64 two-byte coefficients for each 8x8 block of each component (2 bytes
    // a pixel for each component at full resolution); 0 for a single scan.
    qint64 coefficientBytes = 0;

    // Nothing when the device's bytes (from its start, read forward in a
    // little memory) are not a JPEG or name no frame. The device is left at
    // any position.
    static std::optional<JpegLayout> read(QIODevice& device, int mostScans);
};

} // namespace plat
