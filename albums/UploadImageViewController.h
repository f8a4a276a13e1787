#pragma once

#include "services/AlbumRecords.h"

#include "platform/ui/TextField.h"
#include "platform/ui/ViewController.h"

#include <QImage>

#include <functional>

namespace plat {
class Button;
class ImageView;
} // namespace plat

// Posted once the service took a picture into a class album: the photo
// counts that album lists show are then old.
inline constexpr char AlbumPhotoUploadedNotification[] = "AlbumPhotoUploadedNotification";

// Uploads one picture with a caption into a class album: the album the
// opener gives (type 0) or one the user chooses among the class albums
// they created (type 1).
class UploadImageViewController : public plat::ViewController, public plat::TextFieldDelegate {
    Q_OBJECT
public:
    static constexpr int MaxCaptionLength = 140;
    // The picture's JPEG quality: small enough to send quickly, good enough
    // to look at full screen.
    static constexpr double JpegQuality = 0.5;

    UploadImageViewController();
    ~UploadImageViewController() override;

    QImage image;
    int type = 0;
    QString albumName;
    ClassPhotoGetAlbumsModel entity;
    std::function<void()> updateblock;
    bool didChooseFolder = false;

    plat::ImageView* imageView = nullptr;
    plat::TextField* folderTextField = nullptr;
    plat::TextField* textField = nullptr;
    plat::Button* chooseButton = nullptr;

    void viewDidLoad() override;
    void viewDidLayoutSubviews() override;
    void onBack();
    void onChooseFolder();
    void onSend();
    bool textFieldShouldReturn(plat::TextField* textField) override;

private:
    bool sending_ = false;
};
