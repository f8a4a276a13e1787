#pragma once

#include "platform/graphics/DecodeMeter.h"

#include <QImage>
#include <QSize>
#include <QString>

#include <memory>

class QIODevice;

namespace plat {

// The first frame of a GIF, its records read by giflib and its codes made
// pixels a row at a time (GifLzwDecoder) onto its screen (transparent where
// the frame leaves it), averaged down to the size asked (PixelAverager),
// or, at its own size, written straight into the picture. Decoding stops
// at the frame's last pixel: codes that run on past it are never read, and
// no later frame is. The work the file asks for is counted as it reads:
// before the frame, the extensions passed over (some megabytes, in a
// bounded number of blocks); in it, each code makes a pixel or more, but
// clear codes, of which those beyond one for two pixels are charged against
// a small fixed allowance (DecodeMeter). Past them the decode stops, as it
// does when its meter says so.
class GifReader {
public:
    // Reads from the device's current position. `what` names it in the
    // meter's log line; a cancelAll() after `generation` stops it.
    GifReader(QIODevice& device, const QString& what = QString(), int generation = DecodeMeter::currentGeneration());
    ~GifReader();
    GifReader(const GifReader&) = delete;
    GifReader& operator=(const GifReader&) = delete;

    // Reads the screen descriptor; false when there is no GIF.
    bool readHeader();
    QSize storedSize() const;
    // What read() holds beside the picture it makes (the frame may be
    // interlaced: that is known only when its rows begin).
    qint64 heldBytes(QSize target) const;

    // The first frame as stored, `target` pixels; null on failure.
    QImage read(QSize target);
    bool tooCostly() const;
    QString error() const;

private:
    struct State;
    std::unique_ptr<State> state_;
};

} // namespace plat
