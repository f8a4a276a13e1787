#include "QubPhoto.h"

#include "platform/ui/ImageView.h"

plat::ImageView* QubPhoto::srcImageView() const
{
    return srcImageView_;
}

void QubPhoto::setSrcImageView(plat::ImageView* view)
{
    srcImageView_ = view;
    if (!view)
        return;
    placeholder = view->image();
    if (!view->clipsToBounds())
        return;
    // Every photo of an album opened from one thumbnail takes the same
    // snapshot: it is taken once and shared.
    static QPointer<plat::ImageView> lastView;
    static qint64 lastImage = 0;
    static QPixmap lastCapture;
    if (lastView != view || lastImage != view->image().cacheKey() || lastCapture.isNull()) {
        lastView = view;
        lastImage = view->image().cacheKey();
        lastCapture = view->grab();
    }
    capture = lastCapture;
}
