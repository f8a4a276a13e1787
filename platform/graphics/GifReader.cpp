#include "platform/graphics/GifReader.h"

#include "platform/graphics/DecodeLimits.h"
#include "platform/graphics/GifLzwDecoder.h"
#include "platform/graphics/MappedImage.h"
#include "platform/graphics/PixelAverager.h"

#include <QIODevice>

#include <algorithm>
#include <cstring>
#include <optional>
#include <vector>

#include <gif_lib.h>

namespace plat {

namespace {

// A screen of 1440x3200 pixels.
constexpr qint64 kMostHeapPictureBytes = 1440 * 3200 * 4;

struct CutShort {
    int pass;
    int row;
    int made;
};

// The pass of an interlaced frame's row.
int passOf(int row)
{
    return row % 8 == 0 ? 0 : row % 8 == 4 ? 1 : row % 4 == 2 ? 2 : 3;
}

// Whether a row of a frame cut short came (wholly, or the cut row's first
// pixels).
bool cameBefore(int row, const CutShort& cut, bool interlaced)
{
    if (!interlaced)
        return row < cut.row;
    const int pass = passOf(row);
    return pass < cut.pass || (pass == cut.pass && row < cut.row);
}

// The row whose pixels an interlaced frame cut short shows in place of
// `row`, which did not come, as other readers draw a picture still loading:
// the last of the passes' copies to reach it; -1 when none did.
int standInOf(int row, const CutShort& cut)
{
    const int eighth = row - row % 8;
    if (row % 4 == 3 && cameBefore(row - 1, cut, true))
        return row - 1;
    if (row % 8 > 4 && cameBefore(eighth + 4, cut, true))
        return eighth + 4;
    if (row % 8 > 0 && cameBefore(eighth, cut, true))
        return eighth;
    return -1;
}

// What a frame that covers its screen shows where its data did not reach,
// as other readers draw a picture still loading: black, or see-through
// with a transparent colour; an interlaced one shows each row that came
// repeated down over the rows its later passes had not filled yet (not
// with a transparent colour).
void fillAfterCut(QImage& image, const CutShort& cut, bool interlaced, bool opaque)
{
    const QRgb blank = opaque ? qRgb(0, 0, 0) : 0;
    const int width = image.width();
    for (int row = 0; row < image.height(); ++row) {
        if (cameBefore(row, cut, interlaced))
            continue;
        const int from = row == cut.row ? std::clamp(cut.made, 0, width) : 0;
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(row));
        const int source = interlaced && opaque ? standInOf(row, cut) : -1;
        if (source >= 0)
            std::memcpy(line + from, image.constScanLine(source) + size_t(from) * 4, size_t(width - from) * 4);
        else
            std::fill(line + from, line + width, blank);
    }
}

} // namespace

struct GifReader::State {
    QIODevice* device = nullptr;
    DecodeMeter meter;
    GifFileType* gif = nullptr;
    qint64 reads = 0;
    qint64 bytes = 0;
    // The last byte giflib read alone: after a frame's descriptor, its
    // code size.
    int lastByte = -1;
    bool costly = false;
    QString error;

    State(const QString& what, int generation) : meter(what, generation) {}

    bool withinWork()
    {
        if (bytes > DecodeLimits::MostGifBytesBeforeFrame || reads > DecodeLimits::MostGifReadsBeforeFrame)
            return meter.stop(QStringLiteral("%1 bytes in %2 reads before its first frame, more than %3 or %4")
                                  .arg(bytes)
                                  .arg(reads)
                                  .arg(DecodeLimits::MostGifBytesBeforeFrame)
                                  .arg(DecodeLimits::MostGifReadsBeforeFrame));
        return true;
    }

    // The device read as giflib asks (up to the frame's data), counted:
    // past what the data pays for (or cancelled) the read fails, and
    // giflib with it.
    static int onRead(GifFileType* gif, GifByteType* data, int length)
    {
        auto* s = static_cast<State*>(gif->UserData);
        if (!s->meter.check() || !s->withinWork()) {
            s->costly = true;
            return 0;
        }
        const qint64 got = s->device->read(reinterpret_cast<char*>(data), length);
        if (got <= 0)
            return 0;
        s->bytes += got;
        ++s->reads;
        s->lastByte = got == 1 ? data[0] : -1;
        return int(got);
    }

    bool fail(const char* what)
    {
        error = costly ? meter.reason()
                       : QStringLiteral("%1: %2").arg(QLatin1String(what), QLatin1String(GifErrorString(gif->Error)));
        return false;
    }

    // The decode stopped by the meter (cancelled, or past its watchdog)
    // or by what its codes ask for.
    bool stopped(const QString& why = QString())
    {
        costly = true;
        if (!why.isEmpty())
            meter.stop(why);
        error = meter.reason();
        return false;
    }
};

