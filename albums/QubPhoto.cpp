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
    if (view->clipsToBounds())
        capture = view->grab().copy();
}
