#include "platform/graphics/PngReader.h"

#include "platform/graphics/DecodeLimits.h"
#include "platform/graphics/ExifOrientation.h"
#include "platform/graphics/MappedImage.h"
#include "platform/graphics/PixelAverager.h"
#include "platform/graphics/PngImageData.h"

#include <QIODevice>

#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <vector>

#include <png.h>

namespace plat {

namespace {

// libpng's reads of the image data as handed on (PngImageData).
constexpr size_t kImageDataReadBytes = 32 * 1024;

quint32 bigEndian(const png_byte* bytes)
{
    return (quint32(bytes[0]) << 24) | (quint32(bytes[1]) << 16) | (quint32(bytes[2]) << 8) | bytes[3];
}

} // namespace

struct PngReader::State {
    QIODevice* device = nullptr;
    DecodeMeter meter;
    png_structp png = nullptr;
    png_infop info = nullptr;
    // What has been read (and in how many reads) before the image data,
    // and where the next chunk begins there.
    qint64 headerBytes = 0;
    qint64 headerReads = 0;
    qint64 nextChunkAt = 8;
    bool inData = false;
    // The image data, from just after the first chunk's head: inflated
    // here and handed on to libpng (which reads the chunk as longer).
    quint32 firstDataBytes = 0;
    qint64 rowBytes = -1;
    std::vector<PngImageData::Rows> rows;
    std::unique_ptr<PngImageData> data;
    bool costly = false;
    bool headerRead = false;
    int orientation = 1;
    char message[256] = {};
    char costMessage[256] = {};
    QString error;

    // What a read works in, made before the library is called.
    std::unique_ptr<PixelAverager> averager;
    bool interlaced = false;
    int lastPass = 0;
    png_uint_32 lastRow = 0;
    bool complete = false;

    State(const QString& what, int generation) : meter(what, generation) {}

    static void onError(png_structp png, png_const_charp message)
    {
        auto* s = static_cast<State*>(png_get_error_ptr(png));
        std::snprintf(s->message, sizeof s->message, "%s", message);
        png_longjmp(png, 1);
    }
    static void onWarning(png_structp, png_const_charp) {}

    // The work the data asks for, counted; past what it pays for (or
    // cancelled) the decode ends as on the library's error.
    static void checkCost(State& s)
    {
        if (s.meter.check() && withinWork(s))
            return;
        s.costly = true;
        std::snprintf(s.costMessage, sizeof s.costMessage, "%s", s.meter.reason().toLocal8Bit().constData());
        png_error(s.png, s.costMessage);
    }

    // Before the image data (whose work PngImageData counts).
    static bool withinWork(State& s)
    {
        if (s.inData)
            return true;
        if (s.headerBytes > DecodeLimits::MostPngHeaderBytes)
            return s.meter.stop(QStringLiteral("more than %1 bytes of chunks before its image data")
                                    .arg(DecodeLimits::MostPngHeaderBytes));
        if (s.headerReads > DecodeLimits::MostPngHeaderReads + s.headerBytes / DecodeLimits::PngHeaderBytesPerRead)
            return s.meter.stop(QStringLiteral("%1 reads for %2 bytes of chunks before its image data")
                                    .arg(s.headerReads)
                                    .arg(s.headerBytes));
        return true;
    }

    // The rows of the picture as inflated, pass by pass: a filter byte
    // and the pixels of each.
    std::vector<PngImageData::Rows> inflatedRows() const
    {
        const png_uint_32 width = png_get_image_width(png, info);
        const png_uint_32 height = png_get_image_height(png, info);
        const qint64 bits = qint64(png_get_bit_depth(png, info)) * png_get_channels(png, info);
        const bool passes = png_get_interlace_type(png, info) != PNG_INTERLACE_NONE;
        std::vector<PngImageData::Rows> rows;
        for (int pass = 0; pass < (passes ? 7 : 1); ++pass) {
            const qint64 count = passes ? PNG_PASS_ROWS(height, pass) : height;
            const qint64 columns = passes ? PNG_PASS_COLS(width, pass) : width;
            if (count > 0 && columns > 0)
                rows.push_back({count, 1 + (columns * bits + 7) / 8});
        }
        return rows;
    }

