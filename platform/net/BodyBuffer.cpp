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
    while (size > 0) {
        if (pieces_.empty() || pieces_.back().size() == pieces_.back().capacity()) {
            qsizetype room = pieces_.empty() ? FirstPieceBytes
                                             : std::min<qsizetype>(2 * pieces_.back().capacity(), LargestPieceBytes);
            // A body of a known length gets no more room than its rest:
            // what it holds is what came, never what it announced.
            if (expected_ > size_)
                room = std::min<qsizetype>(room, qsizetype(expected_ - size_));
            pieces_.emplace_back();
            pieces_.back().reserve(std::max<qsizetype>(room, size));
        }
        QByteArray& last = pieces_.back();
        const qsizetype n = std::min(size, last.capacity() - last.size());
        last.append(data, n);
        size_ += n;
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