GifReader::GifReader(QIODevice& device, const QString& what, int generation)
    : state_(std::make_unique<State>(what, generation))
{
    state_->device = &device;
}

GifReader::~GifReader()
{
    if (state_->gif) {
        int error = 0;
        DGifCloseFile(state_->gif, &error);
    }
}

bool GifReader::readHeader()
{
    State& s = *state_;
    int error = 0;
    s.gif = DGifOpen(&s, State::onRead, &error);
    if (!s.gif) {
        s.error = QLatin1String(GifErrorString(error));
        return false;
    }
    return !storedSize().isEmpty();
}

QSize GifReader::storedSize() const
{
    const GifFileType* gif = state_->gif;
    return gif ? QSize(gif->SWidth, gif->SHeight) : QSize();
}

qint64 GifReader::heldBytes(QSize target) const
{
    const QSize full = storedSize();
    // A row of indices and one of pixels, the averaging, and the codes'
    // reading (their table, and the blocks read ahead).
    return qint64(full.width()) * 5 + PixelAverager::heldBytes(full, target, true) + 100'000;
}

QImage GifReader::read(QSize target)
{
    State& s = *state_;
    const QSize full = storedSize();
    if (full.isEmpty() || target.isEmpty())
        return {};
    target = target.boundedTo(full);
    int transparent = NO_TRANSPARENT_COLOR;
    GifRecordType record = UNDEFINED_RECORD_TYPE;
    do {
        if (DGifGetRecordType(s.gif, &record) == GIF_ERROR)
            return s.fail("no frame"), QImage();
        if (record == EXTENSION_RECORD_TYPE) {
            int code = 0;
            GifByteType* extension = nullptr;
            if (DGifGetExtension(s.gif, &code, &extension) == GIF_ERROR)
                return s.fail("a damaged extension"), QImage();
            GraphicsControlBlock control{};
            if (code == GRAPHICS_EXT_FUNC_CODE && extension && extension[0] >= 4
                && DGifExtensionToGCB(extension[0], extension + 1, &control) == GIF_OK)
                transparent = control.TransparentColor;
            while (extension)
                if (DGifGetExtensionNext(s.gif, &extension) == GIF_ERROR)
                    return s.fail("a damaged extension"), QImage();
        } else if (record == TERMINATE_RECORD_TYPE) {
            s.error = QStringLiteral("no frame");
            return {};
        }
    } while (record != IMAGE_DESC_RECORD_TYPE);
    if (DGifGetImageDesc(s.gif) == GIF_ERROR)
        return s.fail("a damaged frame"), QImage();
    // giflib's last read was of the frame's code size: from here its codes
    // are read by the decoder below, never by giflib.
    const int codeSize = s.lastByte;
    if (codeSize < 1 || codeSize > 8) {
        s.error = QStringLiteral("a frame of codes of %1 bits").arg(codeSize);
        return {};
    }
    const GifImageDesc& frame = s.gif->Image;
    const ColorMapObject* colours = frame.ColorMap ? frame.ColorMap : s.gif->SColorMap;
    if (!colours || frame.Width <= 0 || frame.Height <= 0) {
        s.error = QStringLiteral("a frame without colours or size");
        return {};
    }
    // Each of a frame's pixels is decoded, shown or not: one larger than
    // its screen costs past what the screen says.
    if (qint64(frame.Width) * frame.Height > qint64(full.width()) * full.height()) {
        s.error = QStringLiteral("a frame of %1x%2 on a screen of %3x%4")
                      .arg(frame.Width)
                      .arg(frame.Height)
                      .arg(full.width())
                      .arg(full.height());
        return {};
    }
    const bool covers =
        frame.Left == 0 && frame.Top == 0 && frame.Width >= full.width() && frame.Height >= full.height();
    const bool opaque = covers && transparent == NO_TRANSPARENT_COLOR;
    // At its own size, a frame that covers its screen writes every pixel.
    // A picture of a phone screen's size shown so comes from the heap, as
    // Qt's own reader makes it: the heap reuses what the last one left,
    // while a fresh mapping costs a page fault a page, more than the
    // decode itself on a virtual machine.
    const bool direct = target == full;
    const QImage::Format format = opaque ? QImage::Format_RGB32 : QImage::Format_ARGB32_Premultiplied;
    const bool fromHeap = direct && qint64(target.width()) * target.height() * 4 <= kMostHeapPictureBytes;
    QImage image = fromHeap ? QImage(target, format) : mappedImage(target, format);
    if (image.isNull()) {
        s.error = QStringLiteral("no memory for the picture");
        return {};
    }
    if (!(direct && covers))
        image.fill(Qt::transparent);
    // The colour map, every index of a byte covered: as B, G, R, A for the
    // averaging, and as the picture's own pixels (premultiplied: only the
    // transparent index is not opaque) for a frame shown at its size.
    std::vector<uchar> palette(256 * 4, 0);
    std::vector<QRgb> pixelOf(256, 0);
    for (int i = 0; i < 256; ++i) {
        if (i >= colours->ColorCount || i == transparent)
            continue;
        const GifColorType& c = colours->Colors[i];
        palette[size_t(i) * 4] = c.Blue;
        palette[size_t(i) * 4 + 1] = c.Green;
        palette[size_t(i) * 4 + 2] = c.Red;
        palette[size_t(i) * 4 + 3] = 255;
        pixelOf[size_t(i)] = qRgb(c.Red, c.Green, c.Blue);
    }
    std::unique_ptr<PixelAverager> averager;
    std::vector<uchar> bgra;
    if (!direct)
        bgra.resize(size_t(frame.Width) * 4);
    std::vector<GifPixelType> line(size_t(frame.Width));
    // An interlaced frame's rows come in four passes.
    static constexpr int kStart[] = {0, 4, 2, 1};
    static constexpr int kStep[] = {8, 8, 4, 2};
    const int passes = frame.Interlace ? 4 : 1;
    const int left = std::max(0, frame.Left);
    const int skipped = left - frame.Left;
    const int shown = std::min(frame.Width - skipped, full.width() - left);
    // An interlaced frame cut short shows rows that came in place of those
    // that did not; averaged down, the rows are not kept to copy from: once
    // the cut is known its codes are read again, each row handed for the
    // rows it stands in for too.
    const bool standIns =
        !direct && covers && frame.Interlace && transparent == NO_TRANSPARENT_COLOR && !s.device->isSequential();
    const qint64 codesAt = s.device->pos();
    // Where a frame cut short ends: its pass, its row and the pixels of
    // that row that came; on the second reading, where the first ended.
    std::optional<CutShort> cut;
    std::optional<CutShort> firstCut;
    for (;;) {
        if (!direct) {
            averager.reset();
            averager = std::make_unique<PixelAverager>(full, image, frame.Interlace);
        }
        GifLzwDecoder codes(*s.device, codeSize, DecodeLimits::MostGifClearsWithoutPixels);
        cut.reset();
        for (int pass = 0; pass < passes && !cut; ++pass) {
            for (int row = frame.Interlace ? kStart[pass] : 0; row < frame.Height;
                 row += frame.Interlace ? kStep[pass] : 1) {
                if (!s.meter.check())
                    return s.stopped(), QImage();
                int made = frame.Width;
                if (!codes.fill(line.data(), frame.Width)) {
                    if (codes.tooCostly())
                        return s.stopped(codes.error()), QImage();
                    if (!codes.endedEarly()) {
                        s.error = codes.error();
                        return {};
                    }
                    // What came is shown, as other readers show a picture
                    // still loading.
                    made = codes.filled();
                    cut = CutShort{pass, row, made};
                }
                const int y = frame.Top + row;
                const int count = std::min(shown, made - skipped);
                if (count > 0 && y >= 0 && y < full.height()) {
                    if (direct) {
                        auto* to = reinterpret_cast<QRgb*>(image.scanLine(y)) + left;
                        const GifPixelType* from = line.data() + skipped;
                        for (int x = 0; x < count; ++x)
                            to[x] = pixelOf[from[x]];
                    } else {
                        for (int x = 0; x < made; ++x)
                            std::memcpy(&bgra[size_t(x) * 4], &palette[size_t(line[size_t(x)]) * 4], 4);
                        averager->add(y, left, 1, &bgra[size_t(skipped) * 4], count);
                    }
                }
                if (cut)
                    break;
                // The rows of its eighth this one stands in for (a frame
                // that covers its screen lies at its corner).
                for (int other = row - row % 8; firstCut && other < std::min(row - row % 8 + 8, full.height()); ++other)
                    if (other != row && !cameBefore(other, *firstCut, true) && standInOf(other, *firstCut) == row) {
                        const int from = other == firstCut->row ? std::clamp(firstCut->made, 0, shown) : 0;
                        averager->add(other, from, 1, &bgra[size_t(from) * 4], shown - from);
                    }
            }
        }
        if (!cut || !standIns || firstCut || !s.device->seek(codesAt))
            break;
        firstCut = cut;
    }
    if (cut && direct && covers)
        fillAfterCut(image, *cut, frame.Interlace, transparent == NO_TRANSPARENT_COLOR);
    if (averager)
        averager->finish();
    return image;
}

bool GifReader::tooCostly() const
{
    return state_->costly && state_->meter.stopKind() != DecodeMeter::Stop::Cancelled;
}

QString GifReader::error() const
{
    return state_->error;
}

} // namespace plat
