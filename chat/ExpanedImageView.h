#pragma once

#include "platform/ui/View.h"

#include <QPixmap>
#include <QSizeF>

namespace plat {
class Button;
class ImageView;
class PinchGestureRecognizer;
class ScrollView;
} // namespace plat

// One chat picture over the whole window, under a title bar "图片" with a
// back button; a pinch zooms it up to three times the usable area (and
// down without limit), and a picture larger than the view scrolls.
class ExpanedImageView : public plat::View {
    Q_OBJECT
public:
    explicit ExpanedImageView(const QRect& frame, QWidget* parent = nullptr);

    // The height under the title bar that a picture is fitted into.
    static int usableHeight();

    void setImage(const QPixmap& image);
    // Loads the picture of a file path or a remote address (downloader).
    void setImageAddress(const QString& address);
    // Fits a picture of that size into the view (see usableHeight()).
    void setSize(const QSizeF& size);
    void scaGesture(plat::PinchGestureRecognizer* pinch);
    void closeSelf();

    QSizeF originalSize() const { return originalSize_; }
    plat::ImageView* expandImageview = nullptr;
    plat::ScrollView* bg = nullptr;
    plat::Button* backButton = nullptr;
    plat::PinchGestureRecognizer* pinch = nullptr;

private:
    void placeImage(const QSizeF& size);

    qreal lastScale_ = 1;
    QSizeF originalSize_;
    quint64 download_ = 0;
};
