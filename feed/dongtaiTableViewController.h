#pragma once

#include "feed/dongtaiTableViewCell.h"
#include "feed/dynamicmsg.h"

#include "app/base/NewestReply.h"
#include "app/screens/SpeRefreshAndLoadViewController.h"

#include "voice/PlayerManager.h"

#include "platform/ui/ImageCropperViewController.h"
#include "platform/ui/ImagePickerController.h"
#include "platform/ui/TableView.h"

#include <QHash>
#include <QList>
#include <QPointer>

class audioPlayButton;
namespace plat {
class Button;
class ImageView;
class Label;
class TextView;
} // namespace plat

// The class feed or one person's feed: a list of items that refreshes when
// pulled down and grows by eight when pulled up, under a header with the
// signed-in user's background, head picture and name. From it the user
// likes, comments and deletes own items, plays voice clips, opens pictures
// full screen and posters' feeds, publishes, and sets the background.
class dongtaiTableViewController : public SpeRefreshAndLoadViewController,
                                   public plat::TableViewDataSource,
                                   public plat::TableViewDelegate,
                                   public PlayingDelegate,
                                   public dongtaiTableViewCellDelegate,
                                   public plat::ImagePickerControllerDelegate,
                                   public plat::ImageCropperDelegate {
    Q_OBJECT
public:
    static constexpr int kPageSize = 8;

    dongtaiTableViewController();
    ~dongtaiTableViewController() override;

    // The user whose items are listed.
    QString userimid() const { return userimid_; }
    void setUserimid(const QString& userimid) { userimid_ = userimid; }
    // "1" that user's own items, "0" the class feed.
    QString myType() const { return myType_; }
    void setMyType(const QString& myType) { myType_ = myType; }
    // The header's head picture takes no taps.
    bool isLogoimage() const { return isLogoimage_; }
    void setIsLogoimage(bool value) { isLogoimage_ = value; }
    // The posters' head pictures take no taps.
    bool isImagebutton() const { return isImagebutton_; }
    void setIsImagebutton(bool value) { isImagebutton_ = value; }

    const QList<dynamicmsg>& dynlist() const { return dynlist_; }
    int pageCount() const { return pageCount_; }

    void requestData(bool isRefresh) override;
    void headerRereshing();
    void footerRereshing();
    void reloaddongtaipage();
    // Rebuilds the list from a list reply (a refusal keeps it).
    bool synmsg(const QVariant& reply);

    // Back: a stack presented for a pushed notice goes away and clears the
    // push flags; otherwise one screen back.
    void onBack();
    void backPage() { onBack(); }
    void backBtnClicked() override { onBack(); }
    void onUP();
    void editPortrait();
    void gotoselfdongtai();
    void openotherdongtai(const QString& senderId);
    void openbigimage(const QString& imageAttachment, int index);
    void playAudio(audioPlayButton* button);
    // Asks, then deletes the item with this id (the id, not the row: the
    // list may have been reloaded while the question was up).
    void deleteDynamic(qint32 dynid);
    void chataction(CommentButton* button);
    void hidepinglunkeyboard();

    // The header's pictures, the playing voice button, the comment overlay.
    plat::ImageView* bgimage = nullptr;
    plat::ImageView* logoimage = nullptr;
    plat::Label* nameLabel = nullptr;
    plat::TextView* testView = nullptr;
    QPointer<audioPlayButton> curplay;
    QPointer<plat::Button> backview;

    // plat::TableViewDataSource / plat::TableViewDelegate
    int numberOfRowsInSection(plat::TableView* tableView, int section) override;
    plat::TableViewCell* cellForRowAtIndexPath(plat::TableView* tableView, const plat::IndexPath& indexPath) override;
    qreal heightForRowAtIndexPath(plat::TableView* tableView, const plat::IndexPath& indexPath) override;
    void didSelectRowAtIndexPath(plat::TableView* tableView, const plat::IndexPath& indexPath) override;

    void playingStoped() override;
    void onClickedSendButton() override;
    void didFinishPickingMediaWithInfo(plat::ImagePickerController* picker, const QVariantMap& info) override;
    void imagePickerControllerDidCancel(plat::ImagePickerController* picker) override;
    void didFinished(plat::ImageCropperViewController* cropper, const QImage& editedImage) override;
    void imageCropperDidCancel(plat::ImageCropperViewController* cropper) override;

    // How many row heights were measured (the cache keeps the others).
    int measuredHeights() const { return measuredHeights_; }

protected:
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewDidAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;

private:
    enum class Request { PullDown, PullUp, Reload };
    void sendListRequest(Request kind);
    void buildHeader();
    // The header shows the sign-in state's background and head picture.
    void showSignInPictures();
    void choosePicture(plat::ImagePickerController::SourceType source);
    void removeOverlay();
    void stopPlaying();

    QString userimid_;
    QString myType_;
    bool isLogoimage_ = false;
    bool isImagebutton_ = false;
    QList<dynamicmsg> dynlist_;
    int pageCount_ = 1;
    QHash<QByteArray, int> heights_;
    int measuredHeights_ = 0;
    NewestReply listAsked_; // the list's requests: only the newest answer is shown
};
