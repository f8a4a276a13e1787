/*
 * Builds a row of remote pictures from the public list `photos`. Assigning the list draws nothing
 * by itself, so a caller sets it first and then calls reloadData().
 */
#include "im/TavoContactPhotosView.h"

#include "platform/ui/Image.h"
#include "platform/ui/RemoteImageView.h"

#include <QUrl>

TavoContactPhotosView::TavoContactPhotosView(const QRect& frame, QWidget* parent) : plat::View(frame, parent)
{
    setClipsToBounds(true);
}

void TavoContactPhotosView::reloadData()
{
    for (QWidget* child : subviews())
        delete child;
    // For the list a, b, a the third picture is placed at x 0 over the first, and the slot at x
    // 130 stays blank.
    for (const QString& address : std::as_const(photos)) {
        // An address listed twice stands where it is first listed.
        const int position = int(photos.indexOf(address));
        auto* picture = new plat::RemoteImageView(QRect(65 * position, 0, 60, 60), this);
        picture->setUserInteractionEnabled(false);
        picture->setPlaceholderImage(plat::Image::named(QStringLiteral("chat-index_icon1")));
        picture->setImageURL(QUrl(address));
        picture->show();
    }
}
