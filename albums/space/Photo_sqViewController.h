#pragma once

#include "AlbumClient_sq.h"

#include "platform/ui/TextField.h"
#include "platform/ui/ViewController.h"

#include <QPointer>
#include <QStringList>

class QubPhotoBrowser;

namespace plat {
class Button;
class Label;
class RemoteImageView;
class View;
} // namespace plat

// One photo of a space album with its caption and comment count. The user
// writes a short comment (at most 50 characters, sent by "发表评论" above the
// keyboard), reports the photo, opens it full screen or opens its comments.
// The photo grid hands the photo over by `ShowPhotoNotification`, which this
// screen takes from its creation until it is first shown.
class Photo_sqViewController : public plat::ViewController, public plat::TextFieldDelegate {
    Q_OBJECT
public:
    static constexpr int MaxCommentLength = 50;

    Photo_sqViewController();
    ~Photo_sqViewController() override;

    AlbumDetailInfo_sq picInfo;
    QStringList networkImages;
    QPointer<QubPhotoBrowser> networkGallery;

    QPointer<plat::Label> photo_desc;
    QPointer<plat::Label> source;
    QPointer<plat::RemoteImageView> photo;
    QPointer<plat::Label> comment_count;
    QPointer<plat::TextField> comment;
    QPointer<plat::Button> reportButton;
    QPointer<plat::View> commentBar; // above the keyboard while the comment field edits
    QPointer<plat::Button> sendButton;

    void gotoShow(const AlbumDetailInfo_sq& photo);
    void showUser() {}
    void reportBtnClicked();
    void commit();
    void dismissKeyBoard();
    void showPic();
    void backTap();
    void backPage();
    void showMsg(const QString& text);

    bool shouldChangeCharactersInRange(plat::TextField* textField, const plat::Range& range,
                                       const QString& replacementString) override;
    bool textFieldShouldReturn(plat::TextField* textField) override;

protected:
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;
};
