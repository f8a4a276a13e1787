/*
 * Stacks a remote picture and a button over it in one frame, both 3 in from the edges at first.
 * setNewImage() reshapes and fills the picture; taps go to the button, which reports them to the
 * weakly held delegate, if there is one.
 */
#include "app/screens/ClassIconImageView.h"

#include "platform/ui/Button.h"
#include "platform/ui/Image.h"
#include "platform/ui/RemoteImageView.h"

#include <QPixmap>
#include <QUrl>

ClassIconImageView::ClassIconImageView(const QRect& frame, QWidget* parent) : plat::ImageView(frame, parent)
{
    const QRect inner(3, 3, frame.width() - 6, frame.height() - 6);
    classIconView = new plat::RemoteImageView(inner, this);
    classIconView->setUserInteractionEnabled(false);
    classIconBtn = new plat::Button(inner, this);
    classIconBtn->addTarget([this] { headIconClicked(); });
    // The outer view is an image view that takes no touches by default; the
    // button inside it must get them.
    setUserInteractionEnabled(true);
}

void ClassIconImageView::setNewImage(const QVariant& source, int inset, const QString& defaultImg)
{
    classIconView->setPlaceholderImage(defaultImg.isEmpty() ? QPixmap() : plat::Image::named(defaultImg));
    // For a 60 by 60 view and inset 3, side is 54 and the radius 27, which makes a circle; the
    // view must be square for that.
    const int side = width() - 2 * inset;
    classIconView->setFrame(QRect(inset, inset, side, height() - 2 * inset));
    classIconView->setClipsToBounds(true);
    classIconView->setCornerRadius(side / 2.0);
    // A source that is neither an address nor a picture ends in the last branch as a null pixmap.
    if (source.typeId() == QMetaType::QUrl)
        classIconView->setImageURL(source.toUrl());
    else if (source.typeId() == QMetaType::QString)
        classIconView->setImageURL(QUrl(source.toString()));
    else
        classIconView->setPicture(source.value<QPixmap>());
}

void ClassIconImageView::headIconClicked()
{
    if (ClassIconImageViewDelegate* delegate = m_headClkDelegate.get())
        delegate->headBeClicked();
}
