#include "platform/graphics/PngImageData.h"

#include "platform/graphics/DecodeLimits.h"

#include <QIODevice>

#include <algorithm>
#include <cstring>
#include <vector>

#include <zlib.h>

namespace plat {

namespace {

// A zlib head of a 32 kB window; its check comes out right.
constexpr uchar kStreamHead[2] = {0x78, 0x01};
constexpr qint64 kMostStoredBlock = 65535;
constexpr qint64 kReadBytes = 64 * 1024;

quint32 bigEndian(const uchar* bytes)
{
    return (quint32(bytes[0]) << 24) | (quint32(bytes[1]) << 16) | (quint32(bytes[2]) << 8) | bytes[3];
}

} // namespace

struct PngImageData::Inflater {
    z_stream z{};
    bool ready = false;
    // The file read ahead: nothing else reads the device after the image
    // data begins.
    std::vector<uchar> ahead;
    qsizetype at = 0;
    qsizetype end = 0;

    // The stream's check is of all its bytes, which are not all read.
    Inflater() { ready = inflateInit2(&z, 15) == Z_OK && inflateValidate(&z, 0) == Z_OK; }
    // More of the file, once what was read ahead is used up.
    bool refill(QIODevice& device)
    {
        ahead.resize(size_t(kReadBytes));
        const qint64 got = device.read(reinterpret_cast<char*>(ahead.data()), kReadBytes);
        if (got <= 0)
            return false;
        at = 0;
        end = qsizetype(got);
        return true;
    }
    ~Inflater()
    {
        if (ready)
            inflateEnd(&z);
    }
};

PngImageData::PngImageData(QIODevice& device, quint32 firstChunkBytes, std::vector<Rows> passes)
    : device_(device)
    , inflater_(std::make_unique<Inflater>())
    , passes_(std::move(passes))
    , chunkLeft_(firstChunkBytes)
    , crc_(quint32(crc32(0, reinterpret_cast<const Bytef*>("IDAT"), 4)))
{
    for (const Rows& pass : passes_)
        rowBytes_ += pass.count * pass.bytes;
    if (firstChunkBytes == 0)
        ++emptyChunks_;
}

qint64 PngImageData::rowsIn(qint64 made) const
{
    qint64 rows = 0;
    for (const Rows& pass : passes_) {
        if (pass.bytes <= 0)
            continue;
        if (made < pass.count * pass.bytes)
            return rows + made / pass.bytes;
        rows += pass.count;
        made -= pass.count * pass.bytes;
    }
    return rows;
}

// A block's head: whether it is the last, then its kind in two bits (0
// stored, 1 fixed codes, 2 codes of its own), least significant first.
void PngImageData::readBlockKind()
{
    const z_stream& z = inflater_->z;
    uint bits = pendingBits_;
    int count = pendingBitCount_;
    if (count < 3) {
        if (z.avail_in == 0)
            return;
        bits |= uint(z.next_in[0]) << count;
    }
    tableBlock_ = ((bits >> 1) & 3) == 2;
    kindPending_ = false;
}

PngImageData::~PngImageData() = default;

qint64 PngImageData::streamBytes(qint64 rowBytes)
{
    return qint64(sizeof kStreamHead) + rowBytes + 5 * ((rowBytes + kMostStoredBlock - 1) / kMostStoredBlock);
}

bool PngImageData::fail(const QString& why, bool costly)
{
    if (error_.isEmpty()) {
        error_ = why;
        costly_ = costly;
    }
    return false;
}

bool PngImageData::read(uchar* to, qint64 length)
{
    if (!error_.isEmpty())
        return false;
    if (!inflater_->ready)
        return fail(QStringLiteral("no inflater"));
    while (length > 0) {
        if (streamHeadAt_ < int(sizeof kStreamHead)) {
            *to++ = kStreamHead[streamHeadAt_++];
            --length;
            continue;
        }
        if (blockHeadAt_ < int(sizeof blockHead_)) {
            *to++ = blockHead_[blockHeadAt_++];
            --length;
            continue;
        }
        if (blockLeft_ == 0) {
            if (made_ >= rowBytes_)
                return fail(QStringLiteral("its rows were asked for past their end"));
            // A stored block, not the last: its head, its length and that
            // length's complement.
            const auto bytes = quint32(std::min(kMostStoredBlock, rowBytes_ - made_));
            const quint32 complement = ~bytes;
            const uchar head[5] = {0, uchar(bytes), uchar(bytes >> 8), uchar(complement), uchar(complement >> 8)};
            std::memcpy(blockHead_, head, sizeof head);
            blockHeadAt_ = 0;
            blockLeft_ = bytes;
            continue;
        }
        const qint64 bytes = std::min(length, blockLeft_);
        if (!inflateInto(to, bytes))
            return false;
        to += bytes;
        length -= bytes;
        blockLeft_ -= bytes;
        made_ += bytes;
    }
    return true;
}

bool PngImageData::inflateInto(uchar* to, qint64 length)
{
    z_stream& z = inflater_->z;
    z.next_out = to;
    z.avail_out = uInt(length);
    while (z.avail_out > 0) {
        if (z.avail_in == 0 && !nextInput())
            return false;
        if (kindPending_)
            readBlockKind();
        const uInt in = z.avail_in;
        const uInt out = z.avail_out;
        const int result = inflate(&z, Z_BLOCK);
        if (result == Z_STREAM_END)
            return fail(QStringLiteral("its image data ends before its rows do"));
        if (result != Z_OK && result != Z_BUF_ERROR)
            return fail(QStringLiteral("its image data is damaged: %1").arg(QLatin1String(z.msg ? z.msg : "")));
        if (z.avail_in != in)
            lastByte_ = z.next_in[-1];
        const bool moved = z.avail_in != in || z.avail_out != out;
        if (!moved && z.avail_in > 0)
            return fail(QStringLiteral("its image data is damaged"));
        // A block ended (or the stream's head): its steps are paid for by
        // the rows made, or from the allowance. A row flushed on its own is
        // a block and an empty one.
        if (moved && (z.data_type & 128) != 0) {
            const qint64 made = qint64(z.total_out);
            if (made == madeAtBlock_)
                ++emptyBlocks_;
            madeAtBlock_ = made;
            ++blocks_;
            steps_ += tableBlock_ ? DecodeLimits::DeflateStepsPerTableBlock : 1;
            const qint64 paid = DecodeLimits::MostDeflateBlocksWithoutRows * DecodeLimits::DeflateStepsPerTableBlock
                                + rowsIn(made) * DecodeLimits::DeflateStepsPerRow
                                + made / DecodeLimits::PngRowBytesPerDeflateStep;
            if (steps_ > paid)
                return fail(QStringLiteral("%1 deflate blocks (%2 of them empty) for %3 bytes of rows")
                                .arg(blocks_)
                                .arg(emptyBlocks_)
                                .arg(made),
                            true);
            // The next block's head begins in the bits of the last byte
            // taken that the inflater holds.
            pendingBitCount_ = z.data_type & 7;
            pendingBits_ = uint(lastByte_) >> (8 - pendingBitCount_);
            tableBlock_ = false;
            kindPending_ = true;
            readBlockKind();
        }
    }
    return true;
}

bool PngImageData::take(uchar* to, int length)
{
    Inflater& in = *inflater_;
    while (length > 0) {
        if (in.at == in.end && !in.refill(device_))
            return false;
        const int bytes = int(std::min<qsizetype>(length, in.end - in.at));
        std::memcpy(to, in.ahead.data() + in.at, size_t(bytes));
        to += bytes;
        in.at += bytes;
        length -= bytes;
    }
    return true;
}

// The next piece of image data for the inflater, straight from what was
// read ahead; at a chunk's end its check, and the next chunk's head.
bool PngImageData::nextInput()
{
    Inflater& in = *inflater_;
    while (chunkLeft_ == 0) {
        uchar check[4];
        if (!take(check, 4))
            return fail(QStringLiteral("the data ends before the picture does"));
        if (bigEndian(check) != crc_)
            return fail(QStringLiteral("a chunk of its image data is damaged"));
        uchar head[8];
        if (!take(head, 8))
            return fail(QStringLiteral("the data ends before the picture does"));
        if (std::memcmp(head + 4, "IDAT", 4) != 0)
            return fail(QStringLiteral("its image data ends before its rows do"));
        chunkLeft_ = bigEndian(head);
        if (chunkLeft_ > 0x7FFFFFFF)
            return fail(QStringLiteral("a chunk of its image data is damaged"));
        crc_ = quint32(crc32(0, head + 4, 4));
        // A chunk's bytes pay for its reading (one inflater call on them);
        // an empty one is read for nothing, charged to the allowance.
        const qint64 made = qint64(in.z.total_out);
        if (chunkLeft_ == 0
            && ++emptyChunks_ > DecodeLimits::MostPngChunksWithoutRows + made / DecodeLimits::PngRowBytesPerChunk)
            return fail(
                QStringLiteral("%1 empty chunks of image data for %2 bytes of rows").arg(emptyChunks_).arg(made), true);
    }
    // The inflater holds no input now: what was read ahead may be
    // replaced.
    if (in.at == in.end && !in.refill(device_))
        return fail(QStringLiteral("the data ends before the picture does"));
    const auto bytes = qsizetype(std::min<qint64>(chunkLeft_, in.end - in.at));
    in.z.next_in = in.ahead.data() + in.at;
    in.z.avail_in = uInt(bytes);
    crc_ = quint32(crc32(crc_, in.z.next_in, uInt(bytes)));
    in.at += bytes;
    chunkLeft_ -= bytes;
    return true;
}

} // namespace plat
