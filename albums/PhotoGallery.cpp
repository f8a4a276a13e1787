/*
 * Turns a list of addresses into page records and pushes a browser over them. The navigation stack
 * is looked up before anything is allocated, so a screen without one leaves nothing to free.
 */
#include "PhotoGallery.h"

#include "QubPhotoBrowser.h"

#include "platform/ui/Image.h"
#include "platform/ui/NavigationController.h"

namespace photogallery {

QubPhotoBrowser* push(plat::ViewController* screen, const QStringList& addresses)
{
    plat::NavigationController* nav = screen->navigationController();
    if (!nav)
        return nullptr;
    QList<QubPhotoPtr> photos;
    for (const QString& address : addresses) {
        auto page = std::make_shared<QubPhoto>();
        page->url = QUrl(address);
        page->placeholder = plat::Image::named(QStringLiteral("pic_default.png"));
        photos.append(page);
    }
    auto* gallery = new QubPhotoBrowser();
    gallery->setPhotos(photos);
    // Set after the photos, because it marks the first-shown page among those already held.
    gallery->setCurrentPhotoIndex(0);
    nav->pushViewController(gallery, true);
    return gallery;
}

} // namespace photogallery
