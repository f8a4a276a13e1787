/*
 * Runs the image picker and the image cropper and checks what reaches their delegates. A picking
 * test writes a file into the test's home, installs a chooser function that returns its path,
 * presents the picker in a window and waits until the delegate has recorded a picture or a cancel.
 * The chooser is static state shared between pickers, so it is set before a picker is presented
 * and cleared when the test ends. The cropper tests build a controller from a picture, a frame and
 * a zoom limit, then compare where the picture lies on screen with the pixels cut from it.
 */
#include "platform/ui/Button.h"
#include "platform/ui/ImageCropperViewController.h"
#include "platform/ui/ImagePickerController.h"
#include "platform/ui/Label.h"
#include "platform/ui/ProgressHUD.h"
#include "platform/ui/Window.h"
#include "tests/support/AppTest.h"
#include "tests/support/PicturesOfSize.h"
#include "tests/support/QuarterPicture.h"
#include "tests/support/Screenshots.h"

#include <QDir>
#include <QFile>
#include <QImageReader>
#include <QImageWriter>
#include <QPainter>
#include <QUrlQuery>

#include <memory>

using plat::ImageCropperViewController;
using plat::ImagePickerController;

namespace {

// Records what the picker reports. A null picture with zero cancels means that no answer has come
// yet, which is the state pickInAWindow waits to leave, so each pick needs a fresh outcome.
struct PickerOutcome : plat::ImagePickerControllerDelegate {
    QImage picked;
    QUrl reference;
    int cancels = 0;
    void didFinishPickingMediaWithInfo(ImagePickerController*, const QVariantMap& info) override
    {
        // A key absent from the map gives a null image here, which the waiting code cannot tell
        // from no answer at all.
        picked = info.value(ImagePickerController::OriginalImageKey).value<QImage>();
        reference = info.value(ImagePickerController::ReferenceURLKey).toUrl();
    }
    void imagePickerControllerDidCancel(ImagePickerController*) override { ++cancels; }
};

// Presents a picker in a window of its own and waits until it picked or
// was cancelled; false when it did neither.
bool pickInAWindow(PickerOutcome& outcome)
{
    plat::Window window;
    auto* root = new plat::ViewController;
    window.setRootViewController(root);
    window.makeKeyAndVisible();
    auto* picker = new ImagePickerController;
    picker->setDelegate(&outcome);
    root->presentViewController(picker, true);
    // Waiting for either answer lets a refused file end the wait as quickly as a good one. The
    // window goes away on return, while the outcome belongs to the caller and keeps its own copy
    // of the picture.
    return testsupport::waitUntil([&] { return !outcome.picked.isNull() || outcome.cancels > 0; });
}

// Keeps the last cropped image and counts cancels, so a cancel reported twice would show.
struct CropOutcome : plat::ImageCropperDelegate {
    QImage edited;
    int cancels = 0;
    void didFinished(ImageCropperViewController*, const QImage& image) override { edited = image; }
    void imageCropperDidCancel(ImageCropperViewController*) override { ++cancels; }
};

} // namespace

class ImagePickerTest : public testsupport::AppTest {
protected:
    void TearDown() override
    {
        // The chooser outlives the picker that used it, and the tests' lambdas capture locals by
        // reference. Clearing it here keeps a later test from calling into a finished one.
        ImagePickerController::setFileChooser({});
        AppTest::TearDown();
    }
};

TEST_F(ImagePickerTest, OnlyTheLibraryIsAvailableWithoutACamera)
{
    EXPECT_FALSE(ImagePickerController::isSourceTypeAvailable(ImagePickerController::SourceType::Camera));
    EXPECT_FALSE(ImagePickerController::isCameraDeviceAvailable(ImagePickerController::CameraDevice::Front));
    EXPECT_TRUE(
        ImagePickerController::availableMediaTypesForSourceType(ImagePickerController::SourceType::Camera).isEmpty());
    EXPECT_TRUE(ImagePickerController::isSourceTypeAvailable(ImagePickerController::SourceType::PhotoLibrary));
    EXPECT_EQ(ImagePickerController::availableMediaTypesForSourceType(ImagePickerController::SourceType::PhotoLibrary),
              QStringList{"public.image"});
    // Asking for the unavailable camera is not an error: the picker simply stays on the photo
    // library.
    ImagePickerController picker;
    picker.setSourceType(ImagePickerController::SourceType::Camera);
    EXPECT_EQ(picker.sourceType(), ImagePickerController::SourceType::PhotoLibrary);
}

