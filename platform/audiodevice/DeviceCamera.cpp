// The machine's cameras, through Qt Multimedia: the device plugin's second
// interface. A feed runs one camera into a video sink for the preview and an
// image capture for the stills. Like the sound devices, only what the
// platform's headers define inline is used from here.
#include "platform/audiodevice/AudioDevicePlugin.h"

#include <QCamera>
#include <QCameraDevice>
#include <QImageCapture>
#include <QLoggingCategory>
#include <QMediaCaptureSession>
#include <QMediaDevices>
#include <QTransform>
#include <QVideoFrame>
#include <QVideoSink>

namespace plat {

namespace {

// The same category name as the sound devices use, so one logging rule governs both.
Q_LOGGING_CATEGORY(lcCamera, "platform")

// A frame as the camera's sensor sees it, turned and mirrored upright.
QImage upright(const QVideoFrame& frame)
{
    // A frame that cannot be converted gives a null image, which start() does not hand on.
    QImage image = frame.toImage();
    if (image.isNull())
        return image;
    // A quarter turn swaps the sides: 640x480 becomes 480x640. The turn comes before the mirroring
    // because the two do not commute; the other way round, a quarter turn would end up flipped
    // along the other axis.
    const int angle = int(frame.rotationAngle());
    if (angle != 0)
        image = image.transformed(QTransform().rotate(angle));
    if (frame.mirrored())
        image = image.mirrored(true, false);
    return image;
}

// Runs one camera for its whole life: the session feeds the camera's frames to sink_ and its
// stills to capture_. The camera stays off until start().
class DeviceCameraFeed : public CameraFeed {
public:
    explicit DeviceCameraFeed(const QCameraDevice& device) : camera_(device)
    {
        session_.setCamera(&camera_);
        session_.setImageCapture(&capture_);
        session_.setVideoSink(&sink_);
    }

    ~DeviceCameraFeed() override { camera_.stop(); }

    // Call it once per feed: each call would add another set of connections, and every frame would
    // then be delivered once per set. The handlers for stills are connected here too, so
    // takeStill() gets its answer only after start().
    void start(std::function<void(const QImage&)> frame, std::function<void(const QString&)> failed) override
    {
        QObject::connect(&sink_, &QVideoSink::videoFrameChanged, &context_, [frame](const QVideoFrame& f) {
            const QImage image = upright(f);
            if (!image.isNull())
                frame(image);
        });
        QObject::connect(&camera_, &QCamera::errorOccurred, &context_,
                         [failed, this](QCamera::Error, const QString& why) {
                             qCWarning(lcCamera, "camera %s fails: %s",
                                       qUtf8Printable(camera_.cameraDevice().description()), qUtf8Printable(why));
                             failed(why);
                         });
        QObject::connect(&capture_, &QImageCapture::imageCaptured, &context_, [this](int id, const QImage& image) {
            // The id check ignores pictures of an earlier request. The callback is taken out of
            // taken_ before it runs, so it may itself ask for the next still.
            if (id == pendingId_ && taken_)
                std::exchange(taken_, nullptr)(image);
        });
        QObject::connect(&capture_, &QImageCapture::errorOccurred, &context_,
                         [this](int id, QImageCapture::Error, const QString& why) {
                             qCWarning(lcCamera, "camera: no still: %s", qUtf8Printable(why));
                             // Id -1 stands for a capture that failed before it got an id. The
                             // null image tells the caller that there is no still.
                             if ((id == pendingId_ || id == -1) && taken_)
                                 std::exchange(taken_, nullptr)(QImage());
                         });
        camera_.start();
    }

    void takeStill(std::function<void(const QImage&)> taken) override
    {
        // Stored before capture(), so that an error reported from within that call still finds the
        // callback. One still at a time: a second request replaces a waiting callback, which is
        // then not called.
        taken_ = std::move(taken);
        pendingId_ = capture_.capture();
    }

private:
    QCamera camera_;
    QImageCapture capture_;
    QVideoSink sink_;
    QMediaCaptureSession session_;
    QObject context_; // goes before the camera objects, taking the connections with it
    std::function<void(const QImage&)> taken_;
    int pendingId_ = -1;
};

// Positions other than front and back, including values the switch does not name, come out as
// Unknown.
CameraInput::Facing facingOf(const QCameraDevice& device)
{
    switch (device.position()) {
    case QCameraDevice::FrontFace:
        return CameraInput::Facing::Front;
    case QCameraDevice::BackFace:
        return CameraInput::Facing::Back;
    case QCameraDevice::UnspecifiedPosition:
        break;
    }
    return CameraInput::Facing::Unknown;
}

} // namespace

} // namespace plat

QList<plat::CameraInput> AudioDevicePlugin::videoInputs()
{
    QList<plat::CameraInput> inputs;
    for (const QCameraDevice& device : QMediaDevices::videoInputs())
        inputs.append({device.id(), device.description(), plat::facingOf(device)});
    return inputs;
}

// The id is one that videoInputs() gave. The cameras are listed afresh, so one unplugged since
// then gives null; the feed returned is not started yet.
std::unique_ptr<plat::CameraFeed> AudioDevicePlugin::openFeed(const QByteArray& id)
{
    for (const QCameraDevice& device : QMediaDevices::videoInputs()) {
        if (device.id() == id)
            return std::make_unique<plat::DeviceCameraFeed>(device);
    }
    return nullptr;
}
