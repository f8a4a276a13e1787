/*
 * Lets the user caption a picture, pick a target album where that is allowed, and upload it as a
 * multipart form. viewDidLoad builds the controls from the picture, type and album name already
 * set on the controller. onSend then checks that an album is settled, blocks a second send while
 * one is running, and posts the form. The reply decides between a success message that ends in
 * closing the screen and a failure message that leaves it open for another try. Other screens
 * learn of an accepted upload through a notification.
 */
#include "UploadImageViewController.h"

#include "AlbumControls.h"
#include "AlbumFolderChooseView.h"

#include "services/CommunityClient.h"
#include "services/ServiceHttpClient.h"

#include "app/base/ServerConstants.h"
#include "app/base/globinfo.h"
#include "app/screens/GlowboxHelper.h"

#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/Values.h"
#include "platform/net/HttpClient.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/Button.h"
#include "platform/ui/Color.h"
#include "platform/ui/Font.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/ProgressHUD.h"

#include <QPointer>
#include <QRandomGenerator>

UploadImageViewController::UploadImageViewController() = default;
UploadImageViewController::~UploadImageViewController() = default;

// The picture, type and albumName are read here once, so they have to be set before the view
// loads; changing them later does not update the controls.
void UploadImageViewController::viewDidLoad()
{
    setTitle(QStringLiteral("上传图片"));
    view()->setBackgroundColor(plat::Color::white());
    navigationItem()->setLeftBarButtonItem(
        albumcontrols::pictureItem(QStringLiteral("title_btn_back"), [this] { onBack(); }));
    navigationItem()->setRightBarButtonItem(
        albumcontrols::pictureItem(QStringLiteral("title_btn_ok"), [this] { onSend(); }));

    imageView = new plat::ImageView(QRect(), view());
    imageView->setContentMode(plat::ImageView::ContentMode::ScaleAspectFit);
    imageView->setImage(QPixmap::fromImage(image));

    folderTextField = new plat::TextField(QRect(), view());
    folderTextField->setFont(plat::Font::systemFont(16));
    folderTextField->setTextColor(plat::Color::gray());
    // Display only: the album line is changed by code, never by typing.
    folderTextField->setEnabled(false);
    folderTextField->setPlaceholder(QStringLiteral("照片上传至:"));
    folderTextField->setDelegate(this);
    folderTextField->setText(type != 0 ? QStringLiteral("照片上传至:")
                                       : QStringLiteral("照片上传至:%1").arg(albumName));
    // Type 1 is the case where the user picks the album, so sending stays blocked until
    // onChooseFolder reports one.
    if (type == 1) {
        chooseButton = new plat::Button(QRect(), view());
        chooseButton->setImage(plat::Image::named(QStringLiteral("folderchooseButton")));
        chooseButton->addTarget([this] { onChooseFolder(); });
    } else {
        // Here the album counts as settled from the start. entity must already hold it, because
        // onSend takes the id from entity, not from albumName.
        didChooseFolder = true;
    }
    textField = new plat::TextField(QRect(), view());
    textField->setFont(plat::Font::systemFont(16));
    textField->setBorderStyle(plat::TextField::BorderStyle::RoundedRect);
    textField->setPlaceholder(QStringLiteral("给图片写个描述吧~"));
    textField->setTextColor(plat::Color::black());
    textField->setReturnKeyType(plat::ReturnKeyType::Done);
    textField->setDelegate(this);
    // The controls were created with empty frames, so they are placed right away.
    viewDidLayoutSubviews();
}

// Measured from the bottom edge: in a view 480 high the picture takes the top 355, the album line
// starts at 360 and the caption at 395, ending at 425. The choose button exists only for type 1,
// hence the null check.
void UploadImageViewController::viewDidLayoutSubviews()
{
    // The picture above, the album line and the caption along the bottom.
    const int V = view()->height();
    const int w = view()->width();
    imageView->setFrame(QRect(0, 0, w, V - 125));
    folderTextField->setFrame(QRect(10, V - 120, 240, 30));
    if (chooseButton)
        chooseButton->setFrame(QRect(w - 100, V - 125, 84, 37));
    textField->setFrame(QRect(10, V - 85, w - 20, 30));
}

bool UploadImageViewController::textFieldShouldReturn(plat::TextField* field)
{
    field->resignFirstResponder();
    return true;
}

void UploadImageViewController::onBack()
{
    dismissViewControllerAnimated(true);
}

void UploadImageViewController::onChooseFolder()
{
    textField->resignFirstResponder();
    QPointer<UploadImageViewController> self(this);
    // The choice may come after this controller is gone, so it is checked first. The album, the
    // line that names it and the flag change together, which keeps the name shown equal to the
    // album that will be sent.
    AlbumFolderChooseView::animateShowFolder([self](const ClassPhotoGetAlbumsModel& album) {
        if (!self)
            return;
        self->entity = album;
        self->folderTextField->setText(QStringLiteral("照片上传至:%1").arg(album.name));
        self->didChooseFolder = true;
    });
}

