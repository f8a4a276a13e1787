#include "platform/ui/SvgRenderCache.h"

#include "platform/foundation/AppFolders.h"
#include "platform/foundation/WholeFile.h"
#include "platform/ui/UiLog.h"

#include <QBuffer>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>
#include <QPainter>
#include <QSvgRenderer>
#include <QtConcurrent/QtConcurrentRun>

namespace plat {

namespace {

constexpr qreal kRatio = 2.0;

void keep(const QImage& image, const QString& file)
{
    // Off the main thread: encoding and syncing the file are not the
    // screen's business, and a lost write only means rendering once more.
    (void)QtConcurrent::run([image, file] {
        QByteArray png;
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        if (!image.save(&buffer, "PNG") || !QDir().mkpath(QFileInfo(file).path()) || !writeWholeFile(file, png))
            qCWarning(lcUi).noquote() << "rendered drawing not kept in" << file;
    });
}

} // namespace

QString SvgRenderCache::folder()
{
    return AppFolders::caches() + QStringLiteral("/RenderedSvg");
}

QPixmap SvgRenderCache::atDefaultSize(const QString& path)
{
    QFile source(path);
    if (!source.open(QIODevice::ReadOnly))
        return {};
    const QByteArray drawing = source.readAll();
    const QString file = folder() + QLatin1Char('/')
                         + QString::fromLatin1(QCryptographicHash::hash(drawing, QCryptographicHash::Md5).toHex())
                         + QStringLiteral("@2x.png");
    // Read as what it is: a reader left to guess a format (or to say which
    // it knows) loads every image plugin there is.
    QImage image;
    if (QFileInfo::exists(file)) {
        QImageReader reader(file, "png");
        reader.setAutoDetectImageFormat(false);
        image = reader.read();
    }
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
