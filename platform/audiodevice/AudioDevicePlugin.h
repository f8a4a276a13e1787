#pragma once

#include "platform/audio/AudioDeviceFactory.h"

#include <QObject>

// The plugin's root object: makes the backend on the machine's sound devices.
class AudioDevicePlugin : public QObject, public plat::AudioDeviceFactory {
    Q_OBJECT
    Q_PLUGIN_METADATA(IID VZ_AUDIO_DEVICE_IID)
    Q_INTERFACES(plat::AudioDeviceFactory)
public:
    std::shared_ptr<plat::AudioBackend> makeBackend() override;
};
