/*
 * Renders a widget into an image, either as grab() delivers it or at a given pixel ratio; a null
 * view gives a null image.
 */
#include "platform/ui/Snapshot.h"

namespace plat {

QImage snapshot(QWidget* view)
{
    if (!view)
        return {};
    view->ensurePolished();
    return view->grab().toImage();
}

QImage snapshot(QWidget* view, qreal devicePixelRatio)
{
    if (!view || devicePixelRatio <= 0)
        return {};
    view->ensurePolished();
    // A 50 x 30 view at ratio 2 gets 100 x 60 pixels.
    QImage image((QSizeF(view->size()) * devicePixelRatio).toSize(), QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(devicePixelRatio);
    // A new QImage's pixels are uninitialised.
    image.fill(Qt::transparent);
    view->render(&image, QPoint(), QRegion(view->rect()),
                 QWidget::DrawWindowBackground | QWidget::DrawChildren | QWidget::IgnoreMask);
    return image;
}

} // namespace plat
