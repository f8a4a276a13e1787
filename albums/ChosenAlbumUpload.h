#pragma once

#include "platform/ui/ActionSheet.h"
#include "platform/ui/ImagePickerController.h"

#include <QObject>
#include <QPointer>

namespace plat {
class ViewController;
}

// A picture taken or picked over a screen that is no album (the messages
// tab), uploaded into a class album the user then chooses: the sheet
// "上传图片", the camera or the photo library, and the upload screen with
// its album chooser (type 1). Lives with the screen until the picker closes.
class ChosenAlbumUpload : public QObject, public plat::ActionSheetDelegate, public plat::ImagePickerControllerDelegate {
    Q_OBJECT
public:
    static void start(plat::ViewController* over);

    void clickedButtonAtIndex(plat::ActionSheet* sheet, int buttonIndex) override;
    void didFinishPickingMediaWithInfo(plat::ImagePickerController* picker, const QVariantMap& info) override;
    void imagePickerControllerDidCancel(plat::ImagePickerController* picker) override;

private:
    explicit ChosenAlbumUpload(plat::ViewController* over);

    QPointer<plat::ViewController> over_;
};
