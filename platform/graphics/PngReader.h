#pragma once

#include "platform/graphics/DecodeMeter.h"

#include <QImage>
#include <QSize>
#include <QString>

#include <memory>

class QIODevice;

namespace plat {

// A PNG decoded by libpng a row at a time and averaged down to the size
// asked (PixelAverager): a non-interlaced picture holds one row and one
// row of sums, an interlaced one sums for the picture asked, never the
// whole at full size. Its image data is inflated by PngImageData, which
// counts each deflate block and chunk against the row bytes they make,
// and handed to libpng as stored blocks. Reading stops at the picture's
// last row: compressed data that runs on past it, and whatever follows, is
// never inflated. The work the file asks for is counted as it reads:
// before the image data, the chunks passed over (a few reads each, at most
// some megabytes); in it, blocks and chunks that make no rows against a
// small fixed allowance. Past them the decode stops, as it does when its
// meter (DecodeMeter) says so. Ancillary text, profiles and unknown chunks
// are skipped unread into memory.
class PngReader {
public:
    // Reads from the device's current position. `what` names it in the
    // meter's log line; a cancelAll() after `generation` stops it.
    PngReader(QIODevice& device, const QString& what = QString(), int generation = DecodeMeter::currentGeneration());
    ~PngReader();
    PngReader(const PngReader&) = delete;
    PngReader& operator=(const PngReader&) = delete;

    // Reads the chunks up to the image data; false when there is no PNG.
    bool readHeader();
    QSize storedSize() const;
    bool interlaced() const;
    // The Exif orientation mark (1 to 8; 1 when none).
    int orientation() const;
    // What read() holds beside the picture it makes.
    qint64 heldBytes(QSize target) const;

    // The picture as stored, `target` pixels; null on failure (error()).
    QImage read(QSize target);
    // Whether the failure was the decode's cost.
    bool tooCostly() const;
    QString error() const;

private:
    struct State;
    std::unique_ptr<State> state_;
};

} // namespace plat
