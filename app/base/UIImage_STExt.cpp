/*
 * Fits a picture's size into a target without distorting it.
 */
#include "app/base/UIImage_STExt.h"

#include "platform/ui/Image.h"

QSizeF UIImage_STExt::resizeToSize(const QSizeF& pictureSize, const QSizeF& target)
{
    if (pictureSize.width() <= 0 || pictureSize.height() <= 0)
        return QSizeF(0, 0);
    // The smaller ratio keeps both sides inside: 200 x 100 into 100 x 100 gives min(0.5, 1), so
    // 100 x 50.
    const qreal scale = qMin(target.width() / pictureSize.width(), target.height() / pictureSize.height());
    return pictureSize * scale;
}

QSizeF UIImage_STExt::resizeToSize(const QPixmap& picture, const QSizeF& target)
{
    return resizeToSize(QSizeF(plat::Image::pointSize(picture)), target);
}
