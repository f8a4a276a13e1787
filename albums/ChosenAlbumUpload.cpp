/*
 * Carries one picture from the source sheet through the picker to the upload screen. `start`
 * creates the object as a child of the screen beneath and passes it to the sheet as delegate; the
 * picker then reports to the same object. Whichever way the flow ends, the object disposes of
 * itself.
 */
#include "ChosenAlbumUpload.h"

#include "PictureSourceSheet.h"
#include "UploadImageViewController.h"

#include "app/screens/basenavigationViewController.h"

#include "platform/ui/ViewController.h"

ChosenAlbumUpload::ChosenAlbumUpload(plat::ViewController* over) : QObject(over), over_(over) {}

void ChosenAlbumUpload::start(plat::ViewController* over)
{
    if (!over)
        return;
    picturesource::showSheet(over, new ChosenAlbumUpload(over));
}

void ChosenAlbumUpload::clickedButtonAtIndex(plat::ActionSheet* sheet, int buttonIndex)
{
    const auto source = picturesource::sourceAt(sheet, buttonIndex);
    if (!source || !over_) {
        deleteLater();
        return;
    }
    // Without that source there is only the alert, and nothing to wait for.
    const bool available = plat::ImagePickerController::isSourceTypeAvailable(*source);
    picturesource::presentPicker(over_, this, *source);
    if (!available)
        deleteLater();
}

void ChosenAlbumUpload::didFinishPickingMediaWithInfo(plat::ImagePickerController*, const QVariantMap& info)
{
    if (over_) {
        auto* upload = new UploadImageViewController();
        upload->type = 1;
        upload->image = picturesource::pickedPicture(info);
        picturesource::dismissPickerThenPresent(over_, new basenavigationViewController(upload));
    }
    // Deletion is deferred because the picker is still calling into this object.
    deleteLater();
}

void ChosenAlbumUpload::imagePickerControllerDidCancel(plat::ImagePickerController*)
{
    if (over_)
        over_->dismissViewControllerAnimated(true);
    deleteLater();
}
