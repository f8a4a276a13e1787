#pragma once

#include <QString>
#include <QtGlobal>

#include <memory>
#include <vector>

class QIODevice;

namespace plat {

// A PNG's image data (its IDAT chunks, read from just after the first one's
// head) inflated here, where the work of each step is seen, and handed on
// as a zlib stream of stored blocks of the same bytes, which libpng only
// copies. Each deflate block is priced by what the inflater does for it (a
// stored or fixed one a step, one with codes of its own the making of its
// tables) and paid for by the rows it makes, a small fixed allowance
// covering the rest; a chunk that carries data is framing its bytes pay
// for, an empty one is charged against a small fixed allowance. No more is
// inflated than the picture's rows hold.
class PngImageData {
public:
    // The rows of a pass (the whole picture when not interlaced), each of
    // `bytes` as inflated (its filter byte too).
    struct Rows {
        qint64 count;
        qint64 bytes;
    };

    // `firstChunkBytes` is the first chunk's length, `passes` the rows the
    // data holds, pass by pass.
    PngImageData(QIODevice& device, quint32 firstChunkBytes, std::vector<Rows> passes);
    ~PngImageData();
    PngImageData(const PngImageData&) = delete;
    PngImageData& operator=(const PngImageData&) = delete;

    // The length of the stream handed on, for the head of the chunk that
    // libpng reads it in.
    static qint64 streamBytes(qint64 rowBytes);

    // The next `length` bytes of that stream; false when the data is
    // damaged, ends first, or asks for work past what its rows pay for.
    bool read(uchar* to, qint64 length);
    bool tooCostly() const { return costly_; }
    QString error() const { return error_; }

private:
    struct Inflater;

    bool inflateInto(uchar* to, qint64 length);
    bool nextInput();
    bool take(uchar* to, int length);
    bool fail(const QString& why, bool costly = false);
    // The rows whole in the first `made` bytes.
    qint64 rowsIn(qint64 made) const;
    // Reads the kind of the block that starts where the inflater stopped,
    // once its first bits are at hand.
    void readBlockKind();

    QIODevice& device_;
    std::unique_ptr<Inflater> inflater_;
    std::vector<Rows> passes_;
    qint64 rowBytes_ = 0;
    qint64 made_ = 0;
    // The stream handed on: its zlib head, then a block's head and bytes
    // at a time.
    int streamHeadAt_ = 0;
    uchar blockHead_[5] = {};
    int blockHeadAt_ = 5;
    qint64 blockLeft_ = 0;
    // The chunks read: what is left of the current one, its check so far.
    qint64 chunkLeft_ = 0;
    quint32 crc_ = 0;
    qint64 emptyChunks_ = 0;
    qint64 blocks_ = 0;
    qint64 emptyBlocks_ = 0;
    qint64 madeAtBlock_ = 0;
    // The steps the blocks so far cost, and whether the one being inflated
    // has codes of its own; where its kind is not known yet, the bits of
    // the last byte taken that begin it.
    qint64 steps_ = 0;
    bool tableBlock_ = false;
    bool kindPending_ = false;
    uint pendingBits_ = 0;
    uchar lastByte_ = 0;
    int pendingBitCount_ = 0;
    bool costly_ = false;
    QString error_;
};

} // namespace plat
