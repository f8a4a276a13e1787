/*
 * Draws chat bubbles as pictures in code and makes the wave view for voice bubbles. Side numbers
 * are reduced to sent or received, where any value but Sending counts as received.
 */
#include "chat/socketchat/TavoMessageBubbleFactory.h"

#include "chat/socketchat/TavoMessage.h"
#include "chat/socketchat/TavoVoiceAnimationView.h"

#include <QPainter>

namespace TavoMessageBubbleFactory {

// The tail's base lies 1 point inside the body so that united() merges both into one outline. For
// a received bubble in a rect from 0, 0 and 100 wide, the body spans x 7 to 100 and the tail's tip
// is at 0, 17, between y 12 and 22.
QPainterPath bubblePath(const QRectF& rect, bool received)
{
    const qreal radius = 6;
    const qreal tailTop = rect.top() + 12;
    QRectF body = rect.adjusted(received ? kTailWidth : 0, 0, received ? 0 : -kTailWidth, 0);
    QPainterPath path;
    path.addRoundedRect(body, radius, radius);
    QPainterPath tail;
    if (received) {
        tail.moveTo(body.left() + 1, tailTop);
        tail.lineTo(rect.left(), tailTop + 5);
        tail.lineTo(body.left() + 1, tailTop + 10);
    } else {
        tail.moveTo(body.right() - 1, tailTop);
        tail.lineTo(rect.right(), tailTop + 5);
        tail.lineTo(body.right() - 1, tailTop + 10);
    }
    tail.closeSubpath();
    return path.united(tail);
}

QPixmap bubbleImageViewForType(qint64 bubbleMessageType, int style, qint64 mediaType, const QSize& size)
{
    Q_UNUSED(style)
    if (size.isEmpty())
        return {};
    const bool received = bubbleMessageType != TavoBubbleMessageTypeSending;
    // Twice the pixels per point; after setDevicePixelRatio() the painting below is in points.
    const qreal ratio = 2.0;
    QPixmap picture(size * ratio);
    picture.setDevicePixelRatio(ratio);
    picture.fill(Qt::transparent);
    QPainter painter(&picture);
    painter.setRenderHint(QPainter::Antialiasing);
    QColor fill = received ? QColor(Qt::white) : QColor(0xa0, 0xe7, 0x5a);
    if (mediaType == TavoMessageMediaTypeVoice)
        fill = received ? QColor(0xfa, 0xfa, 0xfa) : QColor(0xb2, 0xec, 0x78);
    painter.setBrush(fill);
    painter.setPen(QPen(received ? QColor(0xd9, 0xd9, 0xd9) : QColor(0x8c, 0xcf, 0x4c), 1.0));
    // The half-point inset keeps the 1-point pen, centred on the outline, inside the picture.
    painter.drawPath(bubblePath(QRectF(0.5, 0.5, size.width() - 1.0, size.height() - 1.0), received));
    return picture;
}

TavoVoiceAnimationView* voiceAnimationView(qint64 bubbleMessageType, QWidget* parent)
{
    return new TavoVoiceAnimationView(bubbleMessageType != TavoBubbleMessageTypeSending, parent);
}

} // namespace TavoMessageBubbleFactory
