#pragma once

#include "QubPhoto.h"

#include "platform/ui/ScrollView.h"
#include "platform/ui/WeakDelegate.h"

#include <QTimer>

namespace plat {
class ActivityIndicatorView;
class ImageView;
class PinchGestureRecognizer;
} // namespace plat

class QubPhotoView;

class QubPhotoViewDelegate {
public:
    virtual ~QubPhotoViewDelegate() = default;
    virtual void photoViewImageFinishLoad(QubPhotoView* photoView) {}
    virtual void photoViewSingleTap(QubPhotoView* photoView) {}
    virtual void photoViewDidEndZoom(QubPhotoView* photoView) {}
};

// One page of the browser: the photo fitted to the page, zoomable by a
// pinch (1 to 3 times) and by a double tap (fit or twice the fit). It shows
// the placeholder and a spinner until the full picture has arrived through
// the image downloader, and keeps the placeholder when it cannot.
class QubPhotoView : public plat::ScrollView {
    Q_OBJECT
public:
    static constexpr double MaximumZoom = 3.0;

    QubPhotoView();
    ~QubPhotoView() override;

    void setPhotoViewDelegate(QubPhotoViewDelegate* delegate) { delegate_ = delegate; }
    unsigned photoBrowserType = 1;

    QubPhotoPtr photo() const { return photo_; }
    void setPhoto(const QubPhotoPtr& photo);

    plat::ImageView* imageView() const { return imageView_; }
    plat::PinchGestureRecognizer* pinch() const { return pinch_; }
    bool isLoading() const;
    double zoomScale() const { return zoom_; }
    void setZoomScale(double scale);
    // A double tap's zoom: to twice the fit, or back to the fit.
    void toggleZoom();
    // A tap on the page: the browser's single tap; a second one soon after
    // toggles the zoom.
    void tapped();

protected:
    void layoutSubviews() override;

private:
    void showPicture(const QPixmap& picture);
    void placeImage();

    plat::WeakDelegate<QubPhotoViewDelegate> delegate_;
    QubPhotoPtr photo_;
    plat::ImageView* imageView_ = nullptr;
    plat::ActivityIndicatorView* spinner_ = nullptr;
    plat::PinchGestureRecognizer* pinch_ = nullptr;
    quint64 pending_ = 0;
    double zoom_ = 1.0;
    double pinchStart_ = 1.0;
    QTimer secondTap_;
};
