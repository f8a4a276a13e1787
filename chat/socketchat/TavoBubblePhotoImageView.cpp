/*
 * Shows a chat picture clipped to the bubble outline, starting with the image it is handed and
 * swapping in the thumbnail once that has downloaded. Configuring stores the state and may start a
 * download; painting only reads that state. Reconfiguring or destroying the view first cancels a
 * download still pending.
 */
#include "chat/socketchat/TavoBubblePhotoImageView.h"

#include "chat/socketchat/TavoMessage.h"
#include "chat/socketchat/TavoMessageBubbleFactory.h"

#include "platform/net/ImageDownloader.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"

#include <QPainter>
#include <QPointer>
#include <QUrl>

TavoBubblePhotoImageView::TavoBubblePhotoImageView(QWidget* parent) : View(parent) {}

TavoBubblePhotoImageView::~TavoBubblePhotoImageView()
{
    cancelDownload();
}

void TavoBubblePhotoImageView::cancelDownload()
{
    if (download_)
        plat::ImageDownloader::shared().cancel(download_);
    download_ = 0;
}

void TavoBubblePhotoImageView::configureMessagePhoto(const QImage& photo, const QString& thumbnailUrl,
                                                     const QString& originPhotoUrl, qint64 bubbleMessageType)
{
    cancelDownload();
    photo_ = QPixmap::fromImage(photo);
    thumbnailUrl_ = thumbnailUrl;
    originPhotoUrl_ = originPhotoUrl;
    received_ = bubbleMessageType != TavoBubbleMessageTypeSending;
    const QUrl url(thumbnailUrl);
    if (!thumbnailUrl.isEmpty() && url.isValid()) {
        QPointer<TavoBubblePhotoImageView> self(this);
        download_ = plat::ImageDownloader::shared().loadImage(url, [self, thumbnailUrl](const QPixmap& image) {
            // The result can arrive after the view is gone or was configured for another
            // thumbnail; the guarded pointer and the address comparison drop it then.
            if (!self || self->thumbnailUrl_ != thumbnailUrl)
                return;
            self->download_ = 0;
            // A null result leaves the picture passed in on show.
            if (!image.isNull()) {
                self->photo_ = image;
                self->update();
            }
        });
    }
    update();
}

void TavoBubblePhotoImageView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const QPainterPath shape = TavoMessageBubbleFactory::bubblePath(QRectF(rect()), received_);
    painter.setClipPath(shape);
    painter.fillRect(rect(), QColor(0xe6, 0xe6, 0xe6));
    if (!photo_.isNull()) {
        // Aspect fill covers the whole rect: a 200x100 picture in a 100x100 view keeps its size,
        // and the clip cuts the overhang.
        const QRectF target = plat::ImageView::placement(plat::Image::pointSize(photo_), QRectF(rect()),
                                                         plat::ImageView::ContentMode::ScaleAspectFill);
        painter.drawPixmap(target, photo_, QRectF(photo_.rect()));
    }
    painter.setClipping(false);
    painter.setPen(QPen(QColor(0xd0, 0xd0, 0xd0), 1.0));
    painter.setBrush(Qt::NoBrush);
    // A pen 1 wide reaches 0.5 to each side of the path, so this inset keeps the outline within
    // the view.
    painter.drawPath(TavoMessageBubbleFactory::bubblePath(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), received_));
}
