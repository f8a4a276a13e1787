#pragma once

#include "platform/net/ImageDownloader.h"
#include "platform/ui/ImageView.h"

#include <QUrl>

namespace plat {

// An image view that shows a picture from an address (a file's too): its
// placeholder until the picture has arrived (through the shared
// ImageDownloader and its caches, decoded off the main thread), then the
// picture; a picture that cannot be had, or is too large to decode, leaves
// the placeholder or shows the failure picture. The picture is decoded in
// its turn (shown now while the view is visible, for the requester the
// screen named) and no larger than the view can show it: to cover twice the
// view's size (the phone's 2x screen), and asked for again should the view
// grow past that. Setting a plain picture, or another address, drops a
// download still on its way.
class RemoteImageView : public ImageView {
    Q_OBJECT
public:
    explicit RemoteImageView(QWidget* parent = nullptr);
    RemoteImageView(const QRect& frame, QWidget* parent);
    ~RemoteImageView() override;

    QPixmap placeholderImage() const { return placeholder_; }
    void setPlaceholderImage(const QPixmap& image);

    void setImageURL(const QUrl& url,
                     ImageDownloader::CacheOption option = ImageDownloader::CacheOption::MemoryAndDisk);
    QUrl imageURL() const { return url_; }
    // Whether a download is still on its way.
    bool isLoading() const { return pending_ != 0; }

    // A plain picture; no address.
    void setPicture(const QPixmap& image);

    // Whether pictures by address come decoded at the size the view has in
    // the screen's pixels, not twice it: for thumbnails of a dense grid.
    void setDecodesAtViewSize(bool decodes) { decodesAtViewSize_ = decodes; }

    // Shown in place of the placeholder when the address gives no picture
    // (none: the placeholder stays).
    void setFailureImage(const QPixmap& image) { failure_ = image; }

    // Who the pictures it shows come from (a chat message's sender, an
    // album's owner, a feed item's author): their decodes take turns with
    // other requesters' (ImageAsker). Set before the address.
    void setRequester(const QString& requester) { requester_ = requester; }
    QString requester() const { return requester_; }

signals:
    // The picture by address arrived and is shown.
    void imageLoaded();

protected:
    void resizeEvent(QResizeEvent* event) override;
    // A picture on its way is shown now while the view is visible: a cell
    // scrolled out of view (hidden until reused) lets others go first.
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void load(bool keepShown);
    // The size in pixels the picture is decoded to cover (none: whole).
    QSize decodeSize() const;
    void cancelPending();

    QPixmap placeholder_;
    QPixmap failure_;
    QUrl url_;
    QString requester_;
    ImageDownloader::CacheOption option_ = ImageDownloader::CacheOption::MemoryAndDisk;
    QSize asked_;
    quint64 pending_ = 0;
    bool loaded_ = false; // the picture shown came from the address
    bool decodesAtViewSize_ = false;
};

} // namespace plat
