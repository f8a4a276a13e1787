#pragma once

#include <QImage>
#include <QSize>

#include <vector>

namespace plat {

// Rows of a picture of `source` size, `channels` bytes a pixel (1, or 4 in
// the byte order of the target's), handed in order from the top and
// averaged into `target`: each target pixel the mean of the source pixels
// that fall in it. A band of source rows is summed down its columns as it
// comes (one row of sums is held), then across into a row of the target.
// The channels are averaged alike, whatever they mean.
class BandAverager {
public:
    BandAverager(QSize source, QImage& target, int channels);

    // The memory the averaging holds beside the target.
    static qint64 heldBytes(QSize source, QSize target, int channels);

    // The next row of the source, `source.width() * channels` bytes.
    void add(const uchar* row);

private:
    template <typename Sum>
    void sumDown(const uchar* row);
    template <int Channels>
    void putNarrowBand();
    template <int Channels>
    void putWideBand();

    QSize source_;
    QImage& target_;
    int channels_;
    int y_ = 0;
    int band_ = 0;
    bool narrowSums_;
    // The first source column of each target column, and one past the last.
    std::vector<int> columnStart_;
    std::vector<int> rowStart_;
    std::vector<quint16> narrow_;
    // A band's narrow sums summed across, and what each channel's is
    // divided by for its columns.
    std::vector<quint16> across_;
    std::vector<float> columnInverse_;
    std::vector<quint32> wide_;
};

} // namespace plat
