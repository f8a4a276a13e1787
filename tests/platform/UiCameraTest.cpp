// The picker's camera: offered only where a camera exists; its screen shows
// the camera's picture, takes, retakes and hands back an upright still. The
// camera here is a picture file given to the same screen the machine's
// camera feeds.
#include "platform/ui/Button.h"
#include "platform/ui/Camera.h"
#include "platform/ui/CameraCaptureView.h"
#include "platform/ui/ImagePickerController.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/Window.h"
#include "tests/support/AppTest.h"
#include "tests/support/QuarterPicture.h"
#include "tests/support/Screenshots.h"

#include <QBuffer>
#include <QFile>
#include <QPainter>

using plat::Camera;
using plat::ImagePickerController;

namespace {

// Counts are kept instead of flags, so an outcome reported twice would show.
struct PickerOutcome : plat::ImagePickerControllerDelegate {
    QVariantMap info;
    int picks = 0;
    int cancels = 0;
    void didFinishPickingMediaWithInfo(ImagePickerController*, const QVariantMap& i) override
    {
        info = i;
        ++picks;
    }
    void imagePickerControllerDidCancel(ImagePickerController*) override { ++cancels; }
    // Gives a null image when nothing was picked or the key is missing.
    QImage picture() const { return info.value(ImagePickerController::OriginalImageKey).value<QImage>(); }
};

// A JPEG whose sensor lay on its side: its EXIF orientation (6) says to
// turn it a quarter clockwise to show it upright.
QByteArray sidewaysJpeg(const QImage& image)
{
    QByteArray jpeg;
    QBuffer buffer(&jpeg);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPG", 100);
    // The length is given because the text contains zero bytes; without it the array would end at
    // the first one.
    const QByteArray exif("\xFF\xE1\x00\x22"
                          "Exif\x00\x00"
                          "MM\x00\x2A\x00\x00\x00\x08"
                          "\x00\x01"
                          "\x01\x12\x00\x03\x00\x00\x00\x01\x00\x06\x00\x00"
                          "\x00\x00\x00\x00",
                          36);
    // The first two bytes are the JPEG start marker, which must stay in front, so the EXIF segment
    // goes in directly behind it.
    return jpeg.left(2) + exif + jpeg.mid(2);
}

// JPEG is lossy, so colours are compared with some room: each channel may be off by up to 39. For
// a wanted 255, 216 passes and 215 does not. The colours tested differ by 255 in at least one
// channel, so they cannot be confused.
bool near(QRgb pixel, Qt::GlobalColor expected)
{
    const QColor want(expected);
    return std::abs(qRed(pixel) - want.red()) < 40 && std::abs(qGreen(pixel) - want.green()) < 40
           && std::abs(qBlue(pixel) - want.blue()) < 40;
}

} // namespace

class CameraTest : public testsupport::AppTest {
protected:
    void SetUp() override
    {
        AppTest::SetUp();
        photo = homePath() + "/sensor.jpg";
        QFile file(photo);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // Stored lying down at 400 by 200, so upright it measures 200 by 400. The file is closed
        // at the end of this method, which completes it before a test reads it.
        file.write(sidewaysJpeg(testsupport::quarters(400, 200)));
    }
    void TearDown() override
    {
        // The devices are set through a static call and would outlast the test, so they are reset
        // here for the next one.
        Camera::setDevices(nullptr);
        AppTest::TearDown();
    }

    // Presents a camera picker over a window's root screen.
    ImagePickerController* presentCamera(plat::Window& window, PickerOutcome& outcome)
    {
        auto* root = new plat::ViewController;
        window.setRootViewController(root);
        window.makeKeyAndVisible();
        auto* picker = new ImagePickerController;
        // The camera must have been set up before this call: with none available the picker stays
        // on the photo library, and there would be no camera screen to test.
        picker->setSourceType(ImagePickerController::SourceType::Camera);
        picker->setDelegate(&outcome);
        root->presentViewController(picker, false);
        return picker;
    }

    QString photo;
};

TEST_F(CameraTest, TheCameraIsOfferedOnlyWhereOneExists)
{
    using Source = ImagePickerController::SourceType;
    using Device = ImagePickerController::CameraDevice;
    struct Case {
        const char* name;
        bool hasCamera;
    };
    // Both cases run the same checks, with c.hasCamera as the expected answer wherever the camera
    // matters. The rear camera and the photo library give the same answer in both.
    for (const Case& c : {Case{"no camera", false}, Case{"a webcam", true}}) {
        SCOPED_TRACE(c.name);
        Camera::setDevices(c.hasCamera ? Camera::pictureFileCamera(photo) : Camera::noCamera());
        EXPECT_EQ(ImagePickerController::isSourceTypeAvailable(Source::Camera), c.hasCamera);
        EXPECT_EQ(ImagePickerController::availableMediaTypesForSourceType(Source::Camera),
                  c.hasCamera ? QStringList{"public.image"} : QStringList{});
        // A camera that does not say which way it faces looks at the user.
        EXPECT_EQ(ImagePickerController::isCameraDeviceAvailable(Device::Front), c.hasCamera);
        EXPECT_FALSE(ImagePickerController::isCameraDeviceAvailable(Device::Rear));
        EXPECT_TRUE(ImagePickerController::isSourceTypeAvailable(Source::PhotoLibrary));
        ImagePickerController picker;
        picker.setSourceType(Source::Camera);
        // Asking for a source that is not available is ignored, and a new picker keeps the photo
        // library.
        EXPECT_EQ(picker.sourceType(), c.hasCamera ? Source::Camera : Source::PhotoLibrary);
    }
}

