/*
 * Shows one picture under a coloured bar and saves it to the photo album on request. viewDidLoad
 * builds the views from urlString and subTitle, so both must be set before the view loads. A long
 * press leads to an action sheet, the sheet's save choice to the album write, and the write's
 * report to a short message on the page.
 */
#include "PhotoBrowserController.h"

#include "app/base/globinfo.h"

#include "platform/foundation/Url.h"
#include "platform/ui/Button.h"
#include "platform/ui/Color.h"
#include "platform/ui/Image.h"
#include "platform/ui/Label.h"
#include "platform/ui/LongPressGestureRecognizer.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/PhotoAlbum.h"
#include "platform/ui/ProgressHUD.h"
#include "platform/ui/RemoteImageView.h"

#include <QPointer>

PhotoBrowserController::PhotoBrowserController() = default;

void PhotoBrowserController::viewDidLoad()
{
    plat::ViewController::viewDidLoad();
    const int width = view()->width();

    imageView_ = new plat::RemoteImageView(view()->bounds(), view());
    imageView_->setAutoresizingMask(plat::View::FlexibleWidth | plat::View::FlexibleHeight);
    imageView_->setBackgroundColor(plat::Color::gray());
    imageView_->setContentMode(plat::ImageView::ContentMode::ScaleAspectFit);
    imageView_->setImageURL(plat::URLWithString(urlString));
    imageView_->setUserInteractionEnabled(true);
    imageView_->addGestureRecognizer(
        new plat::LongPressGestureRecognizer([this](plat::LongPressGestureRecognizer* r) { saveImageToPhone(r); }));

    // Made after the picture, which fills the whole view, so that the bar lies over the picture's
    // top 64 rows.
    topBar_ = new plat::View(QRect(0, 0, width, 64), view());
    topBar_->setBackgroundColor(globinfo::stringTOColor("00abff"));

    backButton_ = new plat::Button(QRect(12, 30, 25, 25), topBar_);
    backButton_->setImage(plat::Image::named("title_btn_back"));
    backButton_->addTarget([this] { onBack(); });

    // With 50 left free on both sides the title is centred in the bar and clear of the back
    // button, which ends at 37 (12 + 25). On a view 320 wide the label runs from 50 to 270.
    titleLabel_ = new plat::Label(QRect(50, 35, width - 100, 20), topBar_);
    titleLabel_->setTextColor(plat::Color::white());
    titleLabel_->setTextAlignment(Qt::AlignHCenter);
    titleLabel_->setText(subTitle);
}

void PhotoBrowserController::saveImageToPhone(plat::LongPressGestureRecognizer* recognizer)
{
    // Only once the picture is there, and only at the start of the press.
    if (!imageView_ || imageView_->image().isNull()
        || recognizer->state() != plat::LongPressGestureRecognizer::State::Began)
        return;
    auto* sheet = new plat::ActionSheet(QString(), this, QStringLiteral("取消"), QStringLiteral("保存到相册"), {});
    sheet->showInView(view());
}

void PhotoBrowserController::clickedButtonAtIndex(plat::ActionSheet*, int buttonIndex)
{
    // Index 0 is the save choice; other indexes end here. The view is tested again because
    // setImageView may have changed it since the sheet was shown.
    if (buttonIndex != 0 || !imageView_)
        return;
    const QImage picture = imageView_->image().toImage();
    // The album reports back through a callback, by which time the page may be gone; the pointer
    // is then null and the report is dropped. The picture is captured by value, so it does not
    // depend on the page.
    QPointer<PhotoBrowserController> self(this);
    plat::ImageWriteToSavedPhotosAlbum(picture, [self, picture](const QString& error) {
        if (self)
            self->didFinishSavingWithError(picture, error);
    });
}

void PhotoBrowserController::didFinishSavingWithError(const QImage&, const QString& error)
{
    plat::ProgressHUD* hud = plat::ProgressHUD::showHUDAddedTo(view(), true);
    hud->setMode(plat::ProgressHUD::Mode::Text);
    hud->setLabelText(error.isEmpty() ? QStringLiteral("保存成功") : QStringLiteral("保存失败"));
    hud->setMargin(10);
    hud->setYOffset(150);
    hud->setRemoveFromSuperViewOnHide(true);
    hud->hide(true, 1);
}

void PhotoBrowserController::onBack()
{
    // The order matters: a page inside a presented stack has both a presenter and a navigation
    // controller, and testing the presenter first closes the whole stack instead of going back one
    // page.
    if (presentingViewController())
        dismissViewControllerAnimated(true);
    else if (plat::NavigationController* nav = navigationController())
        nav->popViewControllerAnimated(true);
    else
        dismissViewControllerAnimated(true);
}
