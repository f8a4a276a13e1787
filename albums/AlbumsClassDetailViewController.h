#pragma once

#include "QubPhotoBrowser.h"
#include "YeltGridView.h"

#include "services/AlbumRecords.h"

#include "app/base/NewestReply.h"

#include "platform/ui/ActionSheet.h"
#include "platform/ui/ImagePickerController.h"
#include "platform/ui/ViewController.h"

#include <QList>
#include <QPointer>

// The photos of one album in a three-column grid; a photo opens the
// browser. The owner of the album may upload into it and delete photos.
// The grid shows the newest 25 photos first and older ones page by page as
// the user scrolls on.
class AlbumsClassDetailViewController : public plat::ViewController,
                                        public YeltGridViewDataSource,
                                        public YeltGridViewDelegate,
                                        public QubPhotoBrowserDelegate,
                                        public plat::ActionSheetDelegate,
                                        public plat::ImagePickerControllerDelegate {
    Q_OBJECT
public:
    AlbumsClassDetailViewController();

    int aid = 0;
    quint64 type = 0;
    QString uid;
    ClassPhotoGetAlbumsModel entity;
    YeltGridView* gridView = nullptr;
    QList<ClassAlbumsPhoto> arrayList;
    QPointer<QubPhotoBrowser> currentBrowser;

    void viewDidLoad() override;
    bool isOwner() const;
    void getListDataWithPage(quint64 page);
    void onBack();
    void uploadpic();
    void snapImage();
    void pickImage();

    qint64 numberOfCellsInGridView(YeltGridView* gridView) override;
    YeltGridViewCell* cellAtIndex(YeltGridView* gridView, qint64 index) override;
    void loadMoreForGrid() override;
    void RefreshGrid() override;
    bool canLoadMoreForGrid() override { return true; }
    void didSelectCell(YeltGridView* gridView, YeltGridViewCell* cell, qint64 index) override;

    void photoBrowserDeselectedOpenCommentAtIndex(QubPhotoBrowser* browser, quint64 index) override;
    void photoBrowserDeletePhoto(QubPhotoBrowser* browser, quint64 index) override;

    void clickedButtonAtIndex(plat::ActionSheet* sheet, int buttonIndex) override;
    void didFinishPickingMediaWithInfo(plat::ImagePickerController* picker, const QVariantMap& info) override;
    void imagePickerControllerDidCancel(plat::ImagePickerController* picker) override;

private:
    void sayTheLoadFailed();

    bool noMorePhotos_ = false;
    NewestReply listAsked_; // the list's requests: only the newest answer is shown
};
