#pragma once

#include "platform/ui/TextField.h"
#include "platform/ui/ViewController.h"

#include <QImage>

namespace plat {
class Button;
class ImageView;
class Label;
} // namespace plat

// Uploads one picture with a caption to the chosen album. The picture comes
// with `UploadPicNotification`, posted by the grid right after it made this
// screen; the album is the stored `aid`/`aidname`, which the album chooser
// changes.
class UploadPicViewController : public plat::ViewController, public plat::TextFieldDelegate {
    Q_OBJECT
public:
    static inline const QString UploadPicNotification = QStringLiteral("UploadPicNotification");

    UploadPicViewController();
    ~UploadPicViewController() override;

    QImage picture;
    QString aid;
    QString aidname;
    QString ablumID;

    plat::ImageView* pic = nullptr;
    plat::Label* albumName = nullptr;
    plat::TextField* picDesc = nullptr;
    plat::Button* changeAlbumButton = nullptr;
    plat::Button* uploadButton = nullptr;
    plat::Button* cancelButton = nullptr;

    void showImg(const QImage& image);
    void uploadpic();
    void changeAlbum();
    void cancel();
    void backTap();
    void dismissKeyBoard();

    bool textFieldShouldReturn(plat::TextField* textField) override;

protected:
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewDidAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;

private:
    void observePicture();
    void showAlbum();

    bool sending_ = false;
};
