#include "platform/ui/Image.h"

#include "platform/graphics/PictureDecoder.h"
#include "platform/ui/SvgRenderCache.h"
#include "platform/ui/UiLog.h"

#include <QFileInfo>
#include <QHash>
#include <QImageReader>
#include <QPainter>
#include <QSvgRenderer>

#include <memory>

namespace plat {

namespace {

// A drawing rendered at twice its size in points, for the phone's 2x screen.
QPixmap renderSvg(QSvgRenderer& renderer, const QSize& points)
{
    QImage image(points * 2, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    renderer.render(&painter);
    painter.end();
    image.setDevicePixelRatio(2.0);
    return QPixmap::fromImage(image);
}

// A drawing from outside the app names its own size: rendered at most as
// large as a screen shows it.
QPixmap renderOutsideSvg(QSvgRenderer& renderer)
{
    if (!renderer.isValid())
        return {};
    const QSize points = renderer.defaultSize().isValid() ? renderer.defaultSize() : QSize(24, 24);
    return renderSvg(renderer, PictureDecoder::decodedSize(points, {QSize(), PictureDecoder::ScreenSide / 2}));
}

QPixmap renderSvg(const QString& path)
{
    QSvgRenderer renderer(path);
    return renderOutsideSvg(renderer);
}

QPixmap withRatioOfName(QPixmap pixmap, const QString& path)
{
    if (!pixmap.isNull() && QFileInfo(path).completeBaseName().endsWith(QLatin1String("@2x")))
        pixmap.setDevicePixelRatio(2.0);
    return pixmap;
}

QPixmap loadFile(const QString& path)
{
    if (path.endsWith(QLatin1String(".svg"), Qt::CaseInsensitive))
        return renderSvg(path);
    return withRatioOfName(QPixmap::fromImage(PictureDecoder::decodeFile(path)), path);
}

// A picture of the bundle is what its name says. Read as that alone: a
// reader left to guess loads every image plugin there is, and the bundle's
// drawings are rendered once, on the first start.
QPixmap loadBundleFile(const QString& path)
{
    const QString suffix = QFileInfo(path).suffix().toLower();
    if (suffix == u"svg")
        return SvgRenderCache::atDefaultSize(path);
    QImageReader reader(path, suffix.toLatin1());
    reader.setAutoDetectImageFormat(false);
    return withRatioOfName(QPixmap::fromImage(reader.read()), path);
}

// The files a bundle picture name may be, best first: "name", "name.png"
// and "name.svg" all find it, and "name@2x.png" is preferred.
QStringList candidatePaths(const QString& name)
{
    QString base = name;
    QString extension;
    const QFileInfo info(name);
    if (!info.suffix().isEmpty() && info.suffix().size() <= 4) {
        extension = info.suffix();
        base.chop(extension.size() + 1);
    }
    if (base.endsWith(QLatin1String("@2x")))
        base.chop(3);
    const QString folder = QStringLiteral(":/bundle/images/");
    QStringList candidates;
    // The asked type first; a drawing or photo of the same name serves too.
    QStringList extensions{"png", "svg", "jpg"};
    if (!extension.isEmpty()) {
        extensions.removeAll(extension);
        extensions.prepend(extension);
    }
    for (const QString& ext : extensions) {
        candidates << folder + base + "@2x." + ext << folder + base + "." + ext;
    }
    return candidates;
}

} // namespace

QPixmap Image::named(const QString& name)
{
    static QHash<QString, QPixmap> cache;
    if (name.isEmpty())
        return {};
    if (auto it = cache.constFind(name); it != cache.constEnd())
        return *it;
    for (const QString& path : candidatePaths(name)) {
        if (QFileInfo::exists(path)) {
            QPixmap pixmap = loadBundleFile(path);
            if (!pixmap.isNull()) {
                cache.insert(name, pixmap);
                return pixmap;
            }
        }
    }
    qCDebug(lcUi) << "no bundle picture named" << name;
    return {};
}

QPixmap Image::fromFile(const QString& path)
{
    return loadFile(path);
}

QPixmap Image::fromData(const QByteArray& data)
{
    const QImage image = PictureDecoder::decode(data, QStringLiteral("picture data"));
    if (!image.isNull() || !data.contains("<svg"))
        return QPixmap::fromImage(image);
    QSvgRenderer renderer(data);
    return renderOutsideSvg(renderer);
}

bool Image::drawNamed(QPainter& painter, const QString& name, const QRectF& rect)
{
    // Parsed drawings are kept: a message list draws the same few often.
    static QHash<QString, std::shared_ptr<QSvgRenderer>> drawings;
    if (name.isEmpty())
        return false;
    std::shared_ptr<QSvgRenderer> drawing;
    if (const auto found = drawings.constFind(name); found != drawings.constEnd()) {
        drawing = *found;
    } else {
        for (const QString& path : candidatePaths(name)) {
            if (!QFileInfo::exists(path))
                continue;
            if (path.endsWith(QLatin1String(".svg"))) {
                drawing = std::make_shared<QSvgRenderer>(path);
                if (!drawing->isValid())
                    drawing.reset();
            }
            break; // the first file found is the picture, drawing or not
        }
        drawings.insert(name, drawing);
    }
    if (drawing) {
        drawing->render(&painter, rect);
        return true;
    }
    const QPixmap picture = named(name);
    if (picture.isNull())
        return false;
    painter.save();
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawPixmap(rect, picture, QRectF(picture.rect()));
    painter.restore();
    return true;
}

QSize Image::pointSizeOfStored(const QString& path, QSize pixels)
{
    if (!pixels.isValid() || pixels.isEmpty())
        return {};
    const QSize shown = PictureDecoder::decodedSize(pixels, {QSize(), PictureDecoder::ScreenSide});
    return QFileInfo(path).completeBaseName().endsWith(QLatin1String("@2x")) ? shown / 2 : shown;
}

QSize Image::pointSize(const QPixmap& picture)
{
    if (picture.isNull())
        return {};
    return (QSizeF(picture.size()) / picture.devicePixelRatio()).toSize();
}

QPixmap Image::stretched(const QPixmap& picture, const EdgeInsets& caps, const QSize& size)
{
    if (picture.isNull() || size.isEmpty())
        return {};
    const qreal ratio = picture.devicePixelRatio();
    const QSizeF source = QSizeF(picture.size()) / ratio;
    // Caps larger than the picture or the target shrink to fit.
    const qreal left = std::min<qreal>(caps.left, std::min(source.width(), qreal(size.width())) / 2);
    const qreal right = std::min<qreal>(caps.right, std::min(source.width(), qreal(size.width())) / 2);
    const qreal top = std::min<qreal>(caps.top, std::min(source.height(), qreal(size.height())) / 2);
    const qreal bottom = std::min<qreal>(caps.bottom, std::min(source.height(), qreal(size.height())) / 2);
    const qreal xs[] = {0, left, source.width() - right, source.width()};
    const qreal ys[] = {0, top, source.height() - bottom, source.height()};
    const qreal xd[] = {0, left, size.width() - right, qreal(size.width())};
    const qreal yd[] = {0, top, size.height() - bottom, qreal(size.height())};

    QPixmap out(size * ratio);
    out.setDevicePixelRatio(ratio);
    out.fill(Qt::transparent);
    QPainter painter(&out);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    for (int row = 0; row < 3; ++row) {
        for (int col = 0; col < 3; ++col) {
            const QRectF from(xs[col] * ratio, ys[row] * ratio, (xs[col + 1] - xs[col]) * ratio,
                              (ys[row + 1] - ys[row]) * ratio);
            const QRectF to(xd[col], yd[row], xd[col + 1] - xd[col], yd[row + 1] - yd[row]);
            if (from.width() > 0 && from.height() > 0 && to.width() > 0 && to.height() > 0)
                painter.drawPixmap(to, picture, from);
        }
    }
    return out;
}

} // namespace plat
