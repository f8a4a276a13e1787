#include "platform/graphics/PngReader.h"

#include "platform/graphics/ExifOrientation.h"
#include "platform/graphics/MappedImage.h"
#include "platform/graphics/PixelAverager.h"

#include <QIODevice>

#include <csetjmp>
#include <cstdio>
#include <vector>

#include <png.h>

namespace plat {

namespace {

// What a text, a profile or a chunk of another program's may hold once
// inflated, were one read: libpng's own default.
constexpr png_alloc_size_t kMostChunkBytes = 8'000'000;

} // namespace

struct PngReader::State {
    QIODevice* device = nullptr;
    DecodeMeter meter;
    png_structp png = nullptr;
    png_infop info = nullptr;
    qint64 consumed = 0;
    qint64 pixelsPut = 0;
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

    explicit State(const DecodeMeter::Rates& rates) : meter(rates) {}

    static void onError(png_structp png, png_const_charp message)
    {
        auto* s = static_cast<State*>(png_get_error_ptr(png));
        std::snprintf(s->message, sizeof s->message, "%s", message);
        png_longjmp(png, 1);
    }
    static void onWarning(png_structp, png_const_charp) {}

    // Past the allowance: the decode ends as on the library's error.
    static void checkCost(State& s)
    {
        if (s.meter.within(s.consumed, s.pixelsPut))
            return;
        s.costly = true;
        std::snprintf(s.costMessage, sizeof s.costMessage, "%s", s.meter.reason().toLocal8Bit().constData());
        png_error(s.png, s.costMessage);
    }

    // The device read as libpng asks, metered: a read past the end, or
    // past the decode's allowance, ends the decode.
    static void onRead(png_structp png, png_bytep data, size_t length)
    {
        auto* s = static_cast<State*>(png_get_io_ptr(png));
        const qint64 got = s->device->read(reinterpret_cast<char*>(data), qint64(length));
        if (s->complete)
            png_error(png, "the picture is whole");
        if (got != qint64(length))
            png_error(png, "the data ends before the picture does");
        s->consumed += got;
        checkCost(*s);
        if (s->complete)
            png_error(png, "the picture is whole");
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
        // The image data's check is of the whole stream, which is not read.
        png_set_option(s.png, PNG_IGNORE_ADLER32, PNG_OPTION_ON);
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
        s->pixelsPut += row->width;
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

PngReader::PngReader(QIODevice& device, const DecodeMeter::Rates& rates) : state_(std::make_unique<State>(rates))
{
    State& s = *state_;
    s.device = &device;
    s.png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &s, State::onError, State::onWarning);
    if (s.png)
        s.info = png_create_info_struct(s.png);
    if (!s.png || !s.info)
        return;
    png_set_read_fn(s.png, &s, State::onRead);
    png_set_chunk_malloc_max(s.png, kMostChunkBytes);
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
    s.headerRead = true;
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
    return state_->costly;
}

QString PngReader::error() const
{
    return state_->error;
}

} // namespace plat