TEST_F(CameraTest, TheShutterTakesAPictureThatCanBeRetakenOrUsedUpright)
{
    Camera::setDevices(Camera::pictureFileCamera(photo));
    plat::Window window;
    PickerOutcome outcome;
    ImagePickerController* picker = presentCamera(window, outcome);
    plat::CameraCaptureView* camera = picker->cameraView();
    ASSERT_NE(camera, nullptr);
    // Frames arrive some time after the screen is presented, and the preview has nothing to
    // measure until then.
    ASSERT_TRUE(testsupport::waitUntil([&] { return !camera->lastFrame().isNull(); }));
    EXPECT_EQ(camera->geometry().size(), window.size());
    // The file holds 400 by 200, so the swapped sides show that the preview already follows the
    // EXIF orientation.
    EXPECT_EQ(camera->preview()->image().size(), QSize(200, 400));
    EXPECT_TRUE(camera->shutterButton()->isVisible());
    EXPECT_EQ(camera->cancelButton()->currentTitle(), QStringLiteral("取消"));
    EXPECT_FALSE(camera->useButton()->isVisible());
    window.grab().save(testsupport::screenshotFolder() + "/platform_camera_preview.png");

    // Taken: it stays on the screen with retake and use.
    ASSERT_TRUE(camera->shutterButton()->tap());
    // The still is not there when the tap returns, so it is waited for before the buttons are
    // checked.
    ASSERT_TRUE(testsupport::waitUntil([&] { return !camera->taken().isNull(); }));
    EXPECT_FALSE(camera->shutterButton()->isVisible());
    EXPECT_EQ(camera->retakeButton()->currentTitle(), QStringLiteral("重拍"));
    EXPECT_EQ(camera->useButton()->currentTitle(), QStringLiteral("使用照片"));
    window.grab().save(testsupport::screenshotFolder() + "/platform_camera_taken.png");

    // Retaken: back to the camera, nothing handed back yet.
    ASSERT_TRUE(camera->retakeButton()->tap());
    // Retaking drops the still at once, without a wait, and returns the screen to its first set of
    // buttons.
    EXPECT_TRUE(camera->taken().isNull());
    EXPECT_TRUE(camera->shutterButton()->isVisible());
    EXPECT_FALSE(camera->useButton()->isVisible());
    EXPECT_EQ(outcome.picks, 0);

    // The first still is gone, so a new one has to be taken before it can be used. That makes two
    // shots but a single pick.
    ASSERT_TRUE(camera->shutterButton()->tap());
    ASSERT_TRUE(testsupport::waitUntil([&] { return !camera->taken().isNull(); }));
    ASSERT_TRUE(camera->useButton()->tap());
    ASSERT_EQ(outcome.picks, 1);
    EXPECT_EQ(outcome.cancels, 0);
    // Whole and upright, as a picked file of the same picture would be.
    const QImage picture = outcome.picture();
    ASSERT_EQ(picture.size(), QSize(200, 400));
    // Each quarter is 100 by 200, and the four points are the quarters' centres. A clockwise turn
    // brings the stored lower left to the upper left and the stored upper left to the upper right.
    // A turn the other way would give the same size, so only the colours tell them apart.
    EXPECT_TRUE(near(picture.pixel(50, 100), Qt::blue));
    EXPECT_TRUE(near(picture.pixel(150, 100), Qt::red));
    EXPECT_TRUE(near(picture.pixel(50, 300), Qt::yellow));
    EXPECT_TRUE(near(picture.pixel(150, 300), Qt::green));
    // The still is described as an image like a library pick, but it carries no reference URL.
    EXPECT_EQ(outcome.info.value(ImagePickerController::MediaTypeKey).toString(), "public.image");
    EXPECT_FALSE(outcome.info.contains(ImagePickerController::ReferenceURLKey));
}

TEST_F(CameraTest, ACameraThatFailsSaysSoAndCanBeLeft)
{
    QFile broken(homePath() + "/broken.jpg");
    ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
    broken.write("no picture here");
    // Closed first, so the text is on disk when the camera opens the file.
    broken.close();
    Camera::setDevices(Camera::pictureFileCamera(broken.fileName()));
    plat::Window window;
    PickerOutcome outcome;
    ImagePickerController* picker = presentCamera(window, outcome);
    plat::CameraCaptureView* camera = picker->cameraView();
    ASSERT_NE(camera, nullptr);
    // The failure shows up only after the screen is presented, so the message is waited for.
    ASSERT_TRUE(testsupport::waitUntil([&] { return camera->messageLabel()->isVisible(); }));
    EXPECT_EQ(camera->messageLabel()->text(), QStringLiteral("无法使用相机"));
    // With no picture to take, the shutter is hidden, while cancel still works and is reported as
    // one cancel and no pick.
    EXPECT_FALSE(camera->shutterButton()->isVisible());
    ASSERT_TRUE(camera->cancelButton()->tap());
    EXPECT_EQ(outcome.cancels, 1);
    EXPECT_EQ(outcome.picks, 0);
}
