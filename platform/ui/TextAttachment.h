#pragma once

#include <QPixmap>
#include <QPointF>
#include <QRectF>
#include <QSizeF>

class QPainter;

namespace plat {

// Something drawn inside a text view's text in place of one character
// (U+FFFC in the view's text): by default a picture at a given size; a
// subclass may draw anything. Its bottom sits on the line's baseline,
// moved by cellBaselineOffset().
class TextAttachment {
public:
    TextAttachment() = default;
    // The picture drawn at `size` points; an empty size takes the picture's own.
    explicit TextAttachment(const QPixmap& picture, const QSizeF& size = {});
    virtual ~TextAttachment() = default;

    QPixmap picture() const { return picture_; }

    // The room it takes in the line, in points.
    virtual QSizeF attachmentSize();
    // Draws it filling `rect` (the rectangle attachmentSize() took).
    virtual void attachmentDrawInRect(QPainter& painter, const QRectF& rect);
    // Moves the drawing relative to its place on the baseline (y down).
    virtual QPointF cellBaselineOffset() { return {}; }

private:
    QPixmap picture_;
    QSizeF size_;
};

} // namespace plat
