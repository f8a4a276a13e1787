#pragma once

#include "platform/graphics/DecodeMeter.h"

#include <QImage>
#include <QSize>
#include <QString>

#include <memory>

class QIODevice;

namespace plat {

// A JPEG decoded by the JPEG library, bounded by the work its data asks
// for, counted where the library reads it. The file is first read through
// once for its layout: where its picture's data ends (the library is given
// no byte past its end-of-image marker), how much of it is coded data (the
// bytes within its scans: segments the library passes over buy nothing),
// and what comes before its first scan, of which a few thousand segments
// and some megabytes are allowed. Of the segments, only the first Exif is
// read (for its orientation); none is kept. A file whose coded data is too
// short to hold each declared block once at one bit a block is refused
// before a pixel is made: that is how a few hundred bytes declare
// gigabytes. The scans' work is the blocks each passes over, weighed by
// what a block of its kind costs the library. The whole plan of the scans
// (their headers, and the bytes within each, as the layout found them) is
// judged before the first is decoded: past MostScans scans, or work past
// MostScanBlocks or past what the bytes of the scans so far could pay
// for, at any scan, it is refused (its bounds are in DecodeLimits). Then, as the scans are decoded, the work
// so far is paid for only by the bytes their decoder took: bytes the
// library passes over after a scan's last block (up to its next marker)
// buy nothing, and no more than a small allowance of them is passed over.
// The library's memory manager refuses to hold more than MostJpegBytes,
// less for a file of little coded data; the coefficients of a picture of
// several scans are paid for, before any is held, by the bytes its scans'
// codes take (JpegScanWalk). Arithmetic-coded data is refused: its
// decoder takes a decision for every coefficient it passes, which next to
// no bits pay for. Its progress hook checks the decode's meter (DecodeMeter:
// cancellation, and a watchdog that only a decode far past any honest one
// meets).
// Damage within those bounds is the library's to mend, as its own program
// does: data cut short and ended shows grey past the cut, an interval cut
// short before its restart marker grey to that marker, stray bytes are
// passed over. Only a scan whose data stops at the next scan's marker
// fails (the library would go on over zeros, scan after scan). The picture
// is read scaled by the library (1/8, 1/4, 1/2 or whole: its fast sizes)
// and averaged down a band of rows at a time to the size asked, so the
// whole picture is never made.
class JpegReader {
public:
    enum class Failure { None, NoPicture, TooLarge };

    // Reads from the device's current position to its end. `what` names
    // it in the meter's log line; a cancelAll() after `generation` stops it.
    explicit JpegReader(QIODevice& device, const QString& what = QString(),
                        int generation = DecodeMeter::currentGeneration());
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
    static bool create(State& s);
    static bool readHeaderGuarded(State& s);
    static bool readRowsGuarded(State& s);
    static bool checkScanPlan(State& s);

    std::unique_ptr<State> state_;
};

} // namespace plat
