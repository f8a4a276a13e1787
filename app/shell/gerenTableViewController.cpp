/*
 * Shows the user's data in a grouped table and runs the change of the head image. Cell values are
 * read from globinfo whenever a cell is filled, except the score, which a request puts into jifen
 * before another reload. The image passes through a chain of callbacks: action sheet, picker,
 * scaling, cropper, upload and uploadEnded. Each step starts from the answer or dismissal of the
 * one before, and a cancel ends the chain. Callbacks that may outlive the page hold a QPointer to
 * it.
 */
#include "app/shell/gerenTableViewController.h"

#include "app/base/AppLog.h"
#include "app/base/globinfo.h"
#include "app/screens/GlowboxHelper.h"
#include "app/screens/ViewUtil.h"
#include "app/shell/gerentablecellTableViewCell.h"
#include "app/shell/resetnikename.h"
#include "services/SpeHttpClicent.h"
#include "services/ZuruVidaru.h"

#include "platform/foundation/Values.h"
#include "platform/net/ImageDownloader.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"

#include <QPainter>
#include <QPointer>

namespace {
const QString kCellIdentifier = QStringLiteral("gerencell");

QPixmap headImage()
{
    return globinfo::getInstance().logoimage();
}
} // namespace

gerenTableViewController::gerenTableViewController() : plat::TableViewController(plat::TableViewStyle::Grouped)
{
    // Rows are known by position: the methods for cells, heights and selection test section and
    // row numbers, so a title moved here has to be moved there too.
    sectionArray = {{QStringLiteral("头像"), QStringLiteral("昵称"), QStringLiteral("帐号"), QStringLiteral("积分"),
                     QStringLiteral("年级班级")},
                    {QStringLiteral("性别")}};
    setClearsSelectionOnViewWillAppear(false);
}

void gerenTableViewController::viewDidLoad()
{
    setTitle(QStringLiteral("个人中心"));
    navigationItem()->setLeftBarButtonItem(ViewUtil::backButtonItemWithTarget([this] {
        if (plat::NavigationController* nav = navigationController())
            nav->popViewControllerAnimated(true);
    }));
}

void gerenTableViewController::viewWillAppear(bool animated)
{
    plat::TableViewController::viewWillAppear(animated);
    // Reloads at once, so values changed on a pushed page show without waiting for the score.
    tableView()->reloadData();
    requestScore();
}

void gerenTableViewController::requestScore()
{
    // Coming back from a page asks again: an earlier answer that arrives
    // after a later one holds an older score.
    const quint64 ticket = scoreAsked_.ask();
    QPointer<gerenTableViewController> self(this);
    SpeHttpClicent::sharedClient().getScore(
        [self, ticket](const QVariant& reply) {
            // The page is tested first because scoreAsked_ is its member. A ticket that is turned
            // down leaves the shown score alone.
            if (!self || !self->scoreAsked_.answered(ticket))
                return;
            self->jifen = QString::number(plat::intValue(plat::valueForKey(reply, QStringLiteral("score"))));
            self->tableView()->reloadData();
        },
        [self, ticket](const QVariant&, const plat::HttpError&) {
            // A failed request reports its ticket too, but the score shown before stays.
            if (self)
                self->scoreAsked_.answered(ticket);
        });
}

int gerenTableViewController::numberOfRowsInSection(plat::TableView*, int section)
{
    // value() gives an empty list for a section out of range, hence zero rows.
    return int(sectionArray.value(section).size());
}

qreal gerenTableViewController::heightForRowAtIndexPath(plat::TableView*, const plat::IndexPath& indexPath)
{
    return indexPath.section == 0 && indexPath.row == 0 ? 88 : 44;
}

