#pragma once

#include <QPixmap>
#include <QPointer>
#include <QString>
#include <QUrl>

#include <memory>

namespace plat {
class ImageView;
}

// One page of the photo browser: the full picture's address, what to show
// until it has arrived, and the picture once it has.
class QubPhoto {
public:
    QUrl url;
    QPixmap image; // the full picture, once loaded
    QPixmap placeholder;
    QPixmap capture;
    bool firstShow = false;
    bool save = false;
    int index = 0;
    QString description1; // the caption

    plat::ImageView* srcImageView() const;
    // Also takes the thumbnail's current picture as the placeholder (and a
    // snapshot of it when it clips to its bounds).
    void setSrcImageView(plat::ImageView* view);

private:
    QPointer<plat::ImageView> srcImageView_;
};

using QubPhotoPtr = std::shared_ptr<QubPhoto>;
