#pragma once

#include "AlbumClient.h"

#include "albums/YeltGridView.h"

#include "app/base/NewestReply.h"

#include "platform/ui/ActionSheet.h"
#include "platform/ui/ImagePickerController.h"
#include "platform/ui/ViewController.h"

#include <QImage>
#include <QList>
#include <QPointer>

namespace plat {
class PageControl;
class View;
} // namespace plat

// The photos of the chosen album (stored `aid`/`aidname`) as a grid of
// thumbnails with their comment counts, 20 a page: pulling down reloads the
// first page, scrolling past the end loads the photos after the last one
// held. A photo opens the photo screen; "新建" takes or picks a picture for
// the upload screen. It is the root of its own navigation stack.
class AlbumDetailViewController : public plat::ViewController,
                                  public YeltGridViewDataSource,
                                  public YeltGridViewDelegate,
                                  public plat::ActionSheetDelegate,
                                  public plat::ImagePickerControllerDelegate {
    Q_OBJECT
public:
    static inline const QString AlbumDetailChangedNotification = QStringLiteral("AlbumDetailChangedNotification");
    static inline const QString ShowPhotoNotification = QStringLiteral("ShowPhotoNotification");
    static inline const QString ShowNotifition = QStringLiteral("ShowNotifition");
    static inline const QString PageSize = QStringLiteral("20");

    AlbumDetailViewController();
    ~AlbumDetailViewController() override;

    YeltGridView* gridView = nullptr;
    plat::PageControl* pageControl = nullptr;
    QList<AlbumDetailInfo> photoList;
    // One entry per loaded photo (its id).
    QList<QString> dataSource;
    // 0: the next reply replaces the photos; 1: it is appended.
    int appendMode = 0;
    bool isLoading() const { return loading_; }
    QImage pickedPicture;
    plat::View* menu = nullptr;

    void getListData(const QString& msgid, const QString& pageSize);
    void gotoShowList(const QList<AlbumDetailInfo>& photos);
    void LoadDataFinished();
    void setupPageControl();
    void reload();
    void uploadpic();
    void snapImage();
    void pickImage();
    void showMenu();
    void backPage();
    void ShowNotifitionPage();

    qint64 numberOfCellsInGridView(YeltGridView* gridView) override;
    YeltGridViewCell* cellAtIndex(YeltGridView* gridView, qint64 index) override;
    void RefreshGrid() override;
    void loadMoreForGrid() override;
    bool canLoadMoreForGrid() override { return true; }
    void didSelectCell(YeltGridView* gridView, YeltGridViewCell* cell, qint64 index) override;
    void changedPageToIndex(YeltGridView* gridView, quint64 index) override;

    void clickedButtonAtIndex(plat::ActionSheet* sheet, int buttonIndex) override;
    void didFinishPickingMediaWithInfo(plat::ImagePickerController* picker, const QVariantMap& info) override;
    void imagePickerControllerDidCancel(plat::ImagePickerController* picker) override;

protected:
    void viewDidLoad() override;
    void viewDidAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;
    void viewDidLayoutSubviews() override;

private:
    void observeList();
    // The grid's pull and load-more end with every reply, good or bad.
    void endGridLoading();

    bool loading_ = false;
    bool postingReply_ = false;
    NewestReply listAsked_; // the list's requests: only the newest answer is shown
};
