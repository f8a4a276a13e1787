#pragma once

#include "platform/ui/ActionSheet.h"
#include "platform/ui/View.h"

#include <QPixmap>
#include <QSizeF>

namespace plat {
class Button;
class ImageView;
class Label;
class PinchGestureRecognizer;
class ScrollView;
} // namespace plat

// One chat picture over the whole window, under a title bar "图片" with a
// back button; a pinch zooms it up to three times the usable area (and
// down without limit), and a picture larger than the view scrolls. The
// bar's action button offers to save the picture to the photo album; a
// picture that cannot be had says so.
class ExpanedImageView : public plat::View, public plat::ActionSheetDelegate {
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
    // The action button: a sheet offering "保存到相册", once the picture is there.
    void showActions();
    void clickedButtonAtIndex(plat::ActionSheet* actionSheet, int buttonIndex) override;

    QSizeF originalSize() const { return originalSize_; }
    plat::ImageView* expandImageview = nullptr;
    plat::ScrollView* bg = nullptr;
    plat::Button* backButton = nullptr;
    plat::Button* actionButton = nullptr;
    // "图片加载失败" in place of a picture that did not load.
    plat::Label* failureLabel = nullptr;
    plat::PinchGestureRecognizer* pinch = nullptr;

private:
    void placeImage(const QSizeF& size);

    qreal lastScale_ = 1;
    QSizeF originalSize_;
    quint64 download_ = 0;
};
