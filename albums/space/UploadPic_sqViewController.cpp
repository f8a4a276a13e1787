/*
 * Uploads one picture with a caption to the album the user has chosen. The picture comes in by
 * notification, possibly before the view exists, and is kept in `img`. The album comes from the
 * user defaults, which are read again at each appearance because the chooser writes its choice
 * there. uploadpic() sends the two with the caption; success tells the delegate and closes the
 * screen, while a refusal or a failure leaves it open for another try.
 */
#include "UploadPic_sqViewController.h"

#include "AlbumClient_sq.h"
#include "ChangeAlbum_sqViewController.h"
#include "SpaceScreens_sq.h"

#include "albums/AlbumControls.h"

#include "app/screens/ViewUtil.h"
#include "app/screens/basenavigationViewController.h"

#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/Button.h"
#include "platform/ui/Color.h"
#include "platform/ui/Font.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/ProgressHUD.h"

UploadPic_sqViewController::UploadPic_sqViewController()
{
    // Observing starts here and not on appearing, so a picture posted right after the screen is
    // made is not missed.
    observePicture();
}

UploadPic_sqViewController::~UploadPic_sqViewController()
{
    // The observers capture a bare `this`, so none may remain once the screen is gone.
    plat::NotificationCenter::defaultCenter().removeObserver(this);
}

// Called by the constructor and again at each appearance; removing first keeps one observer.
void UploadPic_sqViewController::observePicture()
{
    plat::NotificationCenter& center = plat::NotificationCenter::defaultCenter();
    center.removeObserver(this, UploadPicNotification);
    center.addObserver(this, UploadPicNotification, [this](const plat::Notification& n) {
        // Objects of another type are ignored, since value() would turn them into a null image and
        // wipe the picture held.
        if (n.object.metaType() == QMetaType::fromType<QImage>())
            showImg(n.object.value<QImage>());
    });
}

void UploadPic_sqViewController::showImg(const QImage& image)
{
    img = image;
    // Before viewDidLoad() there is no image view yet. The picture is then only stored, and
    // viewDidLoad() puts it on screen.
    if (pic)
        pic->setImage(QPixmap::fromImage(img));
}

void UploadPic_sqViewController::viewDidLoad()
{
    setTitle(QStringLiteral("上传照片"));
    view()->setBackgroundColor(plat::Color::white());
    view()->addTapHandler([this] { backTap(); });

    pic = new plat::ImageView(QRect(10, 10, 300, 250), view());
    pic->setContentMode(plat::ImageView::ContentMode::ScaleAspectFit);
    pic->setBackgroundColor(plat::Color::rgb(245, 245, 245));
    pic->setImage(QPixmap::fromImage(img));

    auto* albumTitle = new plat::Label(QRect(10, 272, 72, 30), view());
    albumTitle->setFont(plat::Font::systemFont(15));
    albumTitle->setText(QStringLiteral("上传相册:"));
    albumName = new plat::Label(QRect(82, 272, 150, 30), view());
    albumName->setFont(plat::Font::systemFont(15));
    changeAlbumButton = new plat::Button(plat::Button::Type::System, view());
    changeAlbumButton->setTitle(QStringLiteral("选择相册"));
    changeAlbumButton->titleLabel()->setFont(plat::Font::systemFont(15));
    changeAlbumButton->setFrame(QRect(236, 272, 74, 30));
    changeAlbumButton->addTarget([this] { changeAlbum(); });

    picDesc = albumcontrols::textField(QRect(10, 312, 300, 34), view(), QStringLiteral("写点照片描述吧"), this);

    navigationItem()->setLeftBarButtonItem(albumcontrols::backItem([this] { cancel(); }));
    // Kept as a member because setUploadEnabled() switches it off and on around a request.
    uploadItem = ViewUtil::rightBarButtonItemWithTitle(
        QStringLiteral("上传"), [this] { uploadpic(); }, QRect(0, 0, 44, 30));
    navigationItem()->setRightBarButtonItem(uploadItem);
}

void UploadPic_sqViewController::viewWillAppear(bool animated)
{
    plat::ViewController::viewWillAppear(animated);
    // The chooser leaves its choice in the user defaults.
    plat::UserDefaults& defaults = plat::UserDefaults::standard();
    aid = defaults.stringForKey(QStringLiteral("aid"));
    aidname = defaults.stringForKey(QStringLiteral("aidname"));
    // An empty name stands for no album chosen; uploadpic() makes the same test before it sends.
    if (aidname.isEmpty()) {
        albumName->setText(QStringLiteral("未选择上传相册"));
        albumName->setTextColor(plat::Color::red());
    } else {
        albumName->setText(aidname);
        albumName->setTextColor(plat::Color::black());
    }
    observePicture();
    SpaceScreens_sq::stopObservingShowNotifition(this);
    SpaceScreens_sq::observeShowNotifition(this);
}

