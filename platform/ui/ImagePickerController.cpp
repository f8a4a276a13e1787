#include "platform/ui/ImagePickerController.h"

#include "platform/dispatch/Dispatch.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Button.h"
#include "platform/ui/Camera.h"
#include "platform/ui/CameraCaptureView.h"
#include "platform/ui/Color.h"
#include "platform/ui/Font.h"
#include "platform/ui/Label.h"
#include "platform/ui/PhotoAlbum.h"
#include "platform/ui/ProgressHUD.h"
#include "platform/ui/UiLog.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QPointer>
#include <QTimer>
#include <QUrl>
#include <QUrlQuery>

namespace plat {

namespace {

QString chooseWithDialog(QWidget* parent)
{
    // The chooser opens in the photo album, made when there is none yet,
    // and offers what the platform reads: a pick of the user's own may be
    // of any such format.
    QDir().mkpath(PhotoAlbum::folder());
    return QFileDialog::getOpenFileName(parent, QStringLiteral("选取照片"), PhotoAlbum::folder(),
                                        ImagePickerController::offeredFilter());
}

ImagePickerController::FileChooser& fileChooser()
{
    static ImagePickerController::FileChooser chooser = chooseWithDialog;
    return chooser;
}

} // namespace

ImagePickerController::ImagePickerController() = default;

QString ImagePickerController::offeredFilter()
{
    return QStringLiteral("图片 (%1)").arg(PictureDecoder::ownPickPatterns().join(QLatin1Char(' ')));
}

bool ImagePickerController::isSourceTypeAvailable(SourceType type)
{
    // The library and the album are files; the camera needs one.
    return type != SourceType::Camera || !Camera::videoInputs().isEmpty();
}

QStringList ImagePickerController::availableMediaTypesForSourceType(SourceType type)
{
    if (!isSourceTypeAvailable(type))
        return {};
    return {QString::fromLatin1(MediaTypeImage)};
}

bool ImagePickerController::isCameraDeviceAvailable(CameraDevice device)
{
    return Camera::hasInputFacing(device == CameraDevice::Front ? CameraInput::Facing::Front
                                                                : CameraInput::Facing::Back);
}

void ImagePickerController::setSourceType(SourceType type)
{
    if (!isSourceTypeAvailable(type)) {
        qCWarning(lcUi) << "image picker: source not available" << int(type);
        return;
    }
    sourceType_ = type;
}

void ImagePickerController::setFileChooser(FileChooser chooser)
{
    fileChooser() = chooser ? std::move(chooser) : FileChooser(chooseWithDialog);
}

void ImagePickerController::viewDidLoad()
{
    if (sourceType_ == SourceType::Camera) {
        cameraView_ = new CameraCaptureView(view());
        cameraView_->setFrame(view()->bounds());
        cameraView_->setAutoresizingMask(View::FlexibleWidth | View::FlexibleHeight);
        cameraView_->onUse = [this](const QImage& picture) { handBack(picture, QUrl()); };
        cameraView_->onCancel = [this] { cancel(); };
        return;
    }
    setTitle(QStringLiteral("照片"));
    view()->setBackgroundColor(Color::white());
    hint_ = new Label(view());
    hint_->setFrame(QRect(0, kTopBarHeight + 40, kScreenWidth, 30));
    hint_->setTextAlignment(Qt::AlignHCenter);
    hint_->setFont(Font::systemFont(15));
    hint_->setTextColor(Color::gray());
    hint_->setText(QStringLiteral("请选取一张照片"));
}

void ImagePickerController::viewDidAppear(bool)
{
    if (asked_)
        return;
    asked_ = true;
    if (cameraView_) {
        cameraView_->start(Camera::open(cameraDevice_ == CameraDevice::Front ? CameraInput::Facing::Front
                                                                             : CameraInput::Facing::Back));
        return;
    }
    // The chooser may run a modal dialog: let the presentation finish first.
    QTimer::singleShot(0, this, [this] { choose(); });
}

void ImagePickerController::choose()
{
    const QString path = fileChooser()(view()->window());
    if (path.isEmpty())
        cancel();
    else
        pickFileAtPath(path);
}

void ImagePickerController::pickFileAtPath(const QString& path)
{
    // Whole (it is sent on, not shown), decoded off the main thread. A
    // picture too large to decode is refused, as a file that holds none is:
    // the user is told why, and the pick ends as a cancel.
    // A large photo takes seconds to read: the screen says it is at work
    // rather than still asking for a pick.
    // A wrong pick need not be waited out: 取消 stops the reading.
    readingStopped_ = std::make_shared<std::atomic<bool>>(false);
    if (isViewLoaded() && hint_ && !reading_) {
        hint_->setText(QStringLiteral("正在读取所选照片，请稍候"));
        reading_ = ProgressHUD::showHUDAddedTo(view(), true);
        reading_->setMode(ProgressHUD::Mode::Indeterminate);
        reading_->setLabelText(QStringLiteral("正在读取照片…"));
        // Over the working sign, which takes every touch on the screen.
        stopReadingButton_ = new Button(view());
        stopReadingButton_->titleLabel()->setFont(Font::systemFont(17));
        stopReadingButton_->setTitle(QStringLiteral("取消"));
        stopReadingButton_->setTitleColor(Color::systemBlue());
        stopReadingButton_->setFrame(QRect((kScreenWidth - 120) / 2, view()->height() - 100, 120, 40));
        stopReadingButton_->addTarget([this] { stopReading(); });
        stopReadingButton_->show();
        stopReadingButton_->raise();
    }
    QPointer<ImagePickerController> self(this);
    PictureDecoder::decodeFileLater(
        path, {QSize(), 0, true, true},
        [self, path, stopped = readingStopped_](const QImage& image, PictureDecoder::Refusal refusal) {
            mainQueue().async([self, path, image, refusal, stopped] {
                if (self && !stopped->load())
                    self->picked(path, image, refusal);
            });
        },
        readingStopped_);
}

void ImagePickerController::stopReading()
{
    if (!readingStopped_ || readingStopped_->exchange(true))
        return;
    endReading();
    cancel();
}

void ImagePickerController::endReading()
{
    if (reading_)
        reading_->hide(true);
    if (stopReadingButton_)
        stopReadingButton_->deleteLater();
    if (hint_)
        hint_->setText(QStringLiteral("请选取一张照片"));
}

void ImagePickerController::picked(const QString& path, const QImage& image, PictureDecoder::Refusal refusal)
{
    endReading();
    if (image.isNull()) {
        qCWarning(lcUi) << "image picker: not a picture, or too large:" << path;
        AlertView::show(refusal == PictureDecoder::Refusal::TooLarge ? QStringLiteral("图片太大，无法使用")
                                                                     : QStringLiteral("无法读取这张图片"),
                        refusal == PictureDecoder::Refusal::TooLarge
                            ? QStringLiteral("像素太多，请换一张较小的图片。")
                            : QStringLiteral("所选文件不是可以读取的图片，请换一张。"),
                        QStringLiteral("确定"));
        cancel();
        return;
    }
    // The library's address of the picture: its file's base name is the
    // asset's id, its suffix the asset's type. The query takes a "%" as the
    // start of an escape, so the name goes in escaped whole ("100%" and
    // "%41" stay themselves).
    const QFileInfo file(path);
    QUrl reference(QStringLiteral("assets-library://asset/asset.") + file.suffix().toUpper());
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("id"), QString::fromLatin1(QUrl::toPercentEncoding(file.completeBaseName())));
    query.addQueryItem(QStringLiteral("ext"), file.suffix().toUpper());
    reference.setQuery(query);
    handBack(image, reference, QUrl::fromLocalFile(file.absoluteFilePath()));
}

void ImagePickerController::handBack(const QImage& image, const QUrl& reference, const QUrl& file)
{
    // A picture of the library or of the camera, whole and upright.
    if (auto* d = delegate_.get()) {
        QVariantMap info{{QString::fromLatin1(OriginalImageKey), image},
                         {QString::fromLatin1(MediaTypeKey), QString::fromLatin1(MediaTypeImage)}};
        if (reference.isValid())
            info.insert(QString::fromLatin1(ReferenceURLKey), reference);
        if (file.isValid())
            info.insert(QString::fromLatin1(ImageURLKey), file);
        d->didFinishPickingMediaWithInfo(this, info);
    }
}

void ImagePickerController::cancel()
{
    if (auto* d = delegate_.get())
        d->imagePickerControllerDidCancel(this);
}

} // namespace plat
