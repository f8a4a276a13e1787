#pragma once

#include <QBuffer>
#include <QByteArray>
#include <QColor>
#include <QImage>
#include <QList>
#include <QSize>

#include <zlib.h>

#include <algorithm>
#include <vector>

// Pictures within every bound a file declares whose data makes a decoder
// work on: compressed data that runs on past the picture (a PNG's image
// data, a GIF frame's codes), arithmetic coding over zeros, scan after scan
// of runs of empty blocks; and an interlaced PNG, which a reader of the
// whole picture holds at full size. Each is made here, a few megabytes at
// most, from a few kilobytes of pattern.
namespace testsupport {

namespace hostiledetail {

inline void putBigEndian(QByteArray& bytes, quint32 value)
{
    for (int shift = 24; shift >= 0; shift -= 8)
        bytes += char(value >> shift);
}

inline void putPngChunk(QByteArray& png, const char* type, const QByteArray& data)
{
    putBigEndian(png, quint32(data.size()));
    const QByteArray typed = QByteArray(type, 4) + data;
    png += typed;
    putBigEndian(png, quint32(crc32(0, reinterpret_cast<const Bytef*>(typed.constData()), uInt(typed.size()))));
}

// A PNG of `size` pixels of `bitDepth` bits a channel (colour type 6:
// RGBA, 2: RGB, 0: grey) around its zlib stream, in image-data chunks of at
// most `chunkBytes`.
inline QByteArray pngAround(QSize size, int colourType, bool interlaced, const QByteArray& stream,
                            qsizetype chunkBytes = 1 << 20, int bitDepth = 8)
{
    QByteArray png("\x89PNG\r\n\x1A\n", 8);
    QByteArray header;
    putBigEndian(header, quint32(size.width()));
    putBigEndian(header, quint32(size.height()));
    header += char(bitDepth);
    header += char(colourType);
    header += QByteArray("\x00\x00", 2);
    header += char(interlaced ? 1 : 0);
    putPngChunk(png, "IHDR", header);
    for (qsizetype at = 0; at < stream.size(); at += chunkBytes)
        putPngChunk(png, "IDAT", stream.mid(at, chunkBytes));
    putPngChunk(png, "IEND", {});
    return png;
}

// A zlib stream of `zeros` zero bytes (a multiple of 1 MB), made from two
// deflated megabytes: the second, which refers back only to zeros, comes
// again as often as needed.
inline QByteArray zerosDeflated(qint64 zeros)
{
    const std::vector<Bytef> megabyte(1 << 20, 0);
    z_stream z{};
    deflateInit2(&z, 9, Z_DEFLATED, 15, 9, Z_DEFAULT_STRATEGY);
    const auto piece = [&](int flush) {
        QByteArray out;
        z.next_in = const_cast<Bytef*>(megabyte.data());
        z.avail_in = flush == Z_FINISH ? 0 : uInt(megabyte.size());
        std::vector<Bytef> buffer(1 << 16);
        do {
            z.next_out = buffer.data();
            z.avail_out = uInt(buffer.size());
            deflate(&z, flush);
            out.append(reinterpret_cast<const char*>(buffer.data()), qsizetype(buffer.size() - z.avail_out));
        } while (z.avail_out == 0);
        return out;
    };
    QByteArray stream = piece(Z_SYNC_FLUSH);
    const QByteArray again = piece(Z_SYNC_FLUSH);
    const qint64 megabytes = std::max<qint64>(2, zeros >> 20);
    for (qint64 i = 1; i < megabytes; ++i)
        stream += again;
    deflateEnd(&z);
    // A last empty block, and the check of all the zeros.
    stream += QByteArray("\x03\x00", 2);
    uLong adler = adler32(1, megabyte.data(), uInt(megabyte.size()));
    const uLong one = adler;
    for (qint64 i = 1; i < megabytes; ++i)
        adler = adler32_combine(adler, one, z_off_t(megabyte.size()));
    putBigEndian(stream, quint32(adler));
    return stream;
}

// Bits packed from the least significant, as a GIF's codes and a deflate
// stream's are.
class LowBitsFirst {
public:
    void put(quint32 value, int count)
    {
        bits_ |= quint64(value) << count_;
        count_ += count;
        while (count_ >= 8) {
            bytes_ += char(bits_ & 0xFF);
            bits_ >>= 8;
            count_ -= 8;
        }
    }
    // Pads to a byte, so whole bytes may follow.
    void toByte()
    {
        if (count_ > 0)
            put(0, 8 - count_);
    }
    QByteArray& bytes() { return bytes_; }
    // What is left, padded to a byte.
    QByteArray take()
    {
        if (count_ > 0)
            bytes_ += char(bits_ & 0xFF);
        bits_ = 0;
        count_ = 0;
        return std::move(bytes_);
    }

private:
    QByteArray bytes_;
    quint64 bits_ = 0;
    int count_ = 0;
};

// `data` as a GIF frame's data blocks of 255 bytes, and their end.
inline QByteArray gifBlocks(const QByteArray& data)
{
    QByteArray blocks;
    blocks.reserve(data.size() + data.size() / 255 + 2);
    for (qsizetype at = 0; at < data.size(); at += 255) {
        const QByteArray block = data.mid(at, 255);
        blocks += char(block.size());
        blocks += block;
    }
    blocks += char(0);
    return blocks;
}

// The samples of `image` as a PNG's rows (filter 0) of colour type 0, 2
// or 6 and 8 or 16 bits a channel.
inline QByteArray pngRows(const QImage& picture, int colourType, int bitDepth)
{
    const QImage image = picture.convertToFormat(QImage::Format_ARGB32);
    QByteArray raw;
    const auto sample = [&](int value) {
        raw += char(value);
        if (bitDepth == 16)
            raw += char(value);
    };
    for (int y = 0; y < image.height(); ++y) {
        raw += char(0);
        for (int x = 0; x < image.width(); ++x) {
            const QRgb p = image.pixel(x, y);
            if (colourType == 0) {
                sample(qGray(p));
                continue;
            }
            sample(qRed(p));
            sample(qGreen(p));
            sample(qBlue(p));
            if (colourType == 6)
                sample(qAlpha(p));
        }
    }
    return raw;
}

// LZW codes, each of its width, as a GIF frame's data blocks.
struct GifCode {
    int code;
    int width;
};

inline QByteArray gifCodes(const std::vector<GifCode>& codes)
{
    QByteArray packed;
    quint32 bits = 0;
    int count = 0;
    for (const GifCode& code : codes) {
        bits |= quint32(code.code) << count;
        count += code.width;
        while (count >= 8) {
            packed += char(bits & 0xFF);
            bits >>= 8;
            count -= 8;
        }
    }
    if (count > 0)
        packed += char(bits & 0xFF);
    QByteArray blocks;
    for (qsizetype at = 0; at < packed.size(); at += 255) {
        const QByteArray block = packed.mid(at, 255);
        blocks += char(block.size());
        blocks += block;
    }
    blocks += char(0);
    return blocks;
}

// JPEG bits, most significant first, with a zero stuffed after each 0xFF.
class JpegBits {
public:
    void put(quint32 value, int count)
    {
        for (int i = count - 1; i >= 0; --i) {
            byte_ = (byte_ << 1) | ((value >> i) & 1);
            if (++filled_ == 8)
                flush();
        }
    }
    QByteArray take()
    {
        if (filled_ > 0) {
            byte_ = (byte_ << (8 - filled_)) | ((1 << (8 - filled_)) - 1);
            filled_ = 8;
            flush();
        }
        return std::move(bytes_);
    }

private:
    void flush()
    {
        bytes_ += char(byte_);
        if (byte_ == 0xFF)
            bytes_ += char(0);
        byte_ = 0;
        filled_ = 0;
    }
    QByteArray bytes_;
    quint32 byte_ = 0;
    int filled_ = 0;
};

inline QByteArray jpegSegment(uchar marker, const QByteArray& body)
{
    QByteArray segment;
    segment += char(0xFF);
    segment += char(marker);
    segment += char((body.size() + 2) >> 8);
    segment += char(body.size() + 2);
    return segment + body;
}

inline QByteArray greyFrame(uchar marker, QSize size)
{
    QByteArray frame(1, char(8));
    frame += char(size.height() >> 8);
    frame += char(size.height());
    frame += char(size.width() >> 8);
    frame += char(size.width());
    frame += QByteArray("\x01\x01\x11\x00", 4);
    return jpegSegment(marker, frame);
}

inline QByteArray flatQuantisation()
{
    return jpegSegment(0xDB, QByteArray(1, char(0)) + QByteArray(64, char(1)));
}

} // namespace hostiledetail

// 4800x4800 RGBA (transparent black) whose image data runs on for
// `zerosAfter` more zero bytes in the same zlib stream.
inline QByteArray pngRunningOn(QSize size, qint64 zerosAfter)
{
    const qint64 image = qint64(size.height()) * (1 + qint64(size.width()) * 4);
    return hostiledetail::pngAround(size, 6, false, hostiledetail::zerosDeflated(image + zerosAfter));
}

// `image` as an interlaced (Adam7) 8-bit RGBA PNG.
inline QByteArray interlacedPng(const QImage& picture)
{
    const QImage image = picture.convertToFormat(QImage::Format_RGBA8888);
    static constexpr int kStartX[] = {0, 4, 0, 2, 0, 1, 0};
    static constexpr int kStartY[] = {0, 0, 4, 0, 2, 0, 1};
    static constexpr int kStepX[] = {8, 8, 4, 4, 2, 2, 1};
    static constexpr int kStepY[] = {8, 8, 8, 4, 4, 2, 2};
    QByteArray raw;
    for (int pass = 0; pass < 7; ++pass) {
        if (kStartX[pass] >= image.width() || kStartY[pass] >= image.height())
            continue;
        for (int y = kStartY[pass]; y < image.height(); y += kStepY[pass]) {
            raw += char(0);
            const uchar* line = image.constScanLine(y);
            for (int x = kStartX[pass]; x < image.width(); x += kStepX[pass])
                raw.append(reinterpret_cast<const char*>(line + x * 4), 4);
        }
    }
    QByteArray stream(qsizetype(compressBound(uLong(raw.size()))), Qt::Uninitialized);
    uLongf length = uLongf(stream.size());
    compress2(reinterpret_cast<Bytef*>(stream.data()), &length, reinterpret_cast<const Bytef*>(raw.constData()),
              uLong(raw.size()), 6);
    stream.resize(qsizetype(length));
    return hostiledetail::pngAround(image.size(), 6, true, stream);
}

// What a GIF frame's codes do past its last pixel.
enum class GifRunOn {
    Pixels,      // a pixel a code
    Clears,      // clear codes, which make no pixel
    LongStrings, // codes for ever longer strings, then the longest (3,839 pixels) again and again
};

// A GIF of one `size` frame (two colours) whose codes run on for `codesAfter`
// more codes past the frame's last pixel.
inline QByteArray gifRunningOn(QSize size, qint64 codesAfter, GifRunOn runOn)
{
    using hostiledetail::GifCode;
    QByteArray gif("GIF89a", 6);
    gif += char(size.width());
    gif += char(size.width() >> 8);
    gif += char(size.height());
    gif += char(size.height() >> 8);
    gif += QByteArray("\xF0\x00\x00", 3); // a global table of two colours
    gif += QByteArray("\x20\x60\xA0\xFF\xFF\xFF", 6);
    gif += char(0x2C);
    gif += QByteArray(4, char(0));
    gif += char(size.width());
    gif += char(size.width() >> 8);
    gif += char(size.height());
    gif += char(size.height() >> 8);
    gif += char(0);
    gif += char(8); // codes of 9 bits after each clear
    std::vector<GifCode> codes;
    const qint64 pixels = qint64(size.width()) * size.height();
    codes.reserve(size_t(pixels + pixels / 250 + codesAfter + codesAfter / 250 + 4));
    // Each pixel a code of its own, a clear before the table would widen.
    codes.push_back({256, 9});
    for (qint64 i = 0; i < pixels; ++i) {
        if (i % 250 == 249)
            codes.push_back({256, 9});
        codes.push_back({int(((i % size.width()) / 10) % 2), 9});
    }
    switch (runOn) {
    case GifRunOn::Pixels:
        for (qint64 i = 0; i < codesAfter; ++i) {
            if (i % 250 == 0)
                codes.push_back({256, 9});
            codes.push_back({int(i % 2), 9});
        }
        break;
    case GifRunOn::Clears:
        for (qint64 i = 0; i < codesAfter; ++i)
            codes.push_back({256, 9});
        break;
    case GifRunOn::LongStrings: {
        // After a clear and one pixel, each code names the entry about to
        // be made (the string before it and its first pixel again), so the
        // strings grow by a pixel a code until the table is full.
        codes.push_back({256, 9});
        codes.push_back({0, 9});
        int next = 258;
        int width = 9;
        for (qint64 i = 0; i < codesAfter; ++i) {
            codes.push_back({std::min(next, 4095), width});
            if (next < 4096) {
                ++next;
                if (next == (1 << width) && width < 12)
                    ++width;
            }
        }
        break;
    }
    }
    codes.push_back({257, codes.back().width});
    gif += hostiledetail::gifCodes(codes);
    gif += char(0x3B);
    return gif;
}

// Comment segments of `bytes` in all (full ones of 65,533 bytes, then the
// rest), which the JPEG library passes over.
inline QByteArray jpegComments(qint64 bytes)
{
    QByteArray comments;
    for (qint64 left = bytes; left > 0; left -= 65533)
        comments += hostiledetail::jpegSegment(0xFE, QByteArray(qsizetype(std::min<qint64>(left, 65533)), 'c'));
    return comments;
}

// A grey arithmetic-coded JPEG of `size` whose scan is `dataBytes` zero
// bytes, ended by its end marker; `zerosAfterEnd` more zero bytes follow.
// With `commentsBefore`, that many bytes of comments come before its frame.
inline QByteArray arithmeticOverZeros(QSize size, qint64 dataBytes, qint64 zerosAfterEnd, qint64 commentsBefore = 0)
{
    using namespace hostiledetail;
    QByteArray jpeg("\xFF\xD8", 2);
    jpeg += jpegComments(commentsBefore);
    jpeg += flatQuantisation();
    jpeg += greyFrame(0xC9, size);
    jpeg += jpegSegment(0xDA, QByteArray("\x01\x01\x00\x00\x3F\x00", 6));
    jpeg += QByteArray(qsizetype(dataBytes), char(0));
    jpeg += QByteArray("\xFF\xD9", 2);
    jpeg += QByteArray(qsizetype(zerosAfterEnd), char(0));
    return jpeg;
}

// A grey progressive JPEG of `size`: a first scan of one bit a block (every
// DC difference 0), a first scan of the rest (from bit 13) and `refinements`
// refinement scans of the whole band (bits 12 to 0), each nothing but runs
// of 32,767 empty blocks. With `commentsBetween`, that many bytes of
// comments come between its first and second scans.
inline QByteArray refinementScans(QSize size, int refinements, qint64 commentsBetween = 0)
{
    using namespace hostiledetail;
    QByteArray jpeg("\xFF\xD8", 2);
    jpeg += flatQuantisation();
    jpeg += greyFrame(0xC2, size);
    // One code of one bit in each table: DC difference 0; a run of
    // 2^14 + 14 bits of empty blocks.
    jpeg += jpegSegment(0xC4, QByteArray("\x00\x01", 2) + QByteArray(15, char(0)) + QByteArray(1, char(0)));
    jpeg += jpegSegment(0xC4, QByteArray("\x10\x01", 2) + QByteArray(15, char(0)) + QByteArray(1, char(0xE0)));
    const qint64 blocks = qint64((size.width() + 7) / 8) * ((size.height() + 7) / 8);
    {
        jpeg += jpegSegment(0xDA, QByteArray("\x01\x01\x00\x00\x00\x00", 6));
        jpeg += QByteArray(qsizetype((blocks + 7) / 8), char(0));
    }
    jpeg += jpegComments(commentsBetween);
    const auto runs = [blocks] {
        JpegBits bits;
        for (qint64 left = blocks; left > 0; left -= 32767)
            bits.put(0x3FFF, 15); // the code 0, then 14 bits of ones
        return bits.take();
    };
    const QByteArray empty = runs();
    for (int scan = 0; scan <= refinements; ++scan) {
        const int high = scan == 0 ? 0 : 14 - scan;
        const int low = 13 - scan;
        QByteArray head("\x01\x01\x00\x01\x3F", 5);
        head += char((high << 4) | std::max(0, low));
        jpeg += jpegSegment(0xDA, head);
        jpeg += empty;
    }
    jpeg += QByteArray("\xFF\xD9", 2);
    return jpeg;
}

// `jpeg` with `count` APP1 segments of `bytes` each (not Exif) just after
// its start: the JPEG library kept each in a list it walked to its end
// for every one added.
inline QByteArray app1Flood(const QByteArray& jpeg, int count, int bytes)
{
    const QByteArray segment = hostiledetail::jpegSegment(0xE1, QByteArray(bytes, 'x'));
    QByteArray flooded = jpeg.left(2);
    flooded.reserve(jpeg.size() + qsizetype(count) * segment.size());
    for (int i = 0; i < count; ++i)
        flooded += segment;
    return flooded + jpeg.mid(2);
}

// A 640x480 photo's worth of grey shades as a baseline JPEG (made by Qt),
// for what floods put before it.
inline QByteArray plainPhotoJpeg()
{
    QImage image(640, 480, QImage::Format_RGB32);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            image.setPixel(x, y, qRgb(x * 255 / 640, y * 255 / 480, 128));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPEG", 90);
    return bytes;
}

// A GIF of `size` (four colours, codes of 3 bits) whose every pixel comes
// after `clears` clear codes: a clear makes no pixel, and cost giflib a
// wipe of its whole table.
inline QByteArray gifOfClears(QSize size, int clears)
{
    QByteArray gif("GIF89a", 6);
    const auto put16 = [&](int value) {
        gif += char(value & 0xFF);
        gif += char(value >> 8);
    };
    put16(size.width());
    put16(size.height());
    gif += QByteArray("\xF1\x00\x00", 3); // a global table of four colours
    gif += QByteArray("\x20\x60\xA0\xFF\xFF\xFF\xC0\x30\x30\x00\x00\x00", 12);
    gif += char(0x2C);
    put16(0);
    put16(0);
    put16(size.width());
    put16(size.height());
    gif += char(0);
    gif += char(2); // clear 4, end 5, codes of 3 bits
    hostiledetail::LowBitsFirst codes;
    const qint64 pixels = qint64(size.width()) * size.height();
    for (qint64 i = 0; i < pixels; ++i) {
        for (int c = 0; c < clears; ++c)
            codes.put(4, 3);
        codes.put(quint32((i % size.width()) / 10 % 4), 3);
    }
    codes.put(5, 3);
    gif += hostiledetail::gifBlocks(codes.take());
    gif += char(0x3B);
    return gif;
}

// A PNG of `size` (RGBA of one colour) whose image data begins with
// `emptyBlocks` deflate blocks of Huffman codes of their own that hold
// nothing but their end (90 bits each: each costs the inflater the making
// of its tables), before the blocks of its rows.
inline QByteArray pngAfterEmptyBlocks(QSize size, qint64 emptyBlocks)
{
    QImage image(size, QImage::Format_ARGB32);
    image.fill(QColor(70, 130, 180));
    const QByteArray raw = hostiledetail::pngRows(image, 6, 8);
    // Four blocks come to a whole 45 bytes, repeated.
    hostiledetail::LowBitsFirst bits;
    for (int block = 0; block < 4; ++block) {
        bits.put(0b100, 3); // not last, codes of its own
        bits.put(0, 5);     // 257 literal and length codes
        bits.put(0, 5);     // one distance code
        bits.put(14, 4);    // 18 code length codes, in their order: 16 17 18 0 8 7 9 6 10 5 11 4 12 3 13 2 14 1
        for (int i = 0; i < 18; ++i)
            bits.put(i == 2 || i == 17 ? 1 : 0, 3); // 1 and 18 of one bit: 1 is 0, 18 is 1
        bits.put(1, 1);                             // 138 zeros
        bits.put(127, 7);
        bits.put(1, 1); // 118 zeros
        bits.put(107, 7);
        bits.put(0, 1); // the end code of one bit
        bits.put(0, 1); // the one distance code of one bit
        bits.put(0, 1); // the end
    }
    const QByteArray four = bits.take();
    QByteArray stream("\x78\x01", 2);
    stream.reserve(stream.size() + four.size() * qsizetype(emptyBlocks / 4) + raw.size());
    for (qint64 i = 0; i < emptyBlocks / 4; ++i)
        stream += four;
    z_stream z{};
    deflateInit2(&z, 6, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY);
    QByteArray deflated(qsizetype(deflateBound(&z, uLong(raw.size()))), Qt::Uninitialized);
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(raw.constData()));
    z.avail_in = uInt(raw.size());
    z.next_out = reinterpret_cast<Bytef*>(deflated.data());
    z.avail_out = uInt(deflated.size());
    deflate(&z, Z_FINISH);
    deflated.resize(qsizetype(z.total_out));
    deflateEnd(&z);
    stream += deflated;
    hostiledetail::putBigEndian(stream,
                                quint32(adler32(1, reinterpret_cast<const Bytef*>(raw.constData()), uInt(raw.size()))));
    return hostiledetail::pngAround(size, 6, false, stream);
}