void UploadImageViewController::onSend()
{
    textField->resignFirstResponder();
    QString caption = textField->text();
    // The length counts UTF-16 units, so a character outside the basic plane uses two. The
    // shortened text is written back to the field, so the user sees exactly what is sent.
    if (caption.size() > MaxCaptionLength) {
        // Cut at a whole character: never half of a surrogate pair.
        int cut = MaxCaptionLength;
        if (caption.at(cut - 1).isHighSurrogate())
            --cut;
        caption = caption.left(cut);
        textField->setText(caption);
    }
    if (!didChooseFolder) {
        plat::AlertView::show(QStringLiteral("上传图片"), QStringLiteral("请选择一个目录"), QStringLiteral("确定"));
        return;
    }
    // One upload at a time: the flag is set just before the work starts, and both the reply and
    // the error handler clear it. The checks above return before it is set, so they cannot leave
    // it stuck.
    if (sending_)
        return;
    sending_ = true;
    plat::ProgressHUD* hud = plat::ProgressHUD::showHUDAddedTo(view(), true);
    hud->setLabelText(QStringLiteral("上传中..."));

    const globinfo& info = globinfo::getInstance();
    // The form carries this id under two names, album_id and aid; keep the two equal.
    const QString album = QString::number(entity.aid);
    plat::MultipartForm form = ServiceHttpClient::multipartForm({
        {QStringLiteral("id"), info.user_id()},
        {QStringLiteral("album_id"), album},
        {QStringLiteral("username"), info.name()},
        {QStringLiteral("caption"), caption},
        {QStringLiteral("aid"), album},
        {QStringLiteral("type"), QStringLiteral("1")},
        {QStringLiteral("sendorigin"), QStringLiteral("a03")},
        {QStringLiteral("commandtype"), QStringLiteral("send_photo")},
        {QStringLiteral("origin"), info.origin()},
        {QStringLiteral("extend"), info.getextend()},
    });
    // The file name is a random number from 0 to 2^30 - 1 and carries no meaning. The picture is
    // encoded as JPEG here, at send time.
    form.addFile(QStringLiteral("fileupload"),
                 QStringLiteral("%1.jpg").arg(QRandomGenerator::global()->bounded(1 << 30)),
                 QStringLiteral("image/jpeg"), CommunityClient::albumPictureData(image, JpegQuality));

    QPointer<UploadImageViewController> self(this);
    // The picture goes out without the cookies earlier answers set.
    CommunityClient::sharedClient().clearCookies();
    CommunityClient::sharedClient().postMultipartJSON(
        ServerConstants::terminalURL(), form,
        [self](const QVariant& reply) {
            if (!self)
                return;
            // Cleared for a refused upload too, so the user can try again from the same screen.
            self->sending_ = false;
            // Takes just the view and not a particular HUD, so it runs before the result message
            // is added to that same view.
            plat::ProgressHUD::hideHUDForView(self->view(), true);
            // An answer from the server is not yet a success: only a result of 1 counts as
            // accepted.
            const bool accepted = plat::intValue(plat::valueForKey(reply, QStringLiteral("result"))) == 1;
            plat::ProgressHUD* done = plat::ProgressHUD::showHUDAddedTo(self->view(), true);
            done->setMode(plat::ProgressHUD::Mode::Text);
            done->setMargin(10);
            done->setYOffset(150);
            done->setRemoveFromSuperViewOnHide(true);
            if (accepted) {
                plat::NotificationCenter::defaultCenter().postNotificationName(
                    QString::fromLatin1(AlbumPhotoUploadedNotification));
                done->setLabelText(QStringLiteral("上传成功"));
                // The screen closes only when the message has finished, so the user gets to read
                // it. The controller is checked again because it may have gone in the meantime.
                done->setCompletionHandler([self] {
                    if (self)
                        self->dismissViewControllerAnimated(true);
                });
            } else {
                // The server's own explanation is preferred, with a general text when it gives
                // none.
                const QString desc = plat::stringValue(plat::valueForKey(reply, QStringLiteral("desc")));
                done->setLabelText(desc.isEmpty() ? QStringLiteral("上传失败") : desc);
            }
            // Runs after any reply, accepted or refused, but not when the request itself fails.
            if (self->updateblock)
                self->updateblock();
            done->hide(true, 1.0);
        },
        [self](const plat::HttpError&) {
            if (!self)
                return;
            self->sending_ = false;
            plat::ProgressHUD::hideHUDForView(self->view(), true);
            GlowboxHelper::showMsg(QStringLiteral("上传失败"), self->view());
        });
}
