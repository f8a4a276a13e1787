/*
 * Shows one picture with a caption field and the name of the target album, and uploads the three
 * together. The picture arrives by notification, possibly before the view is loaded, so it is
 * stored first and displayed once there is an image view. The album is not handed over directly:
 * showAlbum reads it from the stored values on load, on each appearance and again just before an
 * upload. A single flag, set when a request starts and cleared in both of its reply handlers,
 * keeps uploads from overlapping.
 */
#include "UploadPicViewController.h"

#include "AlbumClient.h"
#include "AlbumStackSupport.h"
#include "ChangeAlbumViewController.h"

#include "albums/AlbumControls.h"

#include "app/screens/GlowboxHelper.h"
#include "app/screens/basenavigationViewController.h"

#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/Values.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Button.h"
#include "platform/ui/Color.h"
#include "platform/ui/Font.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"

#include <QPointer>

namespace {
const QColor kNoAlbumRed(255, 80, 80);
}

UploadPicViewController::UploadPicViewController()
{
    // Before the view exists: the grid posts the picture right after making
    // this screen.
    observePicture();
}

UploadPicViewController::~UploadPicViewController()
{
    // The picture handler captures a bare this, so no registration may outlive the screen. This
    // also covers a screen destroyed without viewWillDisappear having run.
    plat::NotificationCenter::defaultCenter().removeObserver(this);
}

void UploadPicViewController::observePicture()
{
    plat::NotificationCenter& center = plat::NotificationCenter::defaultCenter();
    // The constructor and viewDidAppear both come through here, so the earlier registration is
    // dropped first; otherwise one posted picture could run the handler twice.
    center.removeObserver(this, UploadPicNotification);
    center.addObserver(this, UploadPicNotification, [this](const plat::Notification& n) {
        // A notification that carries something other than an image is ignored and the current
        // picture stays.
        if (n.object.canConvert<QImage>())
            showImg(n.object.value<QImage>());
    });
}

void UploadPicViewController::viewDidLoad()
{
    setTitle(QStringLiteral("上传照片"));
    view()->setBackgroundColor(plat::Color::white());
    view()->addTapHandler([this] { backTap(); });

    pic = new plat::ImageView(QRect(10, 10, 300, 250), view());
    pic->setContentMode(plat::ImageView::ContentMode::ScaleAspectFit);
    pic->setBackgroundColor(plat::Color::rgb(235, 235, 235));
    pic->setImage(QPixmap::fromImage(picture));

    albumName = new plat::Label(QRect(10, 270, 205, 34), view());
    albumName->setBackgroundColor(plat::Color::rgb(60, 60, 60));
    albumName->setFont(plat::Font::boldSystemFont(15));
    albumName->setTextAlignment(Qt::AlignCenter);
    changeAlbumButton = new plat::Button(QRect(220, 270, 90, 34), view());
    changeAlbumButton->setTitle(QStringLiteral("选择相册"));
    changeAlbumButton->setTitleColor(plat::Color::white());
    changeAlbumButton->setBackgroundColor(plat::Color::rgb(60, 140, 220));
    changeAlbumButton->addTarget([this] { changeAlbum(); });

    picDesc = albumcontrols::textField(QRect(10, 314, 300, 34), view(), QStringLiteral("给照片写个描述吧"), this);

    uploadButton = new plat::Button(QRect(10, 362, 145, 40), view());
    uploadButton->setTitle(QStringLiteral("上传"));
    uploadButton->setTitleColor(plat::Color::white());
    uploadButton->setBackgroundColor(plat::Color::rgb(60, 140, 220));
    uploadButton->addTarget([this] { uploadpic(); });
    cancelButton = new plat::Button(QRect(165, 362, 145, 40), view());
    cancelButton->setTitle(QStringLiteral("取消"));
    cancelButton->setTitleColor(plat::Color::white());
    cancelButton->setBackgroundColor(plat::Color::gray());
    cancelButton->addTarget([this] { cancel(); });
    showAlbum();
}

