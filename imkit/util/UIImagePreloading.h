#pragma once

#include <QImage>
#include <QImageIOHandler>
#include <QSizeF>

// Picture helpers behind SorelUtil's picture preparation.
namespace UIImagePreloading {

// The picture redrawn upright; its pixel size is the displayed size.
QImage upright(const QImage& image, QImageIOHandler::Transformations orientation);

// The size fitted into `box` keeping proportions, never enlarged: a side
// below 1 counts as 1, the narrowing side is rounded down, and no side ends
// below 1.
QSizeF fitSize(const QSizeF& size, const QSizeF& box);

// The picture redrawn into an opaque bitmap of exactly `size` pixels, at
// scale 1: each pixel the mean of the picture's area it covers, a
// translucent one as it shows over black.
QImage redraw(const QImage& image, const QSizeF& size);

} // namespace UIImagePreloading
