#include "platform/net/BodyBuffer.h"

#include <algorithm>
#include <utility>

namespace plat::detail {

void BodyBuffer::expect(qint64 bytes)
{
    if (size_ > 0 || bytes <= 0)
        return;
    pieces_.clear();
    expected_ = bytes;
}

void BodyBuffer::append(const char* data, qsizetype size)
{
    if (size > 0 && pieces_.empty() && expected_ > 0) {
        // The room is made with the first bytes: a reply that waits for its
        // share of memory before them holds none.
        pieces_.emplace_back();
        pieces_.back().reserve(qsizetype(std::exchange(expected_, 0)));
    }
    size_ += size;
    while (size > 0) {
        if (pieces_.empty() || pieces_.back().size() == pieces_.back().capacity()) {
            const qsizetype room = pieces_.empty()
                                       ? FirstPieceBytes
                                       : std::min<qsizetype>(2 * pieces_.back().capacity(), LargestPieceBytes);
            pieces_.emplace_back();
            pieces_.back().reserve(std::max(room, FirstPieceBytes));
        }
        QByteArray& last = pieces_.back();
        const qsizetype n = std::min(size, last.capacity() - last.size());
        last.append(data, n);
        data += n;
        size -= n;
    }
}

QByteArray BodyBuffer::take()
{
    QByteArray whole;
    if (pieces_.size() == 1) {
        whole = std::move(pieces_.front());
        if (whole.capacity() > whole.size() + whole.size() / 8)
            whole.squeeze(); // an announced length that was not kept
    } else if (!pieces_.empty()) {
        whole.reserve(qsizetype(size_));
        for (const QByteArray& piece : pieces_)
            whole.append(piece);
    }
    clear();
    return whole;
}

void BodyBuffer::clear()
{
    pieces_.clear();
    size_ = 0;
    expected_ = 0;
}

} // namespace plat::detail