void UploadPic_sqViewController::viewWillDisappear(bool animated)
{
    plat::ViewController::viewWillDisappear(animated);
    // No picture is taken while the screen is covered, for example by the album chooser;
    // viewWillAppear() starts observing again.
    plat::NotificationCenter::defaultCenter().removeObserver(this, UploadPicNotification);
    SpaceScreens_sq::stopObservingShowNotifition(this);
}

void UploadPic_sqViewController::setUploadEnabled(bool enabled)
{
    if (!uploadItem)
        return;
    uploadItem->setEnabled(enabled);
    // The item may show a widget of its own, which is switched too so that it matches the item's
    // state.
    if (QWidget* custom = uploadItem->customView())
        custom->setEnabled(enabled);
}

// The button goes off before anything else, so a second tap cannot start the same upload again.
// Each way out has to switch it on: the missing album, the reply and the failed request all do.
void UploadPic_sqViewController::uploadpic()
{
    setUploadEnabled(false);
    picDesc->resignFirstResponder();
    if (aidname.isEmpty()) {
        SpaceScreens_sq::showAlert(QStringLiteral("请选择相册，上传相册不能为空。"));
        setUploadEnabled(true);
        return;
    }
    SpaceScreens_sq::showWaiting(view(), QStringLiteral("图片上传中..."));
    const QString caption = picDesc->text();
    QPointer<UploadPic_sqViewController> self(this);
    // The id is read from the user defaults at this moment, while the test above uses the name
    // read on appearing; chooseAlbum() writes both together.
    AlbumClient_sq::sharedClient().uploadPic(
        img, ImageOrientation::Up, caption, plat::UserDefaults::standard().stringForKey(QStringLiteral("aid")),
        [self](const IMUploadResult_sq& reply) {
            if (!self)
                return;
            const bool accepted = reply.result == QLatin1String("1");
            // The panel turns into the outcome for a second.
            if (plat::ProgressHUD* hud = plat::ProgressHUD::HUDForView(self->view())) {
                // In text mode the panel is no longer a spinner, so hideWaiting() passes it over
                // and the outcome stays for its full second.
                hud->setMode(plat::ProgressHUD::Mode::Text);
                hud->setLabelText(accepted ? QStringLiteral("上传成功") : QStringLiteral("上传失败"));
                hud->setMargin(10);
                hud->setYOffset(150);
                hud->setRemoveFromSuperViewOnHide(true);
                hud->hide(true, 1.0);
            }
            if (accepted) {
                // The delegate is optional, and it hears of the upload before the screen starts to
                // close.
                if (UploadPic_sqViewControllerDelegate* d = self->delegate_.get())
                    d->UploadPic_sqViewControllerDidUploadPic(self);
                // Only an accepted upload closes the screen. After a refusal the picture and the
                // caption are still there, and the button below comes back on.
                self->dismissViewControllerAnimated(true);
            }
            self->setUploadEnabled(true);
        },
        [self](const plat::HttpError&) {
            if (!self)
                return;
            // A failed request takes the spinner away and shows a separate message, unlike a
            // reply, which reuses the panel for its text.
            SpaceScreens_sq::hideWaiting(self->view());
            self->showMsg(QStringLiteral("通讯失败"));
            self->setUploadEnabled(true);
        });
}

void UploadPic_sqViewController::cancel()
{
    dismissViewControllerAnimated(true);
}

// No result is passed back and the chooser is not remembered: it stores the album in the user
// defaults, and viewWillAppear() picks it up when this screen shows again. It gets a navigation
// stack of its own, sized like this view.
void UploadPic_sqViewController::changeAlbum()
{
    auto* chooser = new ChangeAlbum_sqViewController();
    auto* nav = new basenavigationViewController(chooser);
    nav->view()->setGeometry(view()->geometry());
    presentViewController(nav, true);
}

void UploadPic_sqViewController::backTap()
{
    view()->endEditing(true);
}

void UploadPic_sqViewController::dismissKeyBoard()
{
    view()->endEditing(true);
}

bool UploadPic_sqViewController::shouldChangeCharactersInRange(plat::TextField* field, const plat::Range& range,
                                                               const QString& replacement)
{
    // The caption is limited as it is typed, so uploadpic() takes the field's text without
    // checking its length.
    return SpaceScreens_sq::allowChange(field, range, replacement, MaxCaptionLength);
}

bool UploadPic_sqViewController::textFieldShouldReturn(plat::TextField* field)
{
    // The Return key closes the keyboard and does not start the upload.
    field->resignFirstResponder();
    return true;
}

void UploadPic_sqViewController::showMsg(const QString& text)
{
    SpaceScreens_sq::showMsg(text, view());
}
