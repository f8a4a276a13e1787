#pragma once

#include "app/base/NewestReply.h"
#include "platform/net/HttpError.h"
#include "platform/ui/ActionSheet.h"
#include "platform/ui/ImageCropperViewController.h"
#include "platform/ui/ImagePickerController.h"
#include "platform/ui/TableViewController.h"

#include <QSizeF>
#include <QStringList>
#include <QVariant>

#include <optional>

// The personal information of the signed-in user: head image, nickname,
// account, score, class and sex. The head-image row changes the avatar
// (picked, scaled, cropped square and uploaded); the nickname row opens the
// nickname screen. Changes live in the sign-in state until the next login.
class gerenTableViewController : public plat::TableViewController,
                                 public plat::ActionSheetDelegate,
                                 public plat::ImagePickerControllerDelegate,
                                 public plat::ImageCropperDelegate {
    Q_OBJECT
public:
    static constexpr int MaxShortSide = 640;

    gerenTableViewController();

    QList<QStringList> sectionArray;
    // The score of the last "getscore" reply (null before one).
    QString jifen;

    void editPortrait();
    void requestScore();

    // The size a picked picture is scaled to before cropping: unchanged when
    // narrower than 640, else its shorter side becomes 640.
    static QSizeF scaledSizeOf(const QSizeF& size);
    // The picture drawn at that size, filling it, the overflow cut equally.
    static QImage imageByScalingToMaxSize(const QImage& image);

    int numberOfSectionsInTableView(plat::TableView*) override { return int(sectionArray.size()); }
    int numberOfRowsInSection(plat::TableView* tableView, int section) override;
    plat::TableViewCell* cellForRowAtIndexPath(plat::TableView* tableView, const plat::IndexPath& indexPath) override;
    qreal heightForRowAtIndexPath(plat::TableView*, const plat::IndexPath& indexPath) override;
    qreal heightForHeaderInSection(plat::TableView*, int) override { return 12; }
    qreal heightForFooterInSection(plat::TableView*, int) override { return 0.01; }
    void didSelectRowAtIndexPath(plat::TableView* tableView, const plat::IndexPath& indexPath) override;

    void clickedButtonAtIndex(plat::ActionSheet* actionSheet, int buttonIndex) override;
    void didFinishPickingMediaWithInfo(plat::ImagePickerController* picker, const QVariantMap& info) override;
    void imagePickerControllerDidCancel(plat::ImagePickerController* picker) override;
    void didFinished(plat::ImageCropperViewController* cropper, const QImage& editedImage) override;
    void imageCropperDidCancel(plat::ImageCropperViewController* cropper) override;

protected:
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;

private:
    void presentPicker(plat::ImagePickerController::SourceType source);
    void presentCropper(const QImage& picked);
    void upload(const QImage& avatar);
    void uploadEnded(const QImage& avatar, const QVariant& reply, const std::optional<plat::HttpError>& error);

    NewestReply scoreAsked_; // each appearance asks: only the newest answer is shown
};