void UploadPicViewController::viewWillAppear(bool animated)
{
    plat::ViewController::viewWillAppear(animated);
    // The album chooser may have changed the stored album while this screen was covered, so the
    // label is refreshed on the way back.
    showAlbum();
}

void UploadPicViewController::viewDidAppear(bool animated)
{
    plat::ViewController::viewDidAppear(animated);
    observePicture();
}

void UploadPicViewController::viewWillDisappear(bool animated)
{
    plat::ViewController::viewWillDisappear(animated);
    // From here until viewDidAppear registers again, posted pictures do not reach this screen and
    // the present one is kept.
    plat::NotificationCenter::defaultCenter().removeObserver(this, UploadPicNotification);
}

void UploadPicViewController::showAlbum()
{
    // Both members are refreshed even when the label does not exist yet, since uploadpic relies on
    // them and not on the label's text.
    aid = albumstack::storedText(albumstack::kAidKey);
    aidname = albumstack::storedText(albumstack::kAidNameKey);
    if (!albumName)
        return;
    if (aidname.isEmpty()) {
        albumName->setText(QStringLiteral("未选择上传相册"));
        // A red that reads on the dark strip.
        albumName->setTextColor(kNoAlbumRed);
        // Leaving here keeps the previous ablumID, while aid already holds the newly read value.
        return;
    }
    ablumID = aid;
    albumName->setText(aidname);
    albumName->setTextColor(plat::Color::white());
}

// Stores the picture in every case, because uploadpic sends the stored copy; before viewDidLoad
// there is no image view, and viewDidLoad then displays what was stored.
void UploadPicViewController::showImg(const QImage& image)
{
    picture = image;
    if (pic)
        pic->setImage(QPixmap::fromImage(image));
}

void UploadPicViewController::uploadpic()
{
    view()->endEditing(true);
    showAlbum();
    if (aidname.isEmpty()) {
        plat::AlertView::show(QStringLiteral("提示"), QStringLiteral("请选择相册，上传相册不能为空。"),
                              QStringLiteral("确定"));
        return;
    }
    // Each path that ends a request must clear this flag, or every later tap on the upload button
    // would stop here.
    if (sending_)
        return;
    sending_ = true;
    albumstack::showWaiting(view(), QStringLiteral("图片上传中..."));
    // The screen can be closed and destroyed while the request runs. The guarded pointer then
    // turns null, and both handlers return before touching the flag or the view.
    QPointer<UploadPicViewController> self(this);
    // The picker hands pictures over upright.
    AlbumClient::sharedClient().uploadPic(
        picture, ImageOrientation::Up, picDesc->text(), aid, albumstack::classId(), albumstack::userName(),
        [self](const ResultMsg& reply) {
            if (!self)
                return;
            self->sending_ = false;
            albumstack::hideWaiting(self->view());
            plat::AlertView::show(QStringLiteral("上传图片"), plat::stringValue(reply.desc), QStringLiteral("确定"));
            // The reply's text is shown whatever the result, but only "1" closes the screen; after
            // another result the picture and caption stay for a new try.
            if (plat::stringValue(reply.result) == QLatin1String("1"))
                self->dismissViewControllerAnimated(true);
        },
        [self](const plat::HttpError&) {
            if (!self)
                return;
            self->sending_ = false;
            albumstack::hideWaiting(self->view());
            GlowboxHelper::showMsg(QStringLiteral("通讯失败"), self->view());
        });
}

void UploadPicViewController::changeAlbum()
{
    // No result comes back from the chooser by callback; the choice is picked up from the stored
    // values by showAlbum.
    presentViewController(new basenavigationViewController(new ChangeAlbumViewController()), true);
}

void UploadPicViewController::cancel()
{
    dismissViewControllerAnimated(true);
}

void UploadPicViewController::backTap()
{
    view()->endEditing(true);
}

void UploadPicViewController::dismissKeyBoard()
{
    view()->endEditing(true);
}

bool UploadPicViewController::textFieldShouldReturn(plat::TextField* field)
{
    // The return key only puts the keyboard away; it does not start the upload.
    field->resignFirstResponder();
    return true;
}