TEST_F(ImagePickerTest, TheChosenFileReachesTheDelegateOnceShown)
{
    const QString png = QDir(homePath()).filePath("photo.png");
    ASSERT_TRUE(testsupport::quarters(30, 20).save(png));
    const QString notPicture = QDir(homePath()).filePath("notes.jpg");
    QFile f(notPicture);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("not a picture");
    f.close();
    // A file too large to decode is refused as no picture is.
    const QString spoiled = QDir(homePath()).filePath("spoiled.png");
    QFile s(spoiled);
    ASSERT_TRUE(s.open(QIODevice::WriteOnly));
    // 5600 x 5600 is 31.36 million pixels, just above the 6400 x 4800 (30.72 million) of the JPEG
    // that the working-sign test below expects to be accepted.
    s.write(testsupport::pngOfSize(QSize(5600, 5600), QColor(Qt::gray), true));
    s.close();

    struct Case {
        QString chosen;
        bool picks;
    };
    // The null path is what a dialog closed without a choice returns. It, the text file, the
    // oversized picture and the missing file must each end in exactly one cancel and no picture.
    for (const Case& c : {Case{png, true}, Case{QString(), false}, Case{notPicture, false}, Case{spoiled, false},
                          Case{QDir(homePath()).filePath("missing.png"), false}}) {
        SCOPED_TRACE(c.chosen.toStdString());
        int asked = 0;
        // Replaced on each round, because the lambda refers to this round's counter and case.
        ImagePickerController::setFileChooser([&](QWidget*) {
            ++asked;
            return c.chosen;
        });
        PickerOutcome outcome;
        ASSERT_TRUE(pickInAWindow(outcome));
        EXPECT_EQ(asked, 1);
        EXPECT_EQ(!outcome.picked.isNull(), c.picks);
        EXPECT_EQ(outcome.cancels, c.picks ? 0 : 1);
        if (c.picks) {
            EXPECT_EQ(outcome.picked.size(), QSize(30, 20));
            // In a 30 x 20 picture the pixel (25, 15) lies in the lower right quarter. PNG is
            // lossless, so the colour must match exactly.
            EXPECT_EQ(QColor(outcome.picked.pixel(25, 15)), QColor(Qt::yellow));
        }
    }
}

TEST_F(ImagePickerTest, ALibraryPictureIsAddressedByItsFilesNameWhateverItHolds)
{
    // These names hold characters with a meaning in URLs: "&" would split the query, "#" would
    // start a fragment, and "%41" would turn into "A" if it were not escaped. Each must come back
    // unchanged after one full decoding.
    for (const QString& name : {QStringLiteral("IMG_0001"), QStringLiteral("a&b"), QStringLiteral("100%"),
                                QStringLiteral("%41 x+y=z#1"), QStringLiteral("春游 合影😀")}) {
        SCOPED_TRACE(name.toStdString());
        const QString path = QDir(homePath()).filePath(name + ".png");
        ASSERT_TRUE(testsupport::quarters(30, 20).save(path));
        ImagePickerController::setFileChooser([&](QWidget*) { return path; });
        PickerOutcome outcome;
        ASSERT_TRUE(pickInAWindow(outcome));
        const QUrlQuery query(outcome.reference);
        EXPECT_EQ(query.queryItemValue("id", QUrl::FullyDecoded), name);
        EXPECT_EQ(query.queryItemValue("ext", QUrl::FullyDecoded), "PNG");
        EXPECT_EQ(outcome.reference.scheme(), "assets-library");
    }
}

