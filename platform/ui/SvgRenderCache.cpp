#include "platform/ui/SvgRenderCache.h"

#include "platform/foundation/AppFolders.h"
#include "platform/foundation/WholeFile.h"
#include "platform/ui/UiLog.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QPainter>
#include <QSvgRenderer>
#include <QtConcurrent/QtConcurrentRun>

#include <cstring>

namespace plat {

namespace {

constexpr qreal kRatio = 2.0;

// A kept file: this header, then the rows of 32-bit pixels, each width * 4
// bytes, top to bottom, in the machine's byte order: premultiplied ARGB, or
// RGB for a drawing without a transparent pixel, which a pixmap then takes
// as it is instead of looking at every pixel and converting them.
struct Header {
    char magic[8];
    quint32 width;
    quint32 height;
    quint32 format;
    quint32 unused;
};
constexpr char kMagic[8] = {'V', 'Z', 'P', 'I', 'X', 'E', 'L', '2'};

bool keptFormat(quint32 format)
{
    return format == QImage::Format_ARGB32_Premultiplied || format == QImage::Format_RGB32;
}
// Larger than any drawing of the bundle is drawn; a file naming more is not
// one of ours.
constexpr quint32 kMostSide = 4096;

QImage readKept(const QString& file)
{
    QFile kept(file);
    if (!kept.open(QIODevice::ReadOnly))
        return {};
    Header header;
    if (kept.read(reinterpret_cast<char*>(&header), sizeof header) != qint64(sizeof header)
        || std::memcmp(header.magic, kMagic, sizeof kMagic) != 0 || !keptFormat(header.format) || header.width == 0
        || header.height == 0 || header.width > kMostSide || header.height > kMostSide
        || kept.size() != qint64(sizeof header) + qint64(header.width) * header.height * 4)
        return {};
    QImage image(int(header.width), int(header.height), QImage::Format(header.format));
    if (image.isNull())
        return {};
    // Rows of 32-bit pixels have no padding: the file's rest is the picture.
    const qint64 bytes = image.sizeInBytes();
    if (image.bytesPerLine() != qsizetype(header.width) * 4
        || kept.read(reinterpret_cast<char*>(image.bits()), bytes) != bytes)
        return {};
    return image;
}

// Whether no pixel of a premultiplied ARGB32 picture lets anything through:
// then its bits are those of the same picture in RGB32.
bool opaque(const QImage& image)
{
    for (int y = 0; y < image.height(); ++y) {
        const auto* row = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            if (qAlpha(row[x]) != 255)
                return false;
        }
    }
    return true;
}

void keep(const QImage& image, const QString& file)
{
    // Off the main thread: writing and syncing the file are not the
    // screen's business, and a lost write only means rendering once more.
    (void)QtConcurrent::run([image, file] {
        Header header{};
        std::memcpy(header.magic, kMagic, sizeof kMagic);
        header.width = quint32(image.width());
        header.height = quint32(image.height());
        header.format = quint32(image.format());
        QByteArray bytes;
        bytes.reserve(qsizetype(sizeof header) + image.sizeInBytes());
        bytes.append(reinterpret_cast<const char*>(&header), sizeof header);
        bytes.append(reinterpret_cast<const char*>(image.constBits()), image.sizeInBytes());
        if (!QDir().mkpath(QFileInfo(file).path()) || !writeWholeFile(file, bytes))
            qCWarning(lcUi).noquote() << "rendered drawing not kept in" << file;
    });
}

} // namespace

QString SvgRenderCache::folder()
{
    return AppFolders::caches() + QStringLiteral("/RenderedSvg");
}

QString SvgRenderCache::fileOf(const QByteArray& drawing)
{
    return folder() + QLatin1Char('/')
           + QString::fromLatin1(QCryptographicHash::hash(drawing, QCryptographicHash::Md5).toHex())
           + QStringLiteral("@2x.pixels");
}

QPixmap SvgRenderCache::atDefaultSize(const QString& path)
{
    QFile source(path);
    if (!source.open(QIODevice::ReadOnly))
        return {};
    const QByteArray drawing = source.readAll();
    const QString file = fileOf(drawing);
    QImage image = readKept(file);
    if (!image.isNull()) {
        image.setDevicePixelRatio(kRatio);
        return QPixmap::fromImage(std::move(image));
    }
    QSvgRenderer renderer(drawing);
    if (!renderer.isValid())
        return {};
    const QSize points = renderer.defaultSize().isValid() ? renderer.defaultSize() : QSize(24, 24);
    image = QImage(points * kRatio, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    renderer.render(&painter);
    painter.end();
    if (opaque(image))
        image.reinterpretAsFormat(QImage::Format_RGB32);
    image.setDevicePixelRatio(kRatio);
    keep(image, file);
    return QPixmap::fromImage(std::move(image));
}

} // namespace plat
