#pragma once

#include <QByteArray>

#include <vector>

namespace plat::detail {

// A reply's body held in memory as its bytes come. A body whose length was
// announced gets its room once, with its first bytes; any other is kept in pieces that grow in
// size and are joined once at the end, so no byte is copied again at each
// step of its growth.
class BodyBuffer {
public:
    // Room for a body of this many bytes (its announced length, already
    // held within its bound).
    void expect(qint64 bytes);
    void append(const char* data, qsizetype size);
    qint64 size() const { return size_; }
    // The whole body, in one array without spare room; the buffer is empty
    // after.
    QByteArray take();
    void clear();

private:
    static constexpr qsizetype FirstPieceBytes = 64 * 1024;
    static constexpr qsizetype LargestPieceBytes = 4 * 1024 * 1024;
    std::vector<QByteArray> pieces_; // each filled to its room before the next
    qint64 size_ = 0;
    qint64 expected_ = 0; // room to make with the first bytes
};

} // namespace plat::detail