// `image` as a PNG of colour type 0, 2 or 6 and 8 or 16 bits a channel,
// its zlib stream in image data chunks of `chunkBytes` (one byte each in a
// well-known suite of test files) and, with `flushEachRow`, flushed after
// each row (by `rowFlush`), as an encoder that streams its rows does.
inline QByteArray pngInChunks(const QImage& image, int colourType, int bitDepth, qsizetype chunkBytes,
                              bool flushEachRow, int rowFlush = Z_SYNC_FLUSH)
{
    const QByteArray raw = hostiledetail::pngRows(image, colourType, bitDepth);
    const qsizetype rowBytes = raw.size() / image.height();
    z_stream z{};
    deflateInit(&z, 6);
    QByteArray stream;
    std::vector<Bytef> buffer(1 << 16);
    for (qsizetype at = 0; at < raw.size(); at += rowBytes) {
        const bool last = at + rowBytes >= raw.size();
        z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(raw.constData() + at));
        z.avail_in = uInt(rowBytes);
        const int flush = last ? Z_FINISH : flushEachRow ? rowFlush : Z_NO_FLUSH;
        do {
            z.next_out = buffer.data();
            z.avail_out = uInt(buffer.size());
            deflate(&z, flush);
            stream.append(reinterpret_cast<const char*>(buffer.data()), qsizetype(buffer.size() - z.avail_out));
        } while (z.avail_out == 0);
    }
    deflateEnd(&z);
    return hostiledetail::pngAround(image.size(), colourType, false, stream, chunkBytes, bitDepth);
}

