#pragma once

#include "AlbumClient_sq.h"
#include "SpaceGridScreen_sq.h"
#include "UploadPic_sqViewController.h"

#include "platform/ui/ActionSheet.h"
#include "platform/ui/ImagePickerController.h"

#include <QImage>
#include <QList>

// The photos of the album kept under the user default `aid`, page by page
// (15 more each time the grid is pulled up), with pull-down refresh. A
// photo opens its detail screen; "发照片" takes or picks a picture for the
// upload screen, after whose success the grid starts again from page 1.
class AlbumDetail_sqViewController : public SpaceGridScreen_sq,
                                     public UploadPic_sqViewControllerDelegate,
                                     public plat::ActionSheetDelegate,
                                     public plat::ImagePickerControllerDelegate {
    Q_OBJECT
public:
    static inline const QString AlbumDetailChangedNotification = QStringLiteral("AlbumDetailChangedNotification");
    static inline const QString ShowPhotoNotification = QStringLiteral("ShowPhotoNotification");

    AlbumDetail_sqViewController();
    ~AlbumDetail_sqViewController() override;

    QList<AlbumDetailInfo_sq> tablist;
    int uploadtype = 0; // 0: the next list replaces, 1: it is appended
    int list_page = 1;
    QImage img;

    void getListData(int page);
    void gotoShowList(const QList<AlbumDetailInfo_sq>& list);
    void uploadpic();
    void snapImage();
    void pickImage();
    void backPage();
    void showMsg(const QString& text);

    qint64 numberOfCellsInGridView(YeltGridView* gridView) override;
    YeltGridViewCell* cellAtIndex(YeltGridView* gridView, qint64 index) override;
    void RefreshGrid() override;
    void loadMoreForGrid() override;
    void didSelectCell(YeltGridView* gridView, YeltGridViewCell* cell, qint64 index) override;

    void UploadPic_sqViewControllerDidUploadPic(UploadPic_sqViewController* sender) override;
    void clickedButtonAtIndex(plat::ActionSheet* sheet, int buttonIndex) override;
    void didFinishPickingMediaWithInfo(plat::ImagePickerController* picker, const QVariantMap& info) override;
    void imagePickerControllerDidCancel(plat::ImagePickerController* picker) override;

protected:
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;
};
