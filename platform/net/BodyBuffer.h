#pragma once

#include <QByteArray>

#include <vector>

namespace plat::detail {

// A reply's body held in memory as its bytes come, in pieces that grow in
// size and are joined once at the end, so no byte is copied again at each
// step of its growth. An announced length only bounds the pieces' room:
// memory is taken as the bytes come, never for what a head announces.
class BodyBuffer {
public:
    // The body's announced length (already held within its bound): no
    // piece gets room past it.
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
    qint64 expected_ = 0; // the announced length, 0 unknown
};

} // namespace plat::detail