plat::TableViewCell* gerenTableViewController::cellForRowAtIndexPath(plat::TableView* tableView,
                                                                     const plat::IndexPath& indexPath)
{
    plat::TableViewCell* cell = tableView->dequeueReusableCellWithIdentifier(kCellIdentifier);
    if (!cell)
        cell = new gerentablecellTableViewCell(kCellIdentifier);
    const globinfo& info = globinfo::getInstance();
    cell->textLabel()->setText(sectionArray.value(indexPath.section).value(indexPath.row));
    // Cells are reused: without this, one that last showed the head image would keep it in a text
    // row.
    cell->imageView()->setImage(QPixmap());
    QString value;
    if (indexPath.section == 0) {
        switch (indexPath.row) {
        case 0:
            cell->imageView()->setImage(headImage());
            break;
        case 1:
            // The name stands in while no nickname is set.
            value = info.nickname().isEmpty() ? info.name() : info.nickname();
            break;
        case 2:
            value = info.imuser_id();
            break;
        case 3:
            value = jifen;
            break;
        case 4:
            value = info.classname();
            break;
        default:
            break;
        }
    } else {
        value = info.sex();
    }
    cell->detailTextLabel()->setText(value);
    // The cell places the head image in layoutSubviews, so new content needs a new layout pass.
    cell->setNeedsLayout();
    return cell;
}

void gerenTableViewController::didSelectRowAtIndexPath(plat::TableView* tableView, const plat::IndexPath& indexPath)
{
    if (indexPath.section != 0)
        return;
    if (indexPath.row == 0) {
        tableView->deselectRowAtIndexPath(indexPath, true);
        editPortrait();
    } else if (indexPath.row == 1) {
        if (plat::NavigationController* nav = navigationController())
            nav->pushViewController(new resetnikename(), true);
    }
}

void gerenTableViewController::editPortrait()
{
    auto* sheet = new plat::ActionSheet(QStringLiteral("设置头像"), this, QStringLiteral("取消"), QString(),
                                        {QStringLiteral("拍照"), QStringLiteral("从相册中选取")});
    sheet->showInView(view());
}

// Button numbers follow the order of the titles in editPortrait: 0 is the camera, 1 the album. If
// the device lacks the source, nothing is presented.
void gerenTableViewController::clickedButtonAtIndex(plat::ActionSheet* actionSheet, int buttonIndex)
{
    using Source = plat::ImagePickerController::SourceType;
    if (buttonIndex == actionSheet->cancelButtonIndex())
        return;
    if (buttonIndex == 0) {
        if (plat::ImagePickerController::isSourceTypeAvailable(Source::Camera)
            && plat::ImagePickerController::availableMediaTypesForSourceType(Source::Camera)
                   .contains(QLatin1String(plat::ImagePickerController::MediaTypeImage)))
            presentPicker(Source::Camera);
    } else if (buttonIndex == 1) {
        if (plat::ImagePickerController::isSourceTypeAvailable(Source::PhotoLibrary))
            presentPicker(Source::PhotoLibrary);
    }
}

void gerenTableViewController::presentPicker(plat::ImagePickerController::SourceType source)
{
    auto* picker = new plat::ImagePickerController();
    picker->setSourceType(source);
    // Takes the front camera if the device reports one; otherwise the picker keeps its own choice.
    if (source == plat::ImagePickerController::SourceType::Camera
        && plat::ImagePickerController::isCameraDeviceAvailable(plat::ImagePickerController::CameraDevice::Front))
        picker->setCameraDevice(plat::ImagePickerController::CameraDevice::Front);
    picker->setMediaTypes({QString::fromLatin1(plat::ImagePickerController::MediaTypeImage)});
    picker->setDelegate(this);
    presentViewController(picker, true);
}

void gerenTableViewController::didFinishPickingMediaWithInfo(plat::ImagePickerController* picker,
                                                             const QVariantMap& info)
{
    // A missing picture converts to a null QImage, which ends the change after the dismissal. The
    // cropper is presented from the dismissal's callback, so the two screens do not overlap.
    const QImage picked =
        info.value(QString::fromLatin1(plat::ImagePickerController::OriginalImageKey)).value<QImage>();
    QPointer<gerenTableViewController> self(this);
    picker->dismissViewControllerAnimated(true, [self, picked] {
        if (self && !picked.isNull())
            self->presentCropper(imageByScalingToMaxSize(picked));
    });
}

void gerenTableViewController::imagePickerControllerDidCancel(plat::ImagePickerController* picker)
{
    picker->dismissViewControllerAnimated(true);
}

