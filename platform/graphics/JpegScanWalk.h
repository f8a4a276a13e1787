#pragma once

#include <QtGlobal>

#include <vector>

class QIODevice;

namespace plat {

// The blocks of a JPEG's frame, as the library lays them out.
struct JpegFrameBlocks {
    struct Component {
        int id = 0;
        int h = 1; // sampling factors
        int v = 1;
        qint64 widthInBlocks = 0;
        qint64 heightInBlocks = 0;
    };
    std::vector<Component> components;
    int maxH = 1;
    int maxV = 1;
    // MCUs of a scan of several components.
    qint64 mcusWide = 0;
    qint64 mcusHigh = 0;
};

// The bytes of a Huffman-coded JPEG's scans that its blocks' codes take:
// each scan's codes walked as the library decodes them, without keeping
// coefficients (only, for refinements, which of a block's coefficients
// are already nonzero: a bit each). Bytes a scan's codes never reach (after
// its last block, or before a restart marker) are not counted, nor those
// of a code that decodes nothing. Reads `device` from `from` (the file's
// start) and puts its position back; walks scan after scan until `enough`
// bytes are counted or the picture's data ends.
qint64 jpegBytesCarryingBlocks(QIODevice& device, qint64 from, const JpegFrameBlocks& frame, qint64 enough);

} // namespace plat
