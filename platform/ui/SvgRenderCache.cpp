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

// A kept file: this header, then the rows of premultiplied ARGB32 pixels,
// each width * 4 bytes, top to bottom, in the machine's byte order.
struct Header {
    char magic[8];
    quint32 width;
    quint32 height;
};
constexpr char kMagic[8] = {'V', 'Z', 'P', 'I', 'X', 'E', 'L', '1'};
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
        || std::memcmp(header.magic, kMagic, sizeof kMagic) != 0 || header.width == 0 || header.height == 0
        || header.width > kMostSide || header.height > kMostSide
        || kept.size() != qint64(sizeof header) + qint64(header.width) * header.height * 4)
        return {};
    QImage image(int(header.width), int(header.height), QImage::Format_ARGB32_Premultiplied);
    if (image.isNull())
        return {};
    // Rows of 32-bit pixels have no padding: the file's rest is the picture.
    const qint64 bytes = image.sizeInBytes();
    if (image.bytesPerLine() != qsizetype(header.width) * 4
        || kept.read(reinterpret_cast<char*>(image.bits()), bytes) != bytes)
        return {};
    return image;
}

void keep(const QImage& image, const QString& file)
{
    // Off the main thread: writing and syncing the file are not the
    // screen's business, and a lost write only means rendering once more.
    (void)QtConcurrent::run([image, file] {
        Header header;
        std::memcpy(header.magic, kMagic, sizeof kMagic);
        header.width = quint32(image.width());
        header.height = quint32(image.height());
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
    image.setDevicePixelRatio(kRatio);
    keep(image, file);
    return QPixmap::fromImage(std::move(image));
}

} // namespace plat
