#pragma once

#include "QubPhoto.h"
#include "QubPhotoView.h"

#include "services/AlbumRecords.h"

#include "app/base/NewestReply.h"

#include "platform/ui/ActionSheet.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TextField.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/WeakDelegate.h"

#include <QList>
#include <QPointer>
#include <QSet>

namespace plat {
class Button;
class ImageView;
class Label;
class PanGestureRecognizer;
} // namespace plat
class QubPhotoBrowser;
class QubPhotoToolbar;

class QubPhotoBrowserDelegate {
public:
    virtual ~QubPhotoBrowserDelegate() = default;
    virtual void photoBrowserDidChangedToPageAtIndex(QubPhotoBrowser* browser, quint64 index) {}
    virtual void photoBrowserDeselectedOpenCommentAtIndex(QubPhotoBrowser* browser, quint64 index) {}
    virtual void photoBrowserDeletePhoto(QubPhotoBrowser* browser, quint64 index) {}
};

// The photos of a class album full screen, one page each, swiped sideways
// (pages are recycled: only the pages in view have views, two wait for
// reuse, and the neighbours' pictures are fetched ahead). Pushed as type 1
// it lays a title bar over the photos (back, save, delete when allowed) and
// a comment panel at the bottom.
//
// The panel, the save and the delete all belong to the page the browser
// has settled on: a page that only came half into view during a swipe
// does not take them over, the panel is emptied when the page changes, and
// a comment list that arrives for another photo than the panel's is
// dropped.
// (The table delegate interface brings the scroll view's: the paging view
// and the comment table both report to it, told apart by the sender.)
class QubPhotoBrowser : public plat::ViewController,
                        public QubPhotoViewDelegate,
                        public plat::TableViewDataSource,
                        public plat::TableViewDelegate,
                        public plat::ActionSheetDelegate,
                        public plat::AlertViewDelegate {
    Q_OBJECT
public:
    static constexpr int PagePadding = 10;
    static constexpr int MaxCommentLength = 140;

    QubPhotoBrowser();
    ~QubPhotoBrowser() override;

    void setDelegate(QubPhotoBrowserDelegate* delegate) { delegate_ = delegate; }
    QList<QubPhotoPtr> photos() const { return photos_; }
    void setPhotos(const QList<QubPhotoPtr>& photos);
    QList<ClassAlbumsPhoto> photosArray;
    quint64 currentPhotoIndex() const { return currentPhotoIndex_; }
    void setCurrentPhotoIndex(quint64 index);
    unsigned photoBrowserType = 0;
    bool canDeletePhoto = false;

    void loadView() override;
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;
    void viewDidLayoutSubviews() override;

    // Pages.
    plat::ScrollView* photoScrollView() const { return photoScrollView_; }
    QList<QubPhotoView*> visiblePhotoViews() const;
    int reusablePhotoViewCount() const { return int(reusablePhotoViews_.size()); }
    void showPhotos();
    void scrollViewDidScroll(plat::ScrollView* scrollView) override;
    void scrollViewDidEndDecelerating(plat::ScrollView* scrollView) override;
    void scrollViewDidEndScrollingAnimation(plat::ScrollView* scrollView) override;

    // Title bar and toolbar.
    plat::View* titleBar() const { return titleBar_; }
    plat::Button* backButton() const { return backButton_; }
    plat::Button* menuButton() const { return menuButton_; }
    plat::Button* deleteButton() const { return deleteButton_; }
    QubPhotoToolbar* toolbar() const { return toolbar_; }
    void onBack();
    void showSaveSheet();
    void askToDelete();
    void clickedButtonAtIndex(plat::ActionSheet* sheet, int buttonIndex) override;
    void clickedButtonAtIndex(plat::AlertView* alert, int buttonIndex) override;

    void photoViewImageFinishLoad(QubPhotoView* photoView) override;
    void photoViewSingleTap(QubPhotoView* photoView) override;

    // The comment panel.
    plat::View* topicBgView = nullptr;
    plat::Button* topButton = nullptr;
    plat::View* showBgView = nullptr;
    plat::ImageView* bgView = nullptr;
    plat::TextField* sendField = nullptr;
    plat::Button* sendButton = nullptr;
    plat::Label* gudingLabel = nullptr;
    plat::TableView* pinlunTableView = nullptr;
    QList<PTopicItem> topicArray;
    QString topicIndex; // the panel's page, as decimal text
    bool isPanelRaised() const;

    void HttpRequest();
    void topButtonClick();
    void handlePan(plat::PanGestureRecognizer* recognizer);
    void textFieldChange();
    void sendButtonClick();

    int numberOfRowsInSection(plat::TableView* tableView, int section) override;
    qreal heightForRowAtIndexPath(plat::TableView* tableView, const plat::IndexPath& indexPath) override;
    plat::TableViewCell* cellForRowAtIndexPath(plat::TableView* tableView, const plat::IndexPath& indexPath) override;

private:
    void showPhotoViewAtIndex(int index);
    void deleteSparePages();
    void loadImageNearIndex(int index);
    void updateTollbarState();
    void buildTitleBar();
    void buildCommentPanel();
    // Puts everything where the view's present size wants it.
    void layoutBrowser();
    void layoutPanel();
    void resetCommentPanel(int index);
    // Slides the panel up over the photo or down to its head, and sets the
    // head to match once it is there.
    void raisePanel(const QRect& frame);
    void lowerPanel();
    void settle();
    void showMsg(const QString& text);
    void savePicture(const QPixmap& picture);
    const ClassAlbumsPhoto* panelPhoto() const;

    plat::WeakDelegate<QubPhotoBrowserDelegate> delegate_;
    QList<QubPhotoPtr> photos_;
    quint64 currentPhotoIndex_ = 0;
    plat::ScrollView* photoScrollView_ = nullptr;
    QSet<QubPhotoView*> visiblePhotoViews_;
    QList<QPointer<QubPhotoView>> reusablePhotoViews_;
    plat::View* titleBar_ = nullptr;
    plat::Button* backButton_ = nullptr;
    plat::Button* menuButton_ = nullptr;
    plat::Button* deleteButton_ = nullptr;
    QubPhotoToolbar* toolbar_ = nullptr;
    bool isShowToolsBar_ = false;
    int panelPage_ = -1;
    bool panelRaised_ = false;
    QSize laidOutSize_;
    NewestReply topicsAsked_;
};