// A large photo takes seconds to read after the pick: meanwhile the screen
// says so with the working sign, not "pick a photo" as if nothing happened,
// and the sign goes when the photo is handed over.
TEST_F(ImagePickerTest, APickedPhotoBeingReadShowsAWorkingSignUntilItIsHandedOver)
{
    const QString path = QDir(homePath()).filePath("IMG_0030.jpg");
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(testsupport::jpegOfSize(QSize(6400, 4800)));
    file.close();
    int asked = 0;
    ImagePickerController::setFileChooser([&](QWidget*) {
        ++asked;
        return path;
    });
    plat::Window window;
    auto* root = new plat::ViewController;
    window.setRootViewController(root);
    window.makeKeyAndVisible();
    auto* picker = new ImagePickerController;
    PickerOutcome outcome;
    picker->setDelegate(&outcome);
    root->presentViewController(picker, true);
    auto* hint = picker->view()->findChild<plat::Label*>();
    ASSERT_NE(hint, nullptr);
    EXPECT_EQ(hint->text(), QStringLiteral("请选取一张照片"));

    // The photo is read off the main thread and handed over through the
    // main queue, so the screen is seen as it is right after the pick.
    ASSERT_TRUE(testsupport::waitUntil([&] { return asked > 0; }));
    // Guards the checks that follow: once the picture has been handed over the sign is gone and
    // the hint has changed back.
    ASSERT_TRUE(outcome.picked.isNull());
    plat::ProgressHUD* sign = plat::ProgressHUD::HUDForView(picker->view());
    ASSERT_NE(sign, nullptr);
    EXPECT_TRUE(sign->isVisible());
    EXPECT_EQ(sign->mode(), plat::ProgressHUD::Mode::Indeterminate);
    EXPECT_EQ(sign->labelText(), QStringLiteral("正在读取照片…"));
    EXPECT_EQ(hint->text(), QStringLiteral("正在读取所选照片，请稍候"));
    // The panel sits in the middle of the screen, clear of the line above.
    const QRect panel(sign->mapTo(picker->view(), sign->panelRect().topLeft()), sign->panelRect().size());
    EXPECT_LE(std::abs(panel.center().x() - picker->view()->rect().center().x()), 2);
    EXPECT_FALSE(panel.intersects(hint->geometry()));
    window.grab().save(testsupport::screenshotFolder() + "/platform_picker_reading_photo.png");

    // Decoding a picture this large can be slow, hence the long limit of two minutes. Accepting a
    // cancel as well makes a refused photo fail at the next line instead of using up that time.
    ASSERT_TRUE(testsupport::waitUntil([&] { return !outcome.picked.isNull() || outcome.cancels > 0; }, 120000));
    EXPECT_FALSE(outcome.picked.isNull());
    EXPECT_EQ(plat::ProgressHUD::HUDForView(picker->view()), nullptr);
    EXPECT_EQ(hint->text(), QStringLiteral("请选取一张照片"));
}

// The chooser's dialog offers every format the platform reads and no other,
// and a picture of the user's own in any of them (a bitmap, a netpbm
// picture, ...) is taken, not only what pictures from outside may be.
TEST_F(ImagePickerTest, TheDialogOffersWhatThePlatformReadsAndAPictureInAnyOfThemIsTaken)
{
    const QList<QByteArray> readable = QImageReader::supportedImageFormats();
    QStringList offered;
    for (const QByteArray& format : {QByteArray("bmp"), QByteArray("ppm"), QByteArray("jpg"), QByteArray("png"),
                                     QByteArray("webp"), QByteArray("tiff")}) {
        // The test has to write the picture before the picker can read it, so a format that this
        // Qt installation cannot both read and write is skipped.
        if (!readable.contains(format) || !QImageWriter::supportedImageFormats().contains(format))
            continue;
        SCOPED_TRACE(format.toStdString());
        const QString path = QDir(homePath()).filePath("mine." + QString::fromLatin1(format));
        ASSERT_TRUE(testsupport::quarters(30, 20).save(path, format.constData(), 100));
        ImagePickerController::setFileChooser([&](QWidget*) { return path; });
        PickerOutcome outcome;
        ASSERT_TRUE(pickInAWindow(outcome));
        ASSERT_EQ(outcome.picked.size(), QSize(30, 20));
        const QColor yellow(outcome.picked.pixel(25, 15));
        // Lossy formats such as JPEG may shift the colour a little, so yellow is checked by ranges
        // rather than exactly.
        EXPECT_GT(yellow.red(), 200);
        EXPECT_GT(yellow.green(), 200);
        EXPECT_LT(yellow.blue(), 60);
    }
    // What the chooser's dialog offers.
    offered = QStringList{ImagePickerController::offeredFilter()};
    EXPECT_TRUE(offered.first().contains("*.bmp"));
    // Every pattern offered is a format the platform reads.
    const QString patterns = offered.first().section('(', 1).chopped(1);
    // From a filter such as "Name (*.bmp *.png)" the text after the bracket is kept and the
    // closing bracket dropped, leaving "*.bmp *.png". Cutting two characters from each pattern
    // then gives "bmp" and "png", the form in which Qt lists its formats.
    for (const QString& pattern : patterns.split(' ', Qt::SkipEmptyParts)) {
        SCOPED_TRACE(pattern.toStdString());
        EXPECT_TRUE(readable.contains(pattern.mid(2).toLatin1()));
    }
    // Checked both ways: the pattern must be there when webp can be read and absent when it
    // cannot.
    EXPECT_EQ(patterns.contains("*.webp"), readable.contains("webp"));
}

