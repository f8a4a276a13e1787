/*
 * Asks for a picture source with an action sheet, maps the tapped button to a picker source,
 * presents the picker and reads the result. The functions keep no state: the screen's delegates
 * carry the flow from one step to the next.
 */
#include "PictureSourceSheet.h"

#include "platform/ui/ActionSheet.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/ViewController.h"

#include <QPointer>

namespace picturesource {

void showSheet(plat::ViewController* screen, plat::ActionSheetDelegate* delegate)
{
    auto* sheet = new plat::ActionSheet(QStringLiteral("上传图片"), delegate, QStringLiteral("取消"), QString(),
                                        {QStringLiteral("拍照"), QStringLiteral("从相册上传")});
    plat::NavigationController* nav = screen->navigationController();
    sheet->showInView(nav ? nav->view() : screen->view());
}

std::optional<plat::ImagePickerController::SourceType> sourceAt(plat::ActionSheet* sheet, int buttonIndex)
{
    // Counted from the sheet's first other button, so the order of the two titles in showSheet
    // decides the result: first is the camera, the next the library. Changing that order means
    // changing this mapping.
    const int first = sheet->firstOtherButtonIndex();
    if (buttonIndex == first)
        return plat::ImagePickerController::SourceType::Camera;
    if (buttonIndex == first + 1)
        return plat::ImagePickerController::SourceType::PhotoLibrary;
    return std::nullopt;
}

void presentPicker(plat::ViewController* screen, plat::ImagePickerControllerDelegate* delegate,
                   plat::ImagePickerController::SourceType source)
{
    // Asked before a picker is built, so an unsupported source ends with the alert alone.
    if (!plat::ImagePickerController::isSourceTypeAvailable(source)) {
        plat::AlertView::show(QStringLiteral("提示"), QStringLiteral("当前设备不支持此功能"), QStringLiteral("确定"));
        return;
    }
    auto* picker = new plat::ImagePickerController();
    picker->setSourceType(source);
    picker->setDelegate(delegate);
    picker->setAllowsEditing(false);
    screen->presentViewController(picker, true);
}

void dismissPickerThenPresent(plat::ViewController* screen, plat::ViewController* next)
{
    // The dismissal is animated and its callback runs later, when either controller may be gone.
    // Guarded pointers turn null then; deleting a null pointer does nothing.
    QPointer<plat::ViewController> self(screen);
    QPointer<plat::ViewController> pending(next);
    screen->dismissViewControllerAnimated(true, [self, pending] {
        if (self && pending)
            self->presentViewController(pending, false);
        else
            delete pending.data();
    });
}

QImage pickedPicture(const QVariantMap& info)
{
    // A missing key or a value of another type gives a null QImage, so callers test isNull().
    return info.value(QString::fromLatin1(plat::ImagePickerController::OriginalImageKey)).value<QImage>();
}

} // namespace picturesource
