#pragma once

#include "platform/ui/ViewController.h"
#include "platform/ui/WeakDelegate.h"

#include <QImage>
#include <QRectF>

namespace plat {

class Button;
class ImageCropperViewController;

class ImageCropperDelegate {
public:
    virtual ~ImageCropperDelegate() = default;
    // The part of the picture under the crop frame, at the picture's own
    // resolution.
    virtual void didFinished(ImageCropperViewController* cropper, const QImage& editedImage) {}
    virtual void imageCropperDidCancel(ImageCropperViewController* cropper) {}
};

// Cuts a part out of a picture: the picture lies under a fixed crop frame;
// the user drags it and zooms it (wheel) between the size that fills the
// screen's width and `limitScaleRatio` times that, always covering the
// frame, then confirms ("确定") or cancels ("取消"). The cropper never
// dismisses itself; its presenter does.
class ImageCropperViewController : public ViewController {
    Q_OBJECT
public:
    ImageCropperViewController(const QImage& image, const QRect& cropFrame, qreal limitScaleRatio);

    void setDelegate(ImageCropperDelegate* delegate) { delegate_ = delegate; }
    QImage originalImage() const { return image_; }
    QRect cropFrame() const { return cropFrame_; }

    // Where the picture lies now, in the view's coordinates.
    QRectF imageFrame() const { return frame_; }
    // What a finger's drag and a pinch do (kept within the limits).
    void moveBy(const QPointF& delta);
    void zoomBy(qreal factor, const QPointF& anchor);
    QImage croppedImage() const;

    Button* confirmButton() const { return confirm_; }
    Button* cancelButton() const { return cancel_; }

protected:
    void viewDidLoad() override;

private:
    class Canvas;
    void confirm();
    void cancel();
    qreal scale() const;
    void clamp();

    QImage image_;
    QRect cropFrame_;
    qreal limitRatio_;
    qreal minScale_ = 1;
    qreal maxScale_ = 1;
    QRectF frame_;
    WeakDelegate<ImageCropperDelegate> delegate_;
    Canvas* canvas_ = nullptr;
    Button* confirm_ = nullptr;
    Button* cancel_ = nullptr;
};

} // namespace plat