void gerenTableViewController::presentCropper(const QImage& picked)
{
    // The crop square is centred vertically: a view 568 high gives y = 284 - 50 = 234. The fixed x
    // of 110 centres it on a width of 320.
    const QRect frame(110, view()->height() / 2 - 50, 100, 100);
    auto* cropper = new plat::ImageCropperViewController(picked, frame, 3.0);
    cropper->setDelegate(this);
    presentViewController(cropper, true);
}

void gerenTableViewController::didFinished(plat::ImageCropperViewController* cropper, const QImage& editedImage)
{
    QPointer<gerenTableViewController> self(this);
    cropper->dismissViewControllerAnimated(true, [self, editedImage] {
        if (self)
            self->upload(editedImage);
    });
}

void gerenTableViewController::imageCropperDidCancel(plat::ImageCropperViewController* cropper)
{
    cropper->dismissViewControllerAnimated(true);
}

void gerenTableViewController::upload(const QImage& avatar)
{
    QPointer<gerenTableViewController> self(this);
    ZuruVidaru::sharedClient().uplogo(
        avatar, [self, avatar](const QVariant& reply, const std::optional<plat::HttpError>& error) {
            if (self)
                self->uploadEnded(avatar, reply, error);
        });
}

// An error shows the general failure text. A reply shows the service's desc whatever the result,
// but only result 1 goes on to reload the table and drop the cached images.
void gerenTableViewController::uploadEnded(const QImage& avatar, const QVariant& reply,
                                           const std::optional<plat::HttpError>& error)
{
    if (error) {
        GlowboxHelper::showMsg(QStringLiteral("通讯失败"), view());
        return;
    }
    GlowboxHelper::showMsg(plat::stringValue(plat::valueForKey(reply, QStringLiteral("desc"))), view());
    if (plat::intValue(plat::valueForKey(reply, QStringLiteral("result"))) != 1)
        return;
    if (!globinfo::getInstance().logoimage().isNull())
        globinfo::getInstance().setLogoimage(QPixmap::fromImage(avatar));
    tableView()->reloadData();
    // Head images other screens show come again from the server.
    plat::ImageDownloader::shared().clearMemory();
    plat::ImageDownloader::shared().clearDisk();
}

// The width alone decides whether to scale, so 600 x 2000 stays as it is. 3000 x 2000 becomes 960
// x 640 and 1200 x 1600 becomes 640 x 853.33; a square takes the last branch and ends at 640 x
// 640.
QSizeF gerenTableViewController::scaledSizeOf(const QSizeF& size)
{
    if (size.width() < MaxShortSide)
        return size;
    if (size.width() > size.height())
        return QSizeF(size.width() * MaxShortSide / size.height(), MaxShortSide);
    return QSizeF(MaxShortSide, size.height() * MaxShortSide / size.width());
}

QImage gerenTableViewController::imageByScalingToMaxSize(const QImage& image)
{
    const QSizeF target = scaledSizeOf(image.size());
    // Also true for a picture already 640 wide and at least as high, which is then not drawn
    // again.
    if (target == QSizeF(image.size()))
        return image;
    const QSize pixels = target.toSize();
    QImage scaled(pixels, QImage::Format_ARGB32_Premultiplied);
    // QImage is null when its memory cannot be allocated; the picture then goes on unscaled.
    if (scaled.isNull()) {
        qCWarning(lcApp, "could not scale image");
        return image;
    }
    // A new QImage has undefined pixels, so it is cleared before painting.
    scaled.fill(Qt::transparent);
    QPainter painter(&scaled);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    // Fill the target keeping the aspect ratio; the overflow is cut equally.
    const QSizeF fill = QSizeF(image.size()).scaled(target, Qt::KeepAspectRatioByExpanding);
    // For 1200 x 1600 the fill is 640 x 853.33 but the image has 853 rows, so drawing starts at y
    // = -0.17 and top and bottom share the excess.
    painter.drawImage(QRectF(QPointF((pixels.width() - fill.width()) / 2, (pixels.height() - fill.height()) / 2), fill),
                      image);
    return scaled;
}
