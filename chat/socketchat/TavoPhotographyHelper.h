#pragma once

#include "platform/ui/ImagePickerController.h"

#include <QImage>
#include <QObject>
#include <QVariantMap>

#include <functional>

// Shows the image picker for a source over a screen and hands back what
// was picked: a picture, or the picker's media record; nothing on a cancel.
class TavoPhotographyHelper : public QObject, public plat::ImagePickerControllerDelegate {
    Q_OBJECT
public:
    using Completion = std::function<void(const QImage& image, const QVariantMap& mediaInfo)>;

    void showOnPickerViewControllerSourceType(plat::ImagePickerController::SourceType source,
                                              plat::ViewController* onViewController, Completion completion);

    void didFinishPickingMediaWithInfo(plat::ImagePickerController* picker, const QVariantMap& info) override;
    void imagePickerControllerDidCancel(plat::ImagePickerController* picker) override;

private:
    Completion completion_;
};
