// The cameras the app sees: the machine's through the device plugin (Qt
// Multimedia, loaded by the first question), a picture file, or none.
#include "platform/ui/Camera.h"

#include "platform/foundation/PluginLoader.h"
#include "platform/graphics/PictureDecoder.h"
#include "platform/ui/UiLog.h"

#include <QObject>
#include <QTimer>

#include <algorithm>

namespace plat {

namespace {

class NoCamera : public CameraDevices {
public:
    QList<CameraInput> videoInputs() override { return {}; }
    std::unique_ptr<CameraFeed> openFeed(const QByteArray&) override { return nullptr; }
};

// The picture, upright, as every frame and every still; answered on a later
// pass of the loop, as a camera's would be.
class PictureFileFeed : public CameraFeed {
public:
    explicit PictureFileFeed(const QString& path) : path_(path) {}

    void start(std::function<void(const QImage&)> frame, std::function<void(const QString&)> failed) override
    {
        QTimer::singleShot(0, &context_, [this, frame = std::move(frame), failed = std::move(failed)] {
            const QImage picture = read();
            if (picture.isNull())
                failed(QStringLiteral("%1 is not a picture").arg(path_));
            else
                frame(picture);
        });
    }

    void takeStill(std::function<void(const QImage&)> taken) override
    {
        QTimer::singleShot(0, &context_, [this, taken = std::move(taken)] { taken(read()); });
    }

private:
    QImage read() const { return PictureDecoder::decodeFile(path_, {QSize(), 0, true}); }

    QString path_;
    QObject context_; // its going cancels what is still to be answered
};

class PictureFileCamera : public CameraDevices {
public:
    explicit PictureFileCamera(const QString& path) : path_(path) {}
    QList<CameraInput> videoInputs() override
    {
        return {CameraInput{QByteArrayLiteral("picture-file"), path_, CameraInput::Facing::Unknown}};
    }
    std::unique_ptr<CameraFeed> openFeed(const QByteArray& id) override
    {
        if (id != "picture-file")
            return nullptr;
        return std::make_unique<PictureFileFeed>(path_);
    }

private:
    QString path_;
};

std::shared_ptr<CameraDevices>& replacedDevices()
{
    static std::shared_ptr<CameraDevices> devices;
    return devices;
}

// The machine's cameras, or what VARI_ZIDU_CAMERA names; made once. The
// plugin's object stays for the process, as its library does.
CameraDevices& machineDevices()
{
    static CameraDevices* const devices = []() -> CameraDevices* {
        const QString chosen = qEnvironmentVariable("VARI_ZIDU_CAMERA");
        if (chosen == QLatin1String("none"))
            return new NoCamera;
        if (!chosen.isEmpty())
            return new PictureFileCamera(chosen);
        // The sound devices' plugin holds the cameras too: one plugin for
        // Qt Multimedia, and VARI_ZIDU_AUDIO_DEVICE names its file.
        if (auto* plugin = loadPlugin<CameraDevices>(QStringLiteral("the camera plugin"), "VARI_ZIDU_AUDIO_DEVICE",
                                                     QStringLiteral(VZ_AUDIO_DEVICE_PLUGIN)))
            return plugin;
        qCWarning(lcUi, "camera: no cameras without the device plugin");
        return new NoCamera;
    }();
    return *devices;
}

CameraDevices& devices()
{
    if (CameraDevices* replaced = replacedDevices().get())
        return *replaced;
    return machineDevices();
}

bool faces(const CameraInput& input, CameraInput::Facing facing)
{
    if (facing == CameraInput::Facing::Front)
        return input.facing != CameraInput::Facing::Back;
    return input.facing == facing;
}

} // namespace

QList<CameraInput> Camera::videoInputs()
{
    return devices().videoInputs();
}

bool Camera::hasInputFacing(CameraInput::Facing facing)
{
    const QList<CameraInput> inputs = videoInputs();
    return std::any_of(inputs.cbegin(), inputs.cend(), [&](const CameraInput& i) { return faces(i, facing); });
}

std::unique_ptr<CameraFeed> Camera::open(CameraInput::Facing facing)
{
    const QList<CameraInput> inputs = videoInputs();
    if (inputs.isEmpty())
        return nullptr;
    const auto found =
        std::find_if(inputs.cbegin(), inputs.cend(), [&](const CameraInput& i) { return faces(i, facing); });
    const CameraInput& input = found != inputs.cend() ? *found : inputs.first();
    qCInfo(lcUi).noquote() << "camera: opening" << input.description;
    return devices().openFeed(input.id);
}

void Camera::setDevices(std::shared_ptr<CameraDevices> devices)
{
    replacedDevices() = std::move(devices);
}

std::shared_ptr<CameraDevices> Camera::pictureFileCamera(const QString& path)
{
    return std::make_shared<PictureFileCamera>(path);
}

std::shared_ptr<CameraDevices> Camera::noCamera()
{
    return std::make_shared<NoCamera>();
}

} // namespace plat
