#include "imkit/util/UIImagePreloading.h"

#include <QPainter>
#include <QTransform>

#include <algorithm>
#include <cmath>

namespace UIImagePreloading {

QImage upright(const QImage& image, QImageIOHandler::Transformations orientation)
{
    if (image.isNull() || orientation == QImageIOHandler::TransformationNone)
        return image;
    // Mirror and flip first, then turn a quarter clockwise: the order in
    // which an EXIF orientation is undone.
    QImage result = image.mirrored(orientation.testFlag(QImageIOHandler::TransformationMirror),
                                   orientation.testFlag(QImageIOHandler::TransformationFlip));
    if (orientation.testFlag(QImageIOHandler::TransformationRotate90))
        result = result.transformed(QTransform().rotate(90));
    result.setDevicePixelRatio(image.devicePixelRatio());
    return result;
}

QSizeF fitSize(const QSizeF& size, const QSizeF& box)
{
    double w = std::max(size.width(), 1.0);
    double h = std::max(size.height(), 1.0);
    const double boxWidth = box.width();
    const double boxHeight = box.height();
    // The products are exact in double and rounded down in float, as the
    // picture sizes peers have always computed.
    if (w > boxWidth) {
        h = std::floor(static_cast<float>(h * boxWidth / w));
        w = boxWidth;
    }
    if (h > boxHeight) {
        w = std::floor(static_cast<float>(w * boxHeight / h));
        h = boxHeight;
    }
    // A very long strip would round its short side to 0, which no bitmap has.
    return {std::max(w, 1.0), std::max(h, 1.0)};
}

QImage redraw(const QImage& image, const QSizeF& size)
{
    const QSize pixels(static_cast<int>(size.width()), static_cast<int>(size.height()));
    QImage result(pixels, QImage::Format_RGB32);
    if (result.isNull())
        return result;
    result.fill(Qt::black);
    QPainter painter(&result);
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.setOpacity(1.0);
    painter.drawImage(QRectF(QPointF(0, 0), QSizeF(pixels)), image, QRectF(image.rect()));
    painter.end();
    return result;
}

} // namespace UIImagePreloading
