/*
 * Presents an image picker over a screen and passes the media record it reports to a callback. One
 * callback is kept between showing and answer, so a second request replaces the first one's.
 */
#include "chat/socketchat/TavoPhotographyHelper.h"

void TavoPhotographyHelper::showOnPickerViewControllerSourceType(plat::ImagePickerController::SourceType source,
                                                                 plat::ViewController* onViewController,
                                                                 Completion completion)
{
    // On this early return the completion is dropped without being called.
    if (!onViewController || !plat::ImagePickerController::isSourceTypeAvailable(source))
        return;
    completion_ = std::move(completion);
    auto* picker = new plat::ImagePickerController;
    picker->setSourceType(source);
    picker->setDelegate(this);
    onViewController->presentViewController(picker, true);
}

void TavoPhotographyHelper::didFinishPickingMediaWithInfo(plat::ImagePickerController* picker, const QVariantMap& info)
{
    // Moved to a local first, so a completion that opens the picker again can store a new callback
    // while this one still runs.
    Completion completion = std::move(completion_);
    picker->dismissViewControllerAnimated(true);
    if (completion)
        completion(QImage(), info);
}

void TavoPhotographyHelper::imagePickerControllerDidCancel(plat::ImagePickerController* picker)
{
    completion_ = nullptr;
    picker->dismissViewControllerAnimated(true);
}
