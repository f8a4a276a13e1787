#pragma once

#include "platform/graphics/PictureDecoder.h"
#include "platform/ui/Button.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/WeakDelegate.h"

#include <QImage>
#include <QPointer>
#include <QStringList>
#include <QUrl>
#include <QVariantMap>

#include <atomic>
#include <functional>
#include <memory>

namespace plat {

class CameraCaptureView;
class ImagePickerController;
class Label;
class ProgressHUD;

// What the picker tells its owner: the picked picture, or a cancel.
class ImagePickerControllerDelegate {
public:
    virtual ~ImagePickerControllerDelegate() = default;
    // `info` holds the picture (a QImage, upright) under OriginalImageKey and,
    // for a picture of the library, its address under ReferenceURLKey and its
    // file under ImageURLKey.
    virtual void didFinishPickingMediaWithInfo(ImagePickerController* picker, const QVariantMap& info) {}
    virtual void imagePickerControllerDidCancel(ImagePickerController* picker) {}
};

// The phone's picture picker. The photo library is a file chooser: once the
// picker has appeared it asks the chooser for a picture file and tells its
// delegate what came of it (a file that does not read as a picture is a
// cancel). The camera is available where the machine has one (Camera.h):
// the picker then shows its camera screen (CameraCaptureView) and hands back
// the picture taken. The picker never dismisses itself; its presenter does.
class ImagePickerController : public ViewController {
    Q_OBJECT
public:
    enum class SourceType { PhotoLibrary, Camera, SavedPhotosAlbum };
    enum class CameraDevice { Rear, Front };

    static constexpr const char* OriginalImageKey = "UIImagePickerControllerOriginalImage";
    static constexpr const char* MediaTypeKey = "UIImagePickerControllerMediaType";
    static constexpr const char* MediaTypeImage = "public.image";
    // The picture's address in the library (a QUrl):
    // assets-library://asset/asset.JPG?id=<name>&ext=JPG.
    static constexpr const char* ReferenceURLKey = "UIImagePickerControllerReferenceURL";
    // The picked picture's own file (a QUrl of a local file), for a picture
    // of the library: a photo too large to decode whole comes under
    // OriginalImageKey at most screen-sized, while its file keeps it whole.
    static constexpr const char* ImageURLKey = "UIImagePickerControllerImageURL";

    // Answers the path of the chosen file, or an empty text for a cancel.
    using FileChooser = std::function<QString(QWidget* parent)>;

    ImagePickerController();

    static bool isSourceTypeAvailable(SourceType type);
    static QStringList availableMediaTypesForSourceType(SourceType type);
    static bool isCameraDeviceAvailable(CameraDevice device);

    SourceType sourceType() const { return sourceType_; }
    // A source that is not available is refused (a log line; it stays).
    void setSourceType(SourceType type);
    CameraDevice cameraDevice() const { return cameraDevice_; }
    void setCameraDevice(CameraDevice device) { cameraDevice_ = device; }
    QStringList mediaTypes() const { return mediaTypes_; }
    void setMediaTypes(const QStringList& types) { mediaTypes_ = types; }
    bool allowsEditing() const { return allowsEditing_; }
    void setAllowsEditing(bool allows) { allowsEditing_ = allows; }

    void setDelegate(ImagePickerControllerDelegate* delegate) { delegate_ = delegate; }
    ImagePickerControllerDelegate* delegate() const { return delegate_.get(); }

    // Where every picker gets its file from: a file dialog by default; tests
    // put their own. An empty chooser restores the dialog.
    static void setFileChooser(FileChooser chooser);
    // What the chooser's dialog offers: every picture format the platform
    // reads, and no other.
    static QString offeredFilter();

    // The two outcomes, as the chooser's answer reaches them.
    void pickFileAtPath(const QString& path);
    void cancel();
    // 取消 while the picked photo is read: the reading stops, nothing is
    // handed back, and the delegate hears a cancel.
    void stopReading();
    // The 取消 shown while a picked photo is read (null otherwise).
    Button* stopReadingButton() const { return stopReadingButton_; }

    // The camera screen, while the camera is the source and the view loaded.
    CameraCaptureView* cameraView() const { return cameraView_; }

protected:
    void viewDidLoad() override;
    void viewDidAppear(bool animated) override;

private:
    void choose();
    // The reading sign and its 取消 go.
    void endReading();
    void picked(const QString& path, const QImage& image, PictureDecoder::Refusal refusal);
    void handBack(const QImage& image, const QUrl& reference, const QUrl& file = QUrl());

    WeakDelegate<ImagePickerControllerDelegate> delegate_;
    SourceType sourceType_ = SourceType::PhotoLibrary;
    CameraDevice cameraDevice_ = CameraDevice::Rear;
    QStringList mediaTypes_{QString::fromLatin1(MediaTypeImage)};
    bool allowsEditing_ = false;
    bool asked_ = false;
    CameraCaptureView* cameraView_ = nullptr;
    // The library screen's line: what the user is to do, or that the
    // picked photo is being read (with the working sign).
    Label* hint_ = nullptr;
    QPointer<ProgressHUD> reading_;
    QPointer<Button> stopReadingButton_;
    // Set when the user no longer wants the photo being read.
    std::shared_ptr<std::atomic<bool>> readingStopped_;
};

} // namespace plat
