/*
 * Lays out one remote picture per address in a row inside a scroll view and logs the index of a
 * tapped one.
 */
#include "feed/imageareaView.h"

#include "feed/FeedLog.h"

#include "platform/ui/Image.h"
#include "platform/ui/RemoteImageView.h"

#include <QUrl>

imageareaView::imageareaView(const QRect& frame, const QStringList& imageurls, QWidget* parent)
    : plat::ScrollView(frame, parent)
    , imageurls_(imageurls)
{
    for (int i = 0; i < imageurls.size(); ++i) {
        // Steps of 50 leave a gap of 6 between pictures: the third spans x 100 to 144.
        auto* picture = new plat::RemoteImageView(QRect(50 * i, 0, 44, 44), this);
        picture->setTag(i);
        picture->setContentMode(plat::ImageView::ContentMode::ScaleAspectFit);
        picture->setPlaceholderImage(plat::Image::named(QStringLiteral("chat-index_icon1.png")));
        picture->setImageURL(QUrl(imageurls[i]));
        picture->setUserInteractionEnabled(true);
        // i is captured by value, so each handler keeps its own index after the loop ends.
        picture->addTapHandler([this, i] { tapimage(i); });
    }
}

void imageareaView::tapimage(int tag)
{
    qCInfo(lcFeed) << "tapimage tag" << tag;
}