class ImageCropperTest : public testsupport::AppTest {};

TEST_F(ImageCropperTest, TheFrameCutsThePictureUnderIt)
{
    // 640 wide shown 320 wide: half scale; the frame (110, 234, 100, 100)
    // lies over picture pixels 220..420 both ways.
    const QImage picture = testsupport::quarters(640, 640);
    ImageCropperViewController cropper(picture, QRect(110, 234, 100, 100), 3);
    // The picture starts with its middle on the frame's middle, (160, 284), so its top is at 284 -
    // 160 = 124. The frame then begins 110 points inside it on both axes, which is pixel 220 at
    // two pixels a point.
    EXPECT_EQ(cropper.imageFrame(), QRectF(0, 124, 320, 320));
    EXPECT_EQ(cropper.croppedImage(), picture.copy(220, 220, 200, 200));

    // The limit counts from the first size: 3 x 320 = 960. A point now covers 640 / 960 of a
    // pixel, so the 100 point frame spans 66.7 pixels, rounded to 67.
    cropper.zoomBy(100, QPointF(160, 284)); // held to three times
    EXPECT_DOUBLE_EQ(cropper.imageFrame().width(), 960);
    EXPECT_EQ(cropper.croppedImage().size(), QSize(67, 67));
    cropper.zoomBy(0.001, QPointF(160, 284)); // never below the first size
    EXPECT_DOUBLE_EQ(cropper.imageFrame().width(), 320);

    // The move stops when the picture's top left corner meets the frame's, so the cut starts at
    // pixel (0, 0).
    cropper.moveBy(QPointF(5000, 5000)); // the picture keeps covering the frame
    EXPECT_EQ(cropper.imageFrame().topLeft(), QPointF(110, 234));
    EXPECT_EQ(cropper.croppedImage(), picture.copy(0, 0, 200, 200));
}

TEST_F(ImageCropperTest, ANarrowPictureIsEnlargedToCoverTheFrame)
{
    // 1000 x 20 at screen width would be 6.4 high: it grows to 100 high.
    ImageCropperViewController cropper(testsupport::quarters(1000, 20), QRect(110, 234, 100, 100), 3);
    // At 100 points for 20 pixels each pixel takes 5 points, so the square frame covers 20 x 20
    // pixels.
    EXPECT_DOUBLE_EQ(cropper.imageFrame().height(), 100);
    EXPECT_EQ(cropper.croppedImage().size(), QSize(20, 20));
}

TEST_F(ImageCropperTest, ItsButtonsConfirmOrCancel)
{
    plat::Window window;
    auto* root = new plat::ViewController;
    window.setRootViewController(root);
    window.makeKeyAndVisible();
    CropOutcome outcome;
    auto* cropper = new ImageCropperViewController(testsupport::quarters(640, 640), QRect(110, 234, 100, 100), 3);
    cropper->setDelegate(&outcome);
    root->presentViewController(cropper, true);
    // Cancelling only informs the delegate here; the same cropper can still confirm afterwards,
    // and without any zoom it delivers the 200 x 200 cut.
    ASSERT_TRUE(cropper->cancelButton()->tap());
    EXPECT_EQ(outcome.cancels, 1);
    ASSERT_TRUE(cropper->confirmButton()->tap());
    EXPECT_EQ(outcome.edited.size(), QSize(200, 200));
}
