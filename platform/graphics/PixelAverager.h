#pragma once

#include <QImage>
#include <QSize>

#include <cstdlib>
#include <memory>
#include <vector>

namespace plat {

// Pixels of a picture of `source` size, handed over a row (or a pass's
// share of a row) at a time as B, G, R, A bytes of straight alpha,
// averaged into `target` (a picture of its own size, 32-bit premultiplied
// or opaque). Rows handed in order are averaged a band at a time, so only
// one row of sums is held; rows in any order (the passes of an interlaced
// picture) add into sums for the whole target, or, where that is less, are
// kept whole at the source's size and averaged in bands at the end (a
// picture shown at near its size). A pixel never handed
// counts as transparent. At the source's own size the pixels are written
// straight in.
class PixelAverager {
public:
    PixelAverager(QSize source, QImage& target, bool anyOrder);

    // The memory the averaging holds beside the target.
    static qint64 heldBytes(QSize source, QSize target, bool anyOrder);

    // `count` pixels of row `y`, at columns x0, x0 + step, ...
    void add(int y, int x0, int step, const uchar* bgra, int count);
    // Puts the last band (or the whole) into the target.
    void finish();

private:
    static qint64 wholeSourceBytes(QSize source);
    void addToSums(int y, int x0, int step, const uchar* bgra, int count);
    void flushBand();
    void put(uchar* line, const quint32* sums, int row) const;

    QSize source_;
    QImage& target_;
    bool direct_;
    bool whole_ = false;
    bool inBands_ = true;
    bool opaque_;
    int band_ = -1;
    std::vector<int> columnOf_;
    std::vector<int> rowOf_;
    std::vector<int> columnCount_;
    std::vector<float> columnInverse_;
    std::vector<int> rowCount_;
    // Zeroed by the system as its pages are first touched (calloc): sums
    // for a whole target are not filled before the first rows arrive.
    struct Free {
        void operator()(quint32* sums) const { std::free(sums); }
    };
    std::unique_ptr<quint32[], Free> sums_;
    struct FreeBytes {
        void operator()(uchar* bytes) const { std::free(bytes); }
    };
    std::unique_ptr<uchar[], FreeBytes> sourcePixels_;
    size_t sumCount_ = 0;
};

} // namespace plat