// `png` with `count` empty image data chunks before its first: each is
// read for nothing.
inline QByteArray pngAfterEmptyChunks(const QByteArray& png, qint64 count)
{
    const qsizetype first = png.indexOf("IDAT") - 4;
    QByteArray empty;
    hostiledetail::putBigEndian(empty, 0);
    empty += "IDAT";
    hostiledetail::putBigEndian(empty, quint32(crc32(0, reinterpret_cast<const Bytef*>("IDAT"), 4)));
    QByteArray flood;
    flood.reserve(empty.size() * qsizetype(count));
    for (qint64 i = 0; i < count; ++i)
        flood += empty;
    return png.left(first) + flood + png.mid(first);
}

struct HostilePicture {
    const char* name;
    QByteArray bytes;
    // Whether its picture is shown: what its data holds is honest, only
    // costly to get to, or it is refused.
    bool shown = false;
};

// The files that cost seconds of a decoder's thread, and a few hundred
// megabytes, before a decode was metered as it ran.
// Then bytes the library passes over were made to buy them more: comments
// before the frame or between the scans, and APP1 segments by the ten
// thousand before an honest photo. Then work that makes nothing: clear
// codes before each pixel of a GIF, millions of empty deflate blocks
// before a small PNG's rows. (A clear code before each pixel costs no more
// than the pixel's own code, and is shown since clears are so priced.)
inline QList<HostilePicture> costlyPictures()
{
    return {
        {"png-runs-on-2g.png", pngRunningOn(QSize(4800, 4800), 2'000'000'000), true},
        {"gif-long-strings-on.gif", gifRunningOn(QSize(100, 100), 6'400'000, GifRunOn::LongStrings), true},
        {"gif-pixels-on.gif", gifRunningOn(QSize(100, 100), 8'500'000, GifRunOn::Pixels), true},
        {"gif-clears-on.gif", gifRunningOn(QSize(100, 100), 8'500'000, GifRunOn::Clears), true},
        {"arithmetic-zeros-after-end.jpg", arithmeticOverZeros(QSize(50000, 50000), 16, 4'900'000)},
        {"arithmetic-zeros-50000.jpg", arithmeticOverZeros(QSize(50000, 50000), 4'900'000, 0)},
        {"refinements-12288.jpg", refinementScans(QSize(12288, 12288), 13)},
        {"refinements-4096.jpg", refinementScans(QSize(4096, 4096), 13), true},
        {"arithmetic-30000-comments-before.jpg", arithmeticOverZeros(QSize(30000, 30000), 1'800'000, 0, 14'000'000)},
        {"arithmetic-40000-comments-before.jpg", arithmeticOverZeros(QSize(40000, 40000), 3'200'000, 0, 14'000'000)},
        {"refinements-12288-comments-between.jpg", refinementScans(QSize(12288, 12288), 13, 1'750'000)},
        {"refinements-12600-comments-between.jpg", refinementScans(QSize(12600, 12600), 13, 1'750'000)},
        {"app1-flood-empty.jpg", app1Flood(plainPhotoJpeg(), 219'000, 0)},
        {"app1-flood-300.jpg", app1Flood(plainPhotoJpeg(), 68'000, 300)},
        {"gif-four-clears-a-pixel.gif", gifOfClears(QSize(2000, 2000), 4)},
        // A clear code costs what the code before it did: a clear before
        // every code is honest, shown.
        {"gif-clear-before-each-pixel.gif", gifOfClears(QSize(2000, 2000), 1), true},
        {"png-empty-blocks.png", pngAfterEmptyBlocks(QSize(64, 64), 1'750'000)},
        {"png-empty-chunks.png", pngAfterEmptyChunks(pngAfterEmptyBlocks(QSize(64, 64), 0), 400'000)},
    };
}

} // namespace testsupport
