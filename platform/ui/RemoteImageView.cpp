/*
 * Loads a picture by address through the shared ImageDownloader and shows a placeholder meanwhile.
 * setImageURL() and a growing resize both end in load(), which cancels the request under way
 * before starting another, so pending_ names one request at most. The show and hide events pass
 * the view's visibility on to that request.
 */
#include "platform/ui/RemoteImageView.h"

#include <QPointer>

#include <algorithm>

namespace plat {

RemoteImageView::RemoteImageView(QWidget* parent) : ImageView(parent) {}

RemoteImageView::RemoteImageView(const QRect& frame, QWidget* parent) : ImageView(frame, parent) {}

RemoteImageView::~RemoteImageView()
{
    cancelPending();
}

void RemoteImageView::setPlaceholderImage(const QPixmap& image)
{
    placeholder_ = image;
    // With no load under way and an address or a picture set, the new placeholder waits for the
    // next load(false).
    if (isLoading() || (url_.isEmpty() && this->image().isNull()))
        setImage(image);
}

// An address that failed before giving a picture has neither pending_ nor loaded_ set, so setting
// it again tries once more.
void RemoteImageView::setImageURL(const QUrl& url, ImageDownloader::CacheOption option)
{
    // The same picture asked again (a row laid out anew) stays as it is.
    if (url == url_ && option == option_ && (pending_ != 0 || loaded_) && decodeSize() == asked_)
        return;
    url_ = url;
    option_ = option;
    load(false);
}

QSize RemoteImageView::decodeSize() const
{
    if (size().isEmpty())
        return {};
    // A 100x50 view on a 1x screen asks for 200x100, or 100x50 with decodesAtViewSize_; on a 3x
    // screen both give 300x150.
    const qreal ratio = decodesAtViewSize_ ? devicePixelRatioF() : std::max<qreal>(2, devicePixelRatioF());
    return (QSizeF(size()) * ratio).toSize();
}

void RemoteImageView::load(bool keepShown)
{
    cancelPending();
    if (!keepShown) {
        setImage(placeholder_);
        loaded_ = false;
    }
    // The callback can outlive the view, so it holds a weak pointer and tests it first.
    QPointer<RemoteImageView> self(this);
    asked_ = decodeSize();
    // Shown now while visible: a view built before its screen shows is
    // told when it does.
    const ImageAsker asker{requester_, isVisible()};
    pending_ = ImageDownloader::shared().loadImage(
        url_,
        [self](const QPixmap& image) {
            if (!self)
                return;
            self->pending_ = 0;
            if (!image.isNull()) {
                self->loaded_ = true;
                self->setImage(image);
                emit self->imageLoaded();
            } else if (!self->failure_.isNull()) {
                self->setImage(self->failure_);
            }
        },
        option_, asked_, asker);
}

void RemoteImageView::showEvent(QShowEvent* event)
{
    ImageView::showEvent(event);
    if (pending_ != 0)
        ImageDownloader::shared().setShownNow(pending_, true);
}

void RemoteImageView::hideEvent(QHideEvent* event)
{
    ImageView::hideEvent(event);
    if (pending_ != 0)
        ImageDownloader::shared().setShownNow(pending_, false);
}

void RemoteImageView::resizeEvent(QResizeEvent* event)
{
    ImageView::resizeEvent(event);
    // Grown past what the picture was decoded for: asked for again at the
    // new size, the picture shown until then.
    const QSize wanted = decodeSize();
    // An invalid asked_ means the picture was requested whole, so growing needs no new request.
    if (!url_.isEmpty() && asked_.isValid() && wanted.isValid()
        && (wanted.width() > asked_.width() || wanted.height() > asked_.height()))
        load(true);
}

void RemoteImageView::setPicture(const QPixmap& image)
{
    cancelPending();
    // Without an address, a later resize does not load over the plain picture.
    url_ = QUrl();
    loaded_ = false;
    setImage(image);
}

void RemoteImageView::cancelPending()
{
    if (pending_ != 0)
        ImageDownloader::shared().cancel(pending_);
    pending_ = 0;
}

} // namespace plat
