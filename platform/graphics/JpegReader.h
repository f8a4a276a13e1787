#pragma once

#include "platform/graphics/DecodeMeter.h"

#include <QImage>
#include <QSize>
#include <QString>

#include <memory>

class QIODevice;

namespace plat {

// A JPEG decoded by the JPEG library, bounded where the library reads the
// bytes: the library is given the picture's data up to its end-of-image
// marker and no further; every call of its progress hook checks the
// decode's cost so far (DecodeMeter); its memory manager refuses to hold
// more than `mostMemory` (less for a file of little data); the progress
// hook stops the decode past `mostScans` scans or past `mostScanBlocks`
// blocks decoded over all scans (each scan passes over the blocks of its
// components). A file whose coded data, read from the first scan to its
// end marker, is too short to hold each declared block once at one bit a
// block is refused before a pixel is made: that is how a few hundred bytes
// declare gigabytes. Damage within those bounds is the library's to mend,
// as its own program does: data cut short and ended shows grey past the
// cut, stray bytes are passed over; what that costs is metered like the
// rest. Only a scan whose data stops at the next scan's marker fails (the
// library would go on over zeros, scan after scan). The picture is read scaled by the library (1/8, 1/4, 1/2 or
// whole: its fast sizes) and averaged down a band of rows at a time to the
// size asked, so the whole picture is never made.
class JpegReader {
public:
    struct Limits {
        qint64 mostMemory = 0;
        int mostScans = 0;
        qint64 mostScanBlocks = 0;
        // Within mostMemory, the library holds at most this much and this
        // much more for each byte of the picture's data.
        qint64 memoryWithoutData = 0;
        qint64 memoryPerDataByte = 0;
        DecodeMeter::Rates rates;
    };
    enum class Failure { None, NoPicture, TooLarge };

    // Reads from the device's current position to its end.
    JpegReader(QIODevice& device, const Limits& limits);
    ~JpegReader();
    JpegReader(const JpegReader&) = delete;
    JpegReader& operator=(const JpegReader&) = delete;

    // Reads the markers up to the first scan; false when there is no JPEG
    // frame, or its data cannot hold the blocks it declares (failure()).
    bool readHeader();
    QSize storedSize() const;
    // The Exif orientation mark (1 to 8; 1 when none).
    int orientation() const;
    // The memory the library keeps for a picture decoded in more than one
    // scan: its coefficients at their stored size (0 for one scan).
    qint64 coefficientBytes() const;
    // The smallest scale the library decodes at (M/8) whose picture still
    // covers `target`.
    QSize libraryScaledSize(QSize target) const;
    // What a read of `target` pixels holds beside the picture and the
    // coefficients: the library's rows in hand and the averaging's sums.
    qint64 workingBytes(QSize target) const;

    // The picture as stored (not turned upright), `target` pixels; null on
    // failure.
    QImage read(QSize target);

    Failure failure() const;
    QString error() const;

private:
    struct State;
    // Each calls the library where its errors return (setjmp): only
    // plain values live in their frames.
    static bool create(State& s, qint64 mostMemory);
    static bool readHeaderGuarded(State& s);
    static bool readRowsGuarded(State& s);

    std::unique_ptr<State> state_;
};

} // namespace plat
