#pragma once

#include "platform/graphics/DecodeMeter.h"

#include <QImage>
#include <QSize>
#include <QString>

#include <memory>

class QIODevice;

namespace plat {

// The first frame of a GIF, decoded by giflib a row at a time onto its
// screen (transparent where the frame leaves it) and averaged down to the
// size asked (PixelAverager). Decoding stops at the frame's last row: codes
// that run on past it are never decoded, and no later frame is read. The
// decode is metered as it reads (DecodeMeter) and stops past its allowance.
class GifReader {
public:
    // Reads from the device's current position.
    GifReader(QIODevice& device, const DecodeMeter::Rates& rates);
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
