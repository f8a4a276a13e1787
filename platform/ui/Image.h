#pragma once

#include "platform/ui/Geometry.h"

#include <QByteArray>
#include <QPixmap>
#include <QRectF>
#include <QString>

class QPainter;

namespace plat {

// Pictures of the app bundle and of files. A picture's size is in points:
// a "@2x" file is twice as many pixels for the same points.
class Image {
public:
    // The bundle picture ":/bundle/images/<name>": "name", "name.png" and
    // "name.svg" all find it, and "name@2x.png" is preferred for sharpness.
    // A missing picture gives a null pixmap (and a debug log line).
    static QPixmap named(const QString& name);
    // A picture of a file or of bytes from outside the bundle, decoded
    // within PictureDecoder's bounds (null when none, or one too large).
    static QPixmap fromFile(const QString& path);
    static QPixmap fromData(const QByteArray& data);
    // Size in points of a picture (its pixels divided by its pixel ratio).
    static QSize pointSize(const QPixmap& picture);
    // The size in points fromFile() gives the picture file (not a drawing)
    // at `path` whose header names `pixels` (PictureSizes reads it off the
    // main thread); invalid when it names none.
    static QSize pointSizeOfStored(const QString& path, QSize pixels);
    // The picture drawn at `size` (points) the way a stretchable picture is:
    // the corners inside `caps` keep their size, the edges stretch along
    // and the middle both ways. A null picture gives a null one.
    static QPixmap stretched(const QPixmap& picture, const EdgeInsets& caps, const QSize& size);
    // Draws the bundle picture `name` filling `rect`: a drawing (SVG) as
    // shapes, sharp at any size and pixel ratio, others scaled smoothly.
    // Answers false (drawing nothing) when there is no such picture.
    static bool drawNamed(QPainter& painter, const QString& name, const QRectF& rect);
};

} // namespace plat
