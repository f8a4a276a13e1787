#pragma once

#include "platform/audio/AudioDeviceFactory.h"
#include "platform/ui/CameraDevices.h"

#include <QObject>

// The plugin's root object: makes the backend on the machine's sound devices
// and answers for its cameras (DeviceCamera.cpp).
class AudioDevicePlugin : public QObject, public plat::AudioDeviceFactory, public plat::CameraDevices {
    Q_OBJECT
    Q_PLUGIN_METADATA(IID VZ_AUDIO_DEVICE_IID)
    Q_INTERFACES(plat::AudioDeviceFactory plat::CameraDevices)
public:
    std::shared_ptr<plat::AudioBackend> makeBackend() override;
    QList<plat::CameraInput> videoInputs() override;
    std::unique_ptr<plat::CameraFeed> openFeed(const QByteArray& id) override;
};
