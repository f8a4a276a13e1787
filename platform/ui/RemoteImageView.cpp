#include "platform/ui/RemoteImageView.h"

#include <QPointer>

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
    if (isLoading() || (url_.isEmpty() && this->image().isNull()))
        setImage(image);
}

void RemoteImageView::setImageURL(const QUrl& url, ImageDownloader::CacheOption option)
{
    cancelPending();
    url_ = url;
    setImage(placeholder_);
    QPointer<RemoteImageView> self(this);
    const QSize decodeSize =
        decodesAtViewSize_ && !size().isEmpty() ? (QSizeF(size()) * devicePixelRatioF()).toSize() : QSize();
    pending_ = ImageDownloader::shared().loadImage(
        url,
        [self](const QPixmap& image) {
            if (!self)
                return;
            self->pending_ = 0;
            if (!image.isNull())
                self->setImage(image);
        },
        option, decodeSize);
}

void RemoteImageView::setPicture(const QPixmap& image)
{
    cancelPending();
    url_ = QUrl();
    setImage(image);
}

void RemoteImageView::cancelPending()
{
    if (pending_ != 0)
        ImageDownloader::shared().cancel(pending_);
    pending_ = 0;
}

} // namespace plat
