#pragma once

#include <QPixmap>
#include <QSizeF>

class UIImage_STExt {
public:
    // The largest size with the picture's aspect ratio that fits `target`
    // (scaling up as well as down). Nothing is drawn. A picture without area
    // gives an empty size.
    static QSizeF resizeToSize(const QSizeF& pictureSize, const QSizeF& target);
    static QSizeF resizeToSize(const QPixmap& picture, const QSizeF& target);
};
