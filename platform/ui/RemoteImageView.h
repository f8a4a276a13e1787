#pragma once

#include "platform/net/ImageDownloader.h"
#include "platform/ui/ImageView.h"

#include <QUrl>

namespace plat {

// An image view that shows a picture from an address: its placeholder until
// the picture has arrived (through the shared ImageDownloader and its
// caches), then the picture. Setting a plain picture, or another address,
// drops a download still on its way.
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

    // Whether pictures by address come decoded at the size the view has
    // when asked for (scaled down to cover it), not whole: for thumbnails.
    void setDecodesAtViewSize(bool decodes) { decodesAtViewSize_ = decodes; }

private:
    void cancelPending();

    QPixmap placeholder_;
    QUrl url_;
    quint64 pending_ = 0;
    bool decodesAtViewSize_ = false;
};

} // namespace plat
