/*
 * Shows one chat message on a page of its own: its text, its photo or video still, or its
 * location. Each page builds its views once, in viewDidLoad, and reads message_ there, so the
 * message has to be set before the view loads. Without a message the page still opens, but with no
 * content.
 */
#include "chat/socketchat/TavoMessageViewers.h"

#include "emoji/LomRichTextView.h"

#include "platform/ui/Font.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/RemoteImageView.h"

#include <QUrl>

void TavoDisplayTextViewController::viewDidLoad()
{
    setTitle(QStringLiteral("消息"));
    view()->setBackgroundColor(Qt::white);
    // Leaves a margin of 15 on each side: a view 320 wide gives text 290 wide.
    auto* text = new LomRichTextView(QRect(15, 15, view()->width() - 30, view()->height() - 30), view());
    text->setFont(plat::Font::systemFont(20));
    text->setText(message_ ? message_->text() : QString());
    text->setAutoresizingMask(plat::View::FlexibleWidth | plat::View::FlexibleHeight);
}

void TavoDisplayMediaViewController::viewDidLoad()
{
    view()->setBackgroundColor(Qt::black);
    auto* picture = new plat::RemoteImageView(view()->bounds(), view());
    picture->setContentMode(plat::ImageView::ContentMode::ScaleAspectFit);
    picture->setAutoresizingMask(plat::View::FlexibleWidth | plat::View::FlexibleHeight);
    if (!message_)
        return;
    // Whatever is not a video is handled as a photo, including its title.
    const bool video = message_->messageMediaType() == TavoMessageMediaTypeVideo;
    setTitle(video ? QStringLiteral("视频") : QStringLiteral("照片"));
    const QImage shown = video ? message_->videoConverPhoto() : message_->photo();
    // Set before the address so the local picture is there while the remote one loads.
    picture->setPlaceholderImage(QPixmap::fromImage(shown));
    // Prefers the full picture's address and falls back to the thumbnail's; both may be empty.
    const QString address =
        !message_->originPhotoUrl().isEmpty() ? message_->originPhotoUrl() : message_->thumbnailUrl();
    // A video shows just its still, even when the message has an address.
    if (!video && !address.isEmpty())
        picture->setImageURL(QUrl(address));
    else
        picture->setPicture(QPixmap::fromImage(shown));
}

void TavoDisplayLocationViewController::viewDidLoad()
{
    setTitle(QStringLiteral("位置"));
    view()->setBackgroundColor(Qt::white);
    // Keeps the bottom 60 for the address: at a height of 480 the map ends at 420 and the label
    // runs from 425 to 475.
    auto* map = new plat::ImageView(QRect(0, 0, view()->width(), view()->height() - 60), view());
    map->setContentMode(plat::ImageView::ContentMode::ScaleAspectFill);
    // Aspect fill can draw beyond the frame; clipping keeps the map picture off the address.
    map->setClipsToBounds(true);
    auto* address = new plat::Label(QRect(15, view()->height() - 55, view()->width() - 30, 50), view());
    address->setNumberOfLines(2);
    address->setFont(plat::Font::systemFont(15));
    if (!message_)
        return;
    map->setImage(QPixmap::fromImage(message_->localPositionPhoto()));
    address->setText(message_->geolocations());
}
