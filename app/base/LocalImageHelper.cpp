/*
 * Builds paths and names for voice files, writes and removes such files, and makes picture
 * thumbnails. The folder depends on the signed-in user's id, so the same call gives another path
 * after a change of account. For thumbnails, getImageWithPath works out the target size and
 * imageWithImageSimple draws it.
 */
#include "app/base/LocalImageHelper.h"

#include "app/base/LoginUserUtil.h"

#include "platform/foundation/AppFolders.h"
#include "platform/foundation/DateFormatter.h"
#include "platform/foundation/WholeFile.h"
#include "platform/ui/Image.h"

#include <QFile>
#include <QFileInfo>
#include <QPainter>

#include <cmath>

QString LocalImageHelper::getStoredFilePath(bool)
{
    return plat::AppFolders::documents() + QStringLiteral("/uploadFile/") + LoginUserUtil::userId()
           + QStringLiteral("/file");
}

QString LocalImageHelper::getAudioNameFromCurrentTime()
{
    return plat::DateFormatter(QStringLiteral("yyyy-MM-dd HH:mm:ss:SSS")).stringFromDate(plat::now());
}

bool LocalImageHelper::saveAudioFileWithFileData(const QByteArray& data, const QString& path)
{
    if (!QFileInfo(QFileInfo(path).absolutePath()).isDir())
        return false;
    // Written whole: a failed write keeps the file that was there before.
    return plat::writeWholeFile(path, data);
}

bool LocalImageHelper::deleteCurrentFile(const QString& path)
{
    return QFileInfo(path).isFile() && QFile::remove(path);
}

QPixmap LocalImageHelper::getImageWithPath(const QString& path)
{
    const QPixmap picture = plat::Image::fromFile(path);
    if (picture.isNull())
        return {};
    // Sizes are compared in points: 200x100 pixels at a device pixel ratio of 2 are 100x50 and
    // come back unscaled.
    const QSizeF size = picture.deviceIndependentSize();
    const qreal w = size.width();
    const qreal h = size.height();
    if (w <= 100 && h <= 100)
        return picture;
    // The longer side becomes 100: 400x200 gives 100x50, and 200x300 gives about 66.7x100.
    const QSizeF thumbnail = h > w ? QSizeF(w * 100 / h, 100) : QSizeF(100, h * 100 / w);
    return imageWithImageSimple(picture, thumbnail);
}

QPixmap LocalImageHelper::imageWithImageSimple(const QPixmap& image, const QSizeF& scaledToSize)
{
    // Rounded up so that a fractional size is not cut off: 66.7x100 gets a 67x100 canvas, whose
    // last column is only partly covered.
    const QSize pixels(int(std::ceil(scaledToSize.width())), int(std::ceil(scaledToSize.height())));
    if (pixels.isEmpty())
        return {};
    QPixmap canvas(pixels);
    canvas.fill(Qt::transparent);
    QPainter painter(&canvas);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawPixmap(QRectF(QPointF(0, 0), scaledToSize), image, image.rect());
    painter.end();
    return canvas;
}
