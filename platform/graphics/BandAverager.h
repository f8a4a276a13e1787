#pragma once

#include <QImage>
#include <QSize>

#include <vector>

namespace plat {

// Rows of a picture of `source` pixels, `channels` bytes a pixel (1, or 4
// in the byte order of the target's), handed in order from the top and
// averaged into `target`: each target pixel the mean of the source area it
// covers, a source pixel on its edge shared by the two it falls in, as
// Qt's smooth scaling means to. A band of source rows is summed down its
// columns as it comes (two rows of sums are held: the band's and the
// next's), then across into a row of the target. The channels are
// averaged alike, whatever they mean.
//
// `eighths` is the picture's true extent in eighths of a source pixel:
// less than the source's pixels when its last column or row is only partly
// picture (a JPEG read at a reduced scale rounds its size up); the target
// covers that much, each source pixel weighing what of it is picture. It
// is at least the target's size, in eighths.
class BandAverager {
public:
    BandAverager(QSize source, QSize eighths, QImage& target, int channels);

    // The memory the averaging holds beside the target.
    static qint64 heldBytes(QSize source, QSize target, int channels);

    // The next row of the source, `source.width() * channels` bytes.
    void add(const uchar* row);

private:
    // Where each source column (or row) goes: the target column it
    // begins in and its share of it, and its share of the next.
    struct Shares {
        std::vector<int> first;
        std::vector<quint16> inside;
        std::vector<quint16> rest;
        // The shares each target column (or row) holds in all.
        std::vector<quint32> total;
    };
    static Shares sharesOf(int pixels, int eighths, int targets, quint32 whole);

    template <typename Down>
    void addDown(const uchar* row, std::vector<Down>& down, std::vector<Down>& next);
    template <typename Down, int Channels>
    void putBand(const Down* down);

    QSize source_;
    QImage& target_;
    int channels_;
    int y_ = 0;
    int band_ = 0;
    // Sums down in 16 bits, or 32.
    bool narrowDown_;
    Shares columns_;
    Shares rows_;
    // Across: each column's shares divided by the target column's total.
    std::vector<float> insideAcross_;
    std::vector<float> restAcross_;
    // The band's sums down and the next's.
    std::vector<quint16> down16_;
    std::vector<quint16> next16_;
    std::vector<quint32> down32_;
    std::vector<quint32> next32_;
    // A band's sums down as floats, and its means times its rows' shares.
    std::vector<float> downFloats_;
    std::vector<float> across_;
};

} // namespace plat