    // A chunk's head as libpng reads it. The first image data chunk's says
    // how long the stream handed on is, not the chunk.
    void onChunkHead(png_bytep head)
    {
        const quint32 length = bigEndian(head);
        nextChunkAt += 12 + qint64(length);
        if (std::memcmp(head + 4, "IDAT", 4) != 0 || rowBytes >= 0)
            return;
        firstDataBytes = length;
        rows = inflatedRows();
        rowBytes = 0;
        for (const PngImageData::Rows& pass : rows)
            rowBytes += pass.count * pass.bytes;
        const qint64 stream = PngImageData::streamBytes(rowBytes);
        if (stream > 0x7FFFFFFF)
            png_error(png, "the picture is too large");
        for (int i = 0; i < 4; ++i)
            head[i] = png_byte(stream >> (24 - 8 * i));
    }

    // The device read as libpng asks, counted: a read past the end, or
    // past what the data pays for, ends the decode.
    static void onRead(png_structp png, png_bytep data, size_t length)
    {
        auto* s = static_cast<State*>(png_get_io_ptr(png));
        if (s->complete)
            png_error(png, "the picture is whole");
        if (s->data) {
            if (!s->data->read(data, qint64(length))) {
                if (s->data->tooCostly()) {
                    s->costly = true;
                    s->meter.stop(s->data->error());
                }
                std::snprintf(s->costMessage, sizeof s->costMessage, "%s", s->data->error().toLocal8Bit().constData());
                png_error(png, s->costMessage);
            }
            checkCost(*s);
            return;
        }
        const qint64 at = s->headerBytes;
        const qint64 got = s->device->read(reinterpret_cast<char*>(data), qint64(length));
        if (got != qint64(length))
            png_error(png, "the data ends before the picture does");
        s->headerBytes += got;
        ++s->headerReads;
        if (at == s->nextChunkAt && length == 8)
            s->onChunkHead(data);
        checkCost(*s);
    }

    static bool readInfoGuarded(State& s)
    {
        if (setjmp(png_jmpbuf(s.png)))
            return false;
        png_read_info(s.png, s.info);
        return true;
    }

    static bool setUpGuarded(State& s)
    {
        if (setjmp(png_jmpbuf(s.png)))
            return false;
        // Every kind of pixel as 8-bit B, G, R, A.
        png_set_expand(s.png);
        png_set_scale_16(s.png);
        png_set_gray_to_rgb(s.png);
        png_set_filler(s.png, 0xFF, PNG_FILLER_AFTER);
        png_set_bgr(s.png);
        // The image data is inflated and checked by PngImageData: libpng
        // copies the stream it hands on, unchecked, in large reads.
        png_set_crc_action(s.png, PNG_CRC_QUIET_USE, PNG_CRC_QUIET_USE);
        png_set_option(s.png, PNG_IGNORE_ADLER32, PNG_OPTION_ON);
        png_set_compression_buffer_size(s.png, kImageDataReadBytes);
        png_set_read_user_transform_fn(s.png, onRow);
        png_set_user_transform_info(s.png, &s, 0, 0);
        png_read_update_info(s.png, s.info);
        return true;
    }

    // Each row as libpng finishes it (after every other transformation),
    // handed to the averager. Past the last row's the picture is whole:
    // libpng would go on inflating what is left of the image data to its
    // end, so the next read stops it there.
    static void onRow(png_structp png, png_row_infop row, png_bytep bgra)
    {
        auto* s = static_cast<State*>(png_get_user_transform_ptr(png));
        const int pass = png_get_current_pass_number(png);
        const png_uint_32 number = png_get_current_row_number(png);
        if (s->interlaced) {
            s->averager->add(int(PNG_ROW_FROM_PASS_ROW(number, pass)), int(PNG_PASS_START_COL(pass)),
                             1 << PNG_PASS_COL_SHIFT(pass), bgra, int(row->width));
        } else {
            s->averager->add(int(number), 0, 1, bgra, int(row->width));
        }
        if (pass == s->lastPass && number == s->lastRow)
            s->complete = true;
        checkCost(*s);
    }

