#include "imkit/util/UIImagePreloading.h"

#include "platform/graphics/BandAverager.h"

#include <QPainter>
#include <QTransform>

#include <algorithm>
#include <cmath>
#include <vector>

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
    if (result.isNull() || image.isNull())
        return result;
    if (pixels.width() > image.width() || pixels.height() > image.height()) {
        // Only an enlargement (a picture of scale below 1) is sampled; an
        // average needs at least a source pixel for each of its own.
        result.fill(Qt::black);
        QPainter painter(&result);
        painter.setCompositionMode(QPainter::CompositionMode_Source);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(QRectF(QPointF(0, 0), QSizeF(pixels)), image, QRectF(image.rect()));
        painter.end();
        return result;
    }
    // Each pixel the mean of the area it covers, as the views show pictures:
    // sampling a few source pixels turns a thin strip or fine stripes into
    // whichever colour the samples hit. A translucent pixel is averaged as
    // it shows over black, premultiplied, the opaque bitmap's background.
    // Straight alpha is premultiplied a row at a time: Qt's conversion of a
    // whole 12 MP picture took several times the averaging's processor time.
    const QImage::Format format = image.format();
    const bool straight = format == QImage::Format_ARGB32;
    const bool direct = straight || format == QImage::Format_RGB32 || format == QImage::Format_ARGB32_Premultiplied;
    const QImage source = direct ? image
                                 : image.convertToFormat(image.hasAlphaChannel() ? QImage::Format_ARGB32_Premultiplied
                                                                                 : QImage::Format_RGB32);
    if (source.isNull())
        return {};
    plat::BandAverager averager(source.size(), source.size() * 8, result, 4);
    std::vector<QRgb> premultiplied(straight ? size_t(source.width()) : 0);
    for (int y = 0; y < source.height(); ++y) {
        if (!straight) {
            averager.add(source.constScanLine(y));
            continue;
        }
        const auto* line = reinterpret_cast<const QRgb*>(source.constScanLine(y));
        for (size_t x = 0; x < premultiplied.size(); ++x)
            premultiplied[x] = qPremultiply(line[x]);
        averager.add(reinterpret_cast<const uchar*>(premultiplied.data()));
    }
    for (int y = 0; y < result.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(result.scanLine(y));
        for (int x = 0; x < result.width(); ++x)
            line[x] |= 0xff000000u;
    }
    return result;
}

} // namespace UIImagePreloading
