/*
 * Measures and paints a picture that stands in a line of text.
 */
#include "platform/ui/TextAttachment.h"

#include "platform/ui/Image.h"

#include <QPainter>

namespace plat {

TextAttachment::TextAttachment(const QPixmap& picture, const QSizeF& size) : picture_(picture), size_(size) {}

QSizeF TextAttachment::attachmentSize()
{
    // A size counts as empty when either side is zero or less, so 20 by 0 falls back to the
    // picture's own size.
    if (!size_.isEmpty())
        return size_;
    return QSizeF(Image::pointSize(picture_));
}

void TextAttachment::attachmentDrawInRect(QPainter& painter, const QRectF& rect)
{
    if (picture_.isNull())
        return;
    painter.save();
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawPixmap(rect, picture_, QRectF(picture_.rect()));
    painter.restore();
}

} // namespace plat
