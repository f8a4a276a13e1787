#pragma once

#include "AlbumClient.h"

#include "services/AlbumRecords.h"

#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/TextField.h"
#include "platform/ui/ViewController.h"

#include <QStringList>

namespace plat {
class Button;
class Label;
class RemoteImageView;
class View;
} // namespace plat

// One album photo large, with its caption, source and comment count; a tap
// on it opens the medium picture full screen, "查看评论" presents its comment
// list, and the comment field sends a comment to the photo.
class PhotoViewController : public plat::ViewController, public plat::TextFieldDelegate {
    Q_OBJECT
public:
    PhotoViewController();
    ~PhotoViewController() override;

    // The photo shown, as a personal album gives it, or a photo of the
    // terminal album stack (its album and photo id kept as they came).
    PersonAlbumsPhoto entity;
    void setEntity(const PersonAlbumsPhoto& photo);
    void setEntity(const AlbumDetailInfo& photo);
    QString aid() const { return aid_; }
    QString pid() const { return pid_; }

    plat::Label* photo_desc = nullptr;
    plat::Label* source = nullptr;
    plat::RemoteImageView* photo = nullptr;
    plat::Label* comment_count = nullptr;
    plat::TextField* comment = nullptr;
    plat::Button* showPicButton = nullptr;
    // The bar above the keyboard while the comment is typed.
    plat::View* keyboardBar = nullptr;
    plat::Button* sendCommentButton = nullptr;
    // The addresses the full-screen gallery shows.
    QStringList galleryAddresses;

    void commit();
    void showPic();
    void dismissKeyBoard();
    void backTap();
    void backPage();
    void ShowNotifitionPage();

    bool textFieldShouldReturn(plat::TextField* textField) override;
    void textFieldDidBeginEditing(plat::TextField* textField) override;
    void textFieldDidEndEditing(plat::TextField* textField) override;

protected:
    void viewDidLoad() override;

private:
    void keyboardMoved(const plat::Notification& notification, bool showing);
    void sendComment(const QString& text);
    void showCommentCount();

    QString aid_, pid_;
    int keyboardHeight_ = 0;
    bool sending_ = false;
};
