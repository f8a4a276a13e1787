#pragma once

#include "tests/support/HostilePictures.h"

#include "platform/graphics/DecodeLimits.h"

#include <QByteArray>
#include <QSize>

#include <zlib.h>

#include <algorithm>

// PNGs whose image data holds, beside the blocks that make its rows, as
// many blocks that make nothing as the decoder's step prices let those rows
// pay for, each of one kind: stored, fixed codes, or codes of their own of
// the longest lengths (tables that take the most making). Their rows are of
// one colour, made by a literal or two and matches of distance 1 of the
// longest length, in blocks of fixed codes, as an encoder of a flat picture
// writes them; without the blocks that make nothing, that is all.
namespace testsupport {

enum class IdleBlock { None, Stored, Fixed, LongestCodes };

namespace priceddetail {

// Deflate's bits: values least significant first, Huffman codes most
// significant first.
class DeflateBits : public hostiledetail::LowBitsFirst {
public:
    void code(quint32 code, int length)
    {
        quint32 reversed = 0;
        for (int i = 0; i < length; ++i)
            reversed |= ((code >> i) & 1) << (length - 1 - i);
        put(reversed, length);
    }
};

// A literal or a match length in the fixed codes.
inline void fixedSymbol(DeflateBits& out, int symbol)
{
    if (symbol < 144)
        out.code(quint32(0x30 + symbol), 8);
    else if (symbol < 256)
        out.code(quint32(0x190 + symbol - 144), 9);
    else if (symbol < 280)
        out.code(quint32(symbol - 256), 7);
    else
        out.code(quint32(0xC0 + symbol - 280), 8);
}

// A match of `length` (3 to 258) at distance 1, in the fixed codes.
inline void fixedMatch(DeflateBits& out, int length)
{
    static constexpr int kBase[] = {3,  4,  5,  6,  7,  8,  9,  10, 11,  13,  15,  17,  19,  23, 27,
                                    31, 35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 258};
    int symbol = 28;
    while (kBase[symbol] > length)
        --symbol;
    const int extra = symbol < 8 || symbol == 28 ? 0 : (symbol - 4) / 4;
    fixedSymbol(out, 257 + symbol);
    out.put(quint32(length - kBase[symbol]), extra);
    out.code(0, 5); // distance 1
}

// `count` bytes of `value`: the first a literal, the rest matches of it.
inline void fixedRun(DeflateBits& out, int value, qint64 count)
{
    if (count <= 0)
        return;
    fixedSymbol(out, value);
    qint64 left = count - 1;
    while (left > 0) {
        if (left < 3) {
            fixedSymbol(out, value);
            --left;
            continue;
        }
        // Never leave a remainder of one or two after a match.
        qint64 length = std::min<qint64>(left, 258);
        if (left - length > 0 && left - length < 3)
            length -= 3;
        fixedMatch(out, int(length));
        left -= length;
    }
}

// A block of codes of their own that holds only its end: 263 literal and
// length codes, the 256 bytes 15 bits long, the end 1 bit, and 16
// distance codes of 1 to 15 bits, each length sent in 4 bits. A table of
// 768 entries and one of sub-tables to the longest length, and 279 lengths
// read, for one end code.
inline void longestCodesBlock(DeflateBits& out)
{
    out.put(0, 1);  // not the last
    out.put(2, 2);  // codes of its own
    out.put(6, 5);  // 263 literal and length codes
    out.put(15, 5); // 16 distance codes
    out.put(15, 4); // 19 code length codes, in their order: 16 17 18 0 8 7 9 6 10 5 11 4 12 3 13 2 14 1 15
    static constexpr int kOrder[] = {16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15};
    for (const int symbol : kOrder)
        out.put(symbol < 16 ? 4 : 0, 3); // lengths 0 to 15 in 4 bits each, canonical: code = length
    for (int symbol = 0; symbol < 263; ++symbol)
        out.code(quint32(symbol < 256 ? 15 : symbol - 255), 4);
    for (int distance = 0; distance < 16; ++distance)
        out.code(quint32(std::min(distance + 1, 15)), 4);
    out.code(0, 1); // the end, whose code is the single 0 of length 1
}

inline void idleBlock(DeflateBits& out, IdleBlock kind)
{
    switch (kind) {
    case IdleBlock::Stored:
        out.put(0, 3);
        out.toByte();
        out.put(0, 16);
        out.put(0xFFFF, 16);
        break;
    case IdleBlock::Fixed:
        out.put(0, 1);
        out.put(1, 2);
        fixedSymbol(out, 256);
        break;
    case IdleBlock::LongestCodes:
        longestCodesBlock(out);
        break;
    case IdleBlock::None:
        break;
    }
}

} // namespace priceddetail

// A PNG of `size` pixels of one colour (grey when `colourType` is 0, RGBA
// when 6) of `bitDepth` bits, its image data in chunks of `chunkBytes`,
// with as many blocks of `idle` as the decoder's prices allow between
// those that make its rows.
inline QByteArray pngOfIdleBlocks(QSize size, int colourType, int bitDepth, IdleBlock idle,
                                  qsizetype chunkBytes = 1 << 20)
{
    using plat::DecodeLimits;
    const int channels = colourType == 6 ? 4 : 1;
    const qint64 rowBytes = 1 + qint64(size.width()) * channels * bitDepth / 8;
    const qint64 rows = size.height();
    const qint64 rowsABlock = std::max<qint64>(1, 1024 / rowBytes);
    const int cost = idle == IdleBlock::LongestCodes ? int(DecodeLimits::DeflateStepsPerTableBlock) : 1;
    priceddetail::DeflateBits out;
    out.bytes().reserve(1 << 20);
    // The stream's head is a step.
    qint64 steps = 1;
    qint64 made = 0;
    const auto fill = [&] {
        if (idle == IdleBlock::None)
            return;
        const qint64 paid = DecodeLimits::MostDeflateBlocksWithoutRows * DecodeLimits::DeflateStepsPerTableBlock
                            + made / rowBytes * DecodeLimits::DeflateStepsPerRow
                            + made / DecodeLimits::PngRowBytesPerDeflateStep;
        // The next block making rows is a step too.
        while (steps + cost + 1 <= paid) {
            priceddetail::idleBlock(out, idle);
            steps += cost;
        }
    };
    fill();
    for (qint64 row = 0; row < rows; row += rowsABlock) {
        const qint64 count = std::min(rowsABlock, rows - row);
        const bool last = row + count >= rows;
        out.put(last ? 1 : 0, 1);
        out.put(1, 2);
        for (qint64 i = 0; i < count; ++i) {
            priceddetail::fixedSymbol(out, 0); // no filter
            priceddetail::fixedRun(out, 100, rowBytes - 1);
        }
        priceddetail::fixedSymbol(out, 256);
        ++steps;
        made += count * rowBytes;
        if (!last)
            fill();
    }
    out.toByte();
    QByteArray stream("\x78\x01", 2);
    stream += out.bytes();
    // The check of the rows: a filter byte then one value, row by row.
    uLong adler = 1;
    {
        QByteArray row(qsizetype(rowBytes), char(100));
        row[0] = 0;
        const uLong one = adler32(1, reinterpret_cast<const Bytef*>(row.constData()), uInt(row.size()));
        for (qint64 i = 0; i < rows; ++i)
            adler = adler32_combine(adler, one, z_off_t(rowBytes));
    }
    hostiledetail::putBigEndian(stream, quint32(adler));
    return hostiledetail::pngAround(size, colourType, false, stream, chunkBytes, bitDepth);
}

} // namespace testsupport
