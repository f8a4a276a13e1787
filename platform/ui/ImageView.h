#pragma once

#include "platform/ui/View.h"

#include <QPixmap>

namespace plat {

// Shows one picture. Takes no touches unless user interaction is turned on
// (like the platform's image view). With a corner radius and clipsToBounds
// the picture is drawn with round corners.
class ImageView : public View {
    Q_OBJECT
public:
    enum class ContentMode { ScaleToFill, ScaleAspectFit, ScaleAspectFill, Center, Top, Bottom, Left, Right };

    explicit ImageView(QWidget* parent = nullptr);
    explicit ImageView(const QPixmap& image, QWidget* parent = nullptr);
    ImageView(const QRect& frame, QWidget* parent);

    QPixmap image() const { return image_; }
    void setImage(const QPixmap& image);
    QPixmap highlightedImage() const { return highlightedImage_; }
    void setHighlightedImage(const QPixmap& image);
    bool isHighlighted() const { return highlighted_; }
    void setHighlighted(bool highlighted);
    ContentMode contentMode() const { return contentMode_; }
    void setContentMode(ContentMode mode);
    // A stretchable picture (a bubble): the left `leftCap` and top `topCap`
    // points and the matching right and bottom edges (the rest of the
    // picture but its middle point) keep their size, the middle stretches.
    // 0, 0 draws the picture by the content mode.
    void setStretchCaps(int leftCap, int topCap);
    QPoint stretchCaps() const { return caps_; }

    // The picture's size in points.
    QSize sizeThatFits(const QSize& size) const override;
    // Where the picture lands in a rectangle under a content mode.
    static QRectF placement(const QSizeF& picture, const QRectF& bounds, ContentMode mode);
    // The thinnest a picture shown on a page of its own is across, in points.
    static constexpr qreal Thinnest = 20;
    // A picture's size as laid out on such a page, grown in its own shape
    // until neither side is under Thinnest: a strip is shown thick enough to
    // be seen, its length scrolled along, never stretched.
    static QSizeF thickEnough(const QSizeF& shown);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QPixmap image_;
    QPixmap highlightedImage_;
    bool highlighted_ = false;
    ContentMode contentMode_ = ContentMode::ScaleToFill;
    QPoint caps_;
};

} // namespace plat
