#pragma once

#include <QString>
#include <QtGlobal>

#include <memory>

class QIODevice;

namespace plat {

// A PNG's image data (its IDAT chunks, read from just after the first one's
// head) inflated here, where the work of each step is seen, and handed on
// as a zlib stream of stored blocks of the same bytes, which libpng only
// copies. Each deflate block and chunk either makes row bytes or is charged
// against a small fixed allowance (DecodeMeter): a block that makes
// nothing, a chunk beyond one for so many row bytes. No more is inflated
// than the picture's rows hold.
class PngImageData {
public:
    // `firstChunkBytes` is the first chunk's length, `rowBytes` what the
    // picture's rows hold as inflated (filter bytes too).
    PngImageData(QIODevice& device, quint32 firstChunkBytes, qint64 rowBytes);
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

    QIODevice& device_;
    std::unique_ptr<Inflater> inflater_;
    qint64 rowBytes_;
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
    qint64 chunks_ = 1;
    qint64 blocks_ = 0;
    qint64 emptyBlocks_ = 0;
    qint64 madeAtBlock_ = 0;
    bool costly_ = false;
    QString error_;
};

} // namespace plat
