#pragma once

#include "platform/ui/TextField.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/WeakDelegate.h"

#include <QImage>
#include <QPointer>

class UploadPic_sqViewController;

namespace plat {
class BarButtonItem;
class Button;
class ImageView;
class Label;
} // namespace plat

class UploadPic_sqViewControllerDelegate {
public:
    virtual ~UploadPic_sqViewControllerDelegate() = default;
    // The picture is in its album.
    virtual void UploadPic_sqViewControllerDidUploadPic(UploadPic_sqViewController* sender) = 0;
};

// Uploads one picture with a caption of at most 30 characters into the
// album kept under the user defaults `aid` and `aidname`; the album chooser
// changes that album. The picture arrives by `UploadPicNotification`, which
// the screen takes from its creation.
class UploadPic_sqViewController : public plat::ViewController, public plat::TextFieldDelegate {
    Q_OBJECT
public:
    static constexpr int MaxCaptionLength = 30;
    static inline const QString UploadPicNotification = QStringLiteral("UploadPicNotification");

    UploadPic_sqViewController();
    ~UploadPic_sqViewController() override;

    void setDelegate(UploadPic_sqViewControllerDelegate* delegate) { delegate_ = delegate; }

    QImage img;
    QString aid;
    QString aidname;

    QPointer<plat::ImageView> pic;
    QPointer<plat::Label> albumName;
    QPointer<plat::TextField> picDesc;
    QPointer<plat::Button> changeAlbumButton;
    QPointer<plat::BarButtonItem> uploadItem;

    void showImg(const QImage& image);
    void uploadpic();
    void cancel();
    void changeAlbum();
    void backTap();
    void dismissKeyBoard();
    void showMsg(const QString& text);

    bool shouldChangeCharactersInRange(plat::TextField* textField, const plat::Range& range,
                                       const QString& replacementString) override;
    bool textFieldShouldReturn(plat::TextField* textField) override;

protected:
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;

private:
    void observePicture();
    void setUploadEnabled(bool enabled);

    plat::WeakDelegate<UploadPic_sqViewControllerDelegate> delegate_;
};
