#pragma once

#include <QPainterPath>
#include <QPixmap>
#include <QRectF>
#include <QSize>

class TavoVoiceAnimationView;
class QWidget;

// The look of the web-socket chat's bubbles: a rounded body with a small tail at
// the top of the speaker's side, green for the user's own messages (right)
// and white for received ones (left).
namespace TavoMessageBubbleFactory {

// Room the tail takes beside the body.
inline constexpr int kTailWidth = 7;

// The bubble's outline in `rect`.
QPainterPath bubblePath(const QRectF& rect, bool received);

// The bubble picture of a side (TavoBubbleMessageType), style and media
// type at a size (a voice bubble is a little paler than a text bubble).
QPixmap bubbleImageViewForType(qint64 bubbleMessageType, int style, qint64 mediaType, const QSize& size);

// The sound waves of a voice bubble on that side.
TavoVoiceAnimationView* voiceAnimationView(qint64 bubbleMessageType, QWidget* parent);

} // namespace TavoMessageBubbleFactory
