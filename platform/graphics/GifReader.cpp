#include "platform/graphics/GifReader.h"

#include "platform/graphics/MappedImage.h"
#include "platform/graphics/PixelAverager.h"

#include <QIODevice>

#include <algorithm>
#include <vector>

#include <gif_lib.h>

namespace plat {

struct GifReader::State {
    QIODevice* device = nullptr;
    DecodeMeter meter;
    GifFileType* gif = nullptr;
    qint64 consumed = 0;
    qint64 pixelsPut = 0;
    bool costly = false;
    QString error;

    explicit State(const DecodeMeter::Rates& rates) : meter(rates) {}

    // The device read as giflib asks, metered: past the decode's allowance
    // the read fails, and giflib with it.
    static int onRead(GifFileType* gif, GifByteType* data, int length)
    {
        auto* s = static_cast<State*>(gif->UserData);
        if (!s->meter.within(s->consumed, s->pixelsPut)) {
            s->costly = true;
            return 0;
        }
        const qint64 got = s->device->read(reinterpret_cast<char*>(data), length);
        if (got <= 0)
            return 0;
        s->consumed += got;
        return int(got);
    }

    bool fail(const char* what)
    {
        error = costly ? meter.reason()
                       : QStringLiteral("%1: %2").arg(QLatin1String(what), QLatin1String(GifErrorString(gif->Error)));
        return false;
    }
};

GifReader::GifReader(QIODevice& device, const DecodeMeter::Rates& rates) : state_(std::make_unique<State>(rates))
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
    return qint64(full.width()) * 5 + PixelAverager::heldBytes(full, target, true) + 64'000;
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
    QImage image = mappedImage(target, opaque ? QImage::Format_RGB32 : QImage::Format_ARGB32_Premultiplied);
    if (image.isNull()) {
        s.error = QStringLiteral("no memory for the picture");
        return {};
    }
    if (!opaque)
        image.fill(Qt::transparent);
    // The colour map as B, G, R, A, every index of a byte covered.
    std::vector<uchar> palette(256 * 4, 0);
    for (int i = 0; i < 256; ++i) {
        if (i >= colours->ColorCount || i == transparent)
            continue;
        const GifColorType& c = colours->Colors[i];
        palette[size_t(i) * 4] = c.Blue;
        palette[size_t(i) * 4 + 1] = c.Green;
        palette[size_t(i) * 4 + 2] = c.Red;
        palette[size_t(i) * 4 + 3] = 255;
    }
    PixelAverager averager(full, image, frame.Interlace);
    std::vector<GifPixelType> line(size_t(frame.Width));
    std::vector<uchar> bgra(size_t(frame.Width) * 4);
    // An interlaced frame's rows come in four passes.
    static constexpr int kStart[] = {0, 4, 2, 1};
    static constexpr int kStep[] = {8, 8, 4, 2};
    const int passes = frame.Interlace ? 4 : 1;
    const int left = std::max(0, frame.Left);
    const int skipped = left - frame.Left;
    const int shown = std::min(frame.Width - skipped, full.width() - left);
    for (int pass = 0; pass < passes; ++pass) {
        for (int row = frame.Interlace ? kStart[pass] : 0; row < frame.Height;
             row += frame.Interlace ? kStep[pass] : 1) {
            // The last row's read also passes over what follows it in
            // the frame's blocks (read, not decoded).
            if (DGifGetLine(s.gif, line.data(), frame.Width) == GIF_ERROR)
                return s.fail("the frame's data"), QImage();
            for (int x = 0; x < frame.Width; ++x)
                std::copy_n(&palette[size_t(line[size_t(x)]) * 4], 4, &bgra[size_t(x) * 4]);
            if (shown > 0)
                averager.add(frame.Top + row, left, 1, &bgra[size_t(skipped) * 4], shown);
            s.pixelsPut += frame.Width;
        }
    }
    averager.finish();
    return image;
}

bool GifReader::tooCostly() const
{
    return state_->costly;
}

QString GifReader::error() const
{
    return state_->error;
}

} // namespace plat
