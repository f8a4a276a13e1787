#pragma once

#include <QtGlobal>

namespace plat {

// Every bound a picture decode keeps, in one place: what it may hold, the
// work its data may ask for, and what it may pass over on the way. The
// readers (JpegReader, PngReader and PngImageData, GifReader), the meter
// (DecodeMeter) and the decode budget (PictureDecoder) read them from here.
struct DecodeLimits {
    // Pictures.
    // A 6000x4000 photo; a decode holds up to 4 bytes a pixel at full size.
    static constexpr qint64 MostPixels = 24'000'000;

    // The decode budget.
    // Large decodes at once hold at most one picture of the most pixels; one that holds more runs alone.
    static constexpr qint64 LargeBudgetBytes = MostPixels * 4;
    // A thumbnail, an avatar, a cover or a progressive picture of a few million pixels holds no more.
    static constexpr qint64 SmallDecodeBytes = 16'000'000;
    // Small decodes take their shares from an allowance of their own, so a large one never holds them back.
    static constexpr qint64 SmallAllowanceBytes = 3 * SmallDecodeBytes;
    // A PNG or GIF of at most so many stored pixels decodes in a few tens of milliseconds.
    static constexpr qint64 SmallStoredPixels = 4'000'000;

    // JPEG.
    // A 48 MP photo (8064x6048) of colour at full resolution saved progressive holds 293 MB of coefficients.
    static constexpr qint64 MostJpegBytes = 320'000'000;
    // Encoders write up to a few dozen scans; the library only warns at thousands, each a pass over the picture.
    static constexpr int MostScans = 300;
    // Blocks decoded over all scans, each weighed by what it costs the library (a progressive scan's 1, a
    // sequential one's 2): some 17 progressive passes over that photo, which its encoder codes in 10.
    static constexpr qint64 MostScanBlocks = 40'000'000;
    // The work the scans may do without data: a 16 MP photo's scans twice over.
    static constexpr qint64 JpegScanWorkWithoutData = 16'000'000;
    // A byte of an honest scan costs the library as much again as the work it buys; bytes passed over buy none.
    static constexpr qint64 JpegScanWorkPerDataByte = 16;
    // The library's memory without data: runs of empty blocks can declare a picture's coefficients in next to
    // no bytes.
    static constexpr qint64 JpegMemoryWithoutData = 64'000'000;
    // Four blocks' coefficients (128 bytes each) for each byte of the scans' codes: a smooth photo coded progressive
    // takes some two bits a block, runs of empty blocks behind a DC scan of one bit a block little more than one.
    static constexpr qint64 JpegMemoryPerDataByte = 512;
    // No phone writes more than a few hundred segments before the first scan (Exif, XMP, a depth map, a profile).
    static constexpr int MostJpegHeaderSegments = 10'000;
    static constexpr qint64 MostJpegHeaderBytes = 32'000'000;
    // An honest encoder leaves no bytes in its scans that the library passes over; a damaged file a few.
    static constexpr qint64 MostJpegSkippedBytes = 1'000'000;

    // PNG.
    // What a text, a profile or another program's chunk may hold once inflated: libpng's own default.
    static constexpr qint64 MostPngChunkBytes = 8'000'000;
    // No phone writes more than a few dozen chunks before the image data, or more than some megabytes.
    static constexpr qint64 MostPngHeaderBytes = 32'000'000;
    // Chunks libpng passes over cost a read each a kilobyte or so, and buy nothing.
    static constexpr qint64 MostPngHeaderReads = 30'000;
    static constexpr qint64 PngHeaderBytesPerRead = 512;
    // Deflate blocks in steps (a stored or fixed block one, one with codes of its own the making of its tables):
    // each row made pays for two (an encoder that flushes each row writes a block and an empty one), each so
    // many bytes of rows for one; beyond, so many blocks of codes of their own.
    static constexpr qint64 MostDeflateBlocksWithoutRows = 4096;
    static constexpr qint64 DeflateStepsPerTableBlock = 64;
    static constexpr qint64 DeflateStepsPerRow = 2;
    static constexpr qint64 PngRowBytesPerDeflateStep = 32;
    // Empty image data chunks beyond one for so many bytes of rows (a test suite's chunks of a byte are paid).
    static constexpr qint64 MostPngChunksWithoutRows = 16384;
    static constexpr qint64 PngRowBytesPerChunk = 64;

    // GIF.
    // Extensions before the first frame are read in blocks of at most 255 bytes and passed over.
    static constexpr qint64 MostGifBytesBeforeFrame = 8'000'000;
    static constexpr qint64 MostGifReadsBeforeFrame = 100'000;
    // Clear codes that follow no code (an encoder writes one as its table fills, or one every code or few).
    static constexpr qint64 MostGifClearsWithoutPixels = 4096;

    // The watchdog on the decoding thread's processor clock, which also counts the machine.
    // Logged past this: a decode that runs long is worth a line.
    static constexpr qint64 WatchdogLogAfterNs = 2'000'000'000;
    // Stopped past this: some twenty times the largest honest decode on a loaded machine, times ten.
    static constexpr qint64 WatchdogStopAfterNs = 120'000'000'000;
};

} // namespace plat
