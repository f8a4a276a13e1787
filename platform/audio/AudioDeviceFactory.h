#pragma once

// The seam between the audio layer and the machine's sound devices. Qt
// Multimedia (and the sound server's libraries it brings) lives in a plugin
// that the first sound loads, so a process that plays and records nothing
// never maps it and one without it still starts. Nothing here may call into
// the platform library: the plugin links Qt only.

#include "platform/audio/AudioBackend.h"

#include <QtPlugin>

#include <memory>

namespace plat {

// The plugin's root object.
class AudioDeviceFactory {
public:
    virtual ~AudioDeviceFactory() = default;
    // The backend on the machine's default input and output.
    virtual std::shared_ptr<AudioBackend> makeBackend() = 0;
};

} // namespace plat

#define VZ_AUDIO_DEVICE_IID "vari_zidu.platform.AudioDeviceFactory/1"
Q_DECLARE_INTERFACE(plat::AudioDeviceFactory, VZ_AUDIO_DEVICE_IID)