    static bool readRowsGuarded(State& s, int rows)
    {
        if (setjmp(png_jmpbuf(s.png)))
            return s.complete;
        for (int i = 0; i < rows && !s.complete; ++i)
            png_read_row(s.png, nullptr, nullptr);
        return s.complete;
    }
};

PngReader::PngReader(QIODevice& device, const QString& what, int generation)
    : state_(std::make_unique<State>(what, generation))
{
    State& s = *state_;
    s.device = &device;
    s.png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &s, State::onError, State::onWarning);
    if (s.png)
        s.info = png_create_info_struct(s.png);
    if (!s.png || !s.info)
        return;
    png_set_read_fn(s.png, &s, State::onRead);
    png_set_chunk_malloc_max(s.png, png_alloc_size_t(DecodeLimits::MostPngChunkBytes));
    // Texts, profiles and other programs' chunks are passed over: nothing
    // here shows them, and compressed ones cost an inflate each.
    png_set_keep_unknown_chunks(s.png, PNG_HANDLE_CHUNK_NEVER, nullptr, 0);
    static const png_byte skipped[] = "iCCP\0iTXt\0sPLT\0tEXt\0zTXt\0hIST\0";
    png_set_keep_unknown_chunks(s.png, PNG_HANDLE_CHUNK_NEVER, skipped, 6);
}

PngReader::~PngReader()
{
    State& s = *state_;
    if (s.png)
        png_destroy_read_struct(&s.png, s.info ? &s.info : nullptr, nullptr);
}

bool PngReader::readHeader()
{
    State& s = *state_;
    if (!s.info)
        return false;
    if (!State::readInfoGuarded(s)) {
        s.error = QString::fromLocal8Bit(s.message);
        return false;
    }
    if (s.rowBytes < 0) {
        s.error = QStringLiteral("no image data");
        return false;
    }
    s.headerRead = true;
    // libpng has read the first image data chunk's head: all it reads
    // from here is image data, handed on.
    s.inData = true;
    s.data = std::make_unique<PngImageData>(*s.device, s.firstDataBytes, s.rows);
    png_bytep exif = nullptr;
    png_uint_32 exifLength = 0;
    if (png_get_eXIf_1(s.png, s.info, &exifLength, &exif) != 0 && exif)
        s.orientation = exifOrientation(exif, exifLength);
    return true;
}

QSize PngReader::storedSize() const
{
    const State& s = *state_;
    if (!s.headerRead)
        return {};
    return QSize(int(png_get_image_width(s.png, s.info)), int(png_get_image_height(s.png, s.info)));
}

bool PngReader::interlaced() const
{
    const State& s = *state_;
    return s.headerRead && png_get_interlace_type(s.png, s.info) != PNG_INTERLACE_NONE;
}

int PngReader::orientation() const
{
    return state_->orientation;
}

qint64 PngReader::heldBytes(QSize target) const
{
    const QSize full = storedSize();
    // A row at 8 bytes a pixel as read, the averaging, and the inflater's
    // window and buffers.
    return qint64(full.width()) * 8 + PixelAverager::heldBytes(full, target, interlaced()) + 300'000;
}

QImage PngReader::read(QSize target)
{
    State& s = *state_;
    if (!s.headerRead || target.isEmpty())
        return {};
    if (!State::setUpGuarded(s)) {
        s.error = QString::fromLocal8Bit(s.message);
        return {};
    }
    const QSize full = storedSize();
    target = target.boundedTo(full);
    const png_byte colour = png_get_color_type(s.png, s.info);
    const bool opaque = !(colour & PNG_COLOR_MASK_ALPHA) && !png_get_valid(s.png, s.info, PNG_INFO_tRNS);
    QImage image = mappedImage(target, opaque ? QImage::Format_RGB32 : QImage::Format_ARGB32_Premultiplied);
    if (image.isNull()) {
        s.error = QStringLiteral("no memory for the picture");
        return {};
    }
    s.interlaced = interlaced();
    s.averager = std::make_unique<PixelAverager>(full, image, s.interlaced);
    // The rows libpng hands over, pass by pass (the empty passes of a
    // small picture have none), and which is the last.
    int rows = 0;
    const auto width = png_uint_32(full.width());
    const auto height = png_uint_32(full.height());
    for (int pass = 0; pass < (s.interlaced ? 7 : 1); ++pass) {
        const png_uint_32 passRows = s.interlaced ? PNG_PASS_ROWS(height, pass) : height;
        const png_uint_32 passColumns = s.interlaced ? PNG_PASS_COLS(width, pass) : width;
        if (passRows == 0 || passColumns == 0)
            continue;
        rows += int(passRows);
        s.lastPass = pass;
        s.lastRow = passRows - 1;
    }
    if (!State::readRowsGuarded(s, rows)) {
        s.error = QString::fromLocal8Bit(s.message);
        return {};
    }
    s.averager->finish();
    return image;
}

bool PngReader::tooCostly() const
{
    return state_->costly && state_->meter.stopKind() != DecodeMeter::Stop::Cancelled;
}

QString PngReader::error() const
{
    return state_->error;
}

} // namespace plat
