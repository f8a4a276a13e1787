/*
 * Shows one photo in a scroll view that can be zoomed, and loads its full picture on demand.
 * setPhoto is the entry point for each reuse: it cancels the running load, resets the zoom, and
 * shows either the picture already held by the photo or the placeholder while a download runs.
 * Pinches and double taps both end in setZoomScale, and placeImage turns the zoom and the view's
 * size into frame, content size and scrolling. A finished picture is stored in the shared photo
 * before the delegate hears of it.
 */
#include "QubPhotoView.h"

#include "platform/net/ImageDownloader.h"
#include "platform/ui/ActivityIndicatorView.h"
#include "platform/ui/Color.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/PinchGestureRecognizer.h"

#include <QApplication>

QubPhotoView::QubPhotoView()
{
    setBackgroundColor(plat::Color::clear());
    setShowsHorizontalScrollIndicator(false);
    setShowsVerticalScrollIndicator(false);
    // Unzoomed, the page takes no touches of its own: drags page the
    // browser and taps reach the browser's paging view.
    setScrollEnabled(false);
    imageView_ = new plat::ImageView(QRect(), this);
    imageView_->setContentMode(plat::ImageView::ContentMode::ScaleAspectFit);
    imageView_->setUserInteractionEnabled(false);
    spinner_ = new plat::ActivityIndicatorView(plat::ActivityIndicatorView::Style::White, this);
    spinner_->setHidesWhenStopped(true);
    // The gesture's scale is applied to the zoom it began with, not to the current one, which
    // would compound at every step. Starting at 2.0, a scale of 1.2 gives 2.4, and 0.4 gives 0.8,
    // which is held at 1.0.
    pinch_ = new plat::PinchGestureRecognizer(this, [this](plat::PinchGestureRecognizer* recognizer) {
        if (recognizer->state() == plat::PinchGestureRecognizer::State::Began)
            pinchStart_ = zoom_;
        setZoomScale(pinchStart_ * recognizer->scale());
    });
    secondTap_.setSingleShot(true);
    secondTap_.setInterval(QApplication::doubleClickInterval());
    connect(this, &plat::ScrollView::tappedAt, this, [this] { tapped(); });
}

QubPhotoView::~QubPhotoView()
{
    if (pending_)
        plat::ImageDownloader::shared().cancel(pending_);
}

bool QubPhotoView::isLoading() const
{
    // 0 stands for no running load, so each path that ends or cancels one resets the id.
    return pending_ != 0;
}

// A null photo empties the page. Setting the same photo again keeps its picture but returns the
// zoom to 1.
void QubPhotoView::setPhoto(const QubPhotoPtr& photo)
{
    if (pending_) {
        plat::ImageDownloader::shared().cancel(pending_);
        pending_ = 0;
    }
    // A page let go lets its full picture go too (the image cache may keep
    // it a while), so paging through a long album keeps only the pages in
    // view in memory.
    if (photo_ && photo_ != photo)
        photo_->image = QPixmap();
    photo_ = photo;
    zoom_ = 1.0;
    if (!photo_) {
        showPicture(QPixmap());
        return;
    }
    if (!photo_->image.isNull()) {
        showPicture(photo_->image);
        return;
    }
    showPicture(photo_->placeholder);
    if (!photo_->url.isValid() || photo_->url.isEmpty())
        return;
    spinner_->startAnimating();
    QPointer<QubPhotoView> self(this);
    const QubPhotoPtr wanted = photo_;
    // The answer counts only if the view still exists and still shows the photo it was asked for,
    // since a recycled page may have moved on.
    pending_ = plat::ImageDownloader::shared().loadImage(photo_->url, [self, wanted](const QPixmap& picture) {
        if (!self || self->photo_ != wanted)
            return;
        self->pending_ = 0;
        self->spinner_->stopAnimating();
        if (picture.isNull())
            return; // the placeholder stays
        // Stored before the delegate call, so a handler that reads the photo's image finds the
        // full picture.
        wanted->image = picture;
        self->showPicture(picture);
        if (QubPhotoViewDelegate* d = self->delegate_.get())
            d->photoViewImageFinishLoad(self);
    });
}

void QubPhotoView::showPicture(const QPixmap& picture)
{
    imageView_->setImage(picture);
    placeImage();
}

void QubPhotoView::layoutSubviews()
{
    plat::ScrollView::layoutSubviews();
    placeImage();
}

// A 320 x 480 page at zoom 2 gets a 640 x 960 image and content size. At zoom 1 scrolling is
// switched off and the offset returns to the origin. The spinner is placed from the page size, not
// the zoomed one.
void QubPhotoView::placeImage()
{
    const QSize page = size();
    const QSize content(int(page.width() * zoom_), int(page.height() * zoom_));
    imageView_->setFrame(QRect(QPoint(0, 0), content));
    setContentSize(content);
    spinner_->setFrame(QRect(page.width() / 2 - 18, page.height() / 2 - 18, 36, 36));
    setScrollEnabled(zoom_ > 1.0);
    if (zoom_ <= 1.0)
        setContentOffset(QPoint(0, 0));
}

void QubPhotoView::setZoomScale(double scale)
{
    // Both values compared below are at least 1, where a relative comparison such as qFuzzyCompare
    // is dependable.
    const double next = qBound(1.0, scale, MaximumZoom);
    if (qFuzzyCompare(next, zoom_))
        return;
    // Keep the point at the page's centre where it is.
    const QPointF centre = (QPointF(contentOffset()) + QPointF(width() / 2.0, height() / 2.0)) / zoom_;
    zoom_ = next;
    // Sets the new content size first, because the offset limits below are computed from it. On a
    // 320 wide page going from 1 to 2, the centre is 160, so the offset becomes 160 * 2 - 160 =
    // 160, within the limit of 320.
    placeImage();
    if (zoom_ > 1.0) {
        const QPointF offset = centre * zoom_ - QPointF(width() / 2.0, height() / 2.0);
        const QPoint max(contentSize().width() - width(), contentSize().height() - height());
        setContentOffset(QPoint(qBound(0, int(offset.x()), max.x()), qBound(0, int(offset.y()), max.y())));
    }
}

void QubPhotoView::toggleZoom()
{
    setZoomScale(zoom_ > 1.0 ? 1.0 : 2.0);
}

// The first tap is reported at once instead of waiting for a possible second one, so a double tap
// sends one single tap and then zooms. Stopping the timer makes a third tap count as a new first
// one.
void QubPhotoView::tapped()
{
    if (secondTap_.isActive()) {
        secondTap_.stop();
        toggleZoom();
        return;
    }
    secondTap_.start();
    if (QubPhotoViewDelegate* d = delegate_.get())
        d->photoViewSingleTap(this);
}
