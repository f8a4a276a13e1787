#pragma once

#include "platform/ui/ImagePickerController.h"

#include <QImage>
#include <QVariantMap>

#include <optional>

namespace plat {
class ActionSheet;
class ActionSheetDelegate;
class ViewController;
} // namespace plat

// How an album screen asks where a picture to upload comes from: the sheet
// "上传图片" with "拍照" and "从相册上传", then the camera or the photo
// library in a picker.
namespace picturesource {

// The sheet over `screen`'s navigation stack (or its own view), answered to
// `delegate`.
void showSheet(plat::ViewController* screen, plat::ActionSheetDelegate* delegate);

// The source a button of that sheet asks for; none for "取消".
std::optional<plat::ImagePickerController::SourceType> sourceAt(plat::ActionSheet* sheet, int buttonIndex);

// A picker of `source` presented over `screen`, answered to `delegate`; the
// alert "当前设备不支持此功能" where the device has no such source.
void presentPicker(plat::ViewController* screen, plat::ImagePickerControllerDelegate* delegate,
                   plat::ImagePickerController::SourceType source);

// Closes the picker over `screen`, then presents `next` over it without
// animation (`next` goes with the screen if that went first).
void dismissPickerThenPresent(plat::ViewController* screen, plat::ViewController* next);

// The picture the picker handed over (upright: the picker applies its
// orientation).
QImage pickedPicture(const QVariantMap& info);

} // namespace picturesource
