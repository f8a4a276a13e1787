// The machine's sound devices. Qt Multimedia, and the sound server's
// libraries under it, are a plugin (AudioDeviceFactory.h) that the first
// question to the devices loads: the first sound, not the start of the app.
// Without the plugin there is no device, said once in the log.
#include "platform/audio/AudioBackends.h"
#include "platform/audio/AudioDeviceFactory.h"
#include "platform/audio/AudioQueue.h"
#include "platform/foundation/FoundationLog.h"
#include "platform/foundation/PluginLoader.h"

namespace plat {

namespace {

// The plugin's backend, loaded once per process by the first call from any
// queue's thread; null without the plugin. VARI_ZIDU_AUDIO_DEVICE names
// another plugin file than the one built with the app. Made once and never
// destroyed (its code is in a library that stays for the process), held by
// a static pointer to its owner so it stays reachable, not leaked.
AudioBackend* loadedDevices()
{
    static const std::shared_ptr<AudioBackend>* const devices = []() -> std::shared_ptr<AudioBackend>* {
        auto* factory =
            loadPlugin<AudioDeviceFactory>(QStringLiteral("the sound device plugin"), "VARI_ZIDU_AUDIO_DEVICE",
                                           QStringLiteral(VZ_AUDIO_DEVICE_PLUGIN));
        if (!factory) {
            qCWarning(lcPlatform, "audio: no sound devices without their plugin; nothing can be recorded or played");
            return nullptr;
        }
        return new std::shared_ptr<AudioBackend>(factory->makeBackend());
    }();
    return devices ? devices->get() : nullptr;
}

class DeviceAudioBackend : public AudioBackend {
public:
    QString name() const override { return QStringLiteral("device"); }
    bool hasInput() const override { return loadedDevices() && loadedDevices()->hasInput(); }
    bool hasOutput() const override { return loadedDevices() && loadedDevices()->hasOutput(); }

    std::unique_ptr<AudioCaptureDevice> openCapture(const AudioStreamDescription& format, int* status) override
    {
        if (AudioBackend* devices = loadedDevices())
            return devices->openCapture(format, status);
        *status = kAudioQueueNoDevice;
        return nullptr;
    }

    std::unique_ptr<AudioPlaybackDevice> openPlayback(const AudioStreamDescription& format, int* status) override
    {
        if (AudioBackend* devices = loadedDevices())
            return devices->openPlayback(format, status);
        *status = kAudioQueueNoDevice;
        return nullptr;
    }
};

} // namespace

std::shared_ptr<AudioBackend> makeDeviceAudioBackend()
{
    return std::make_shared<DeviceAudioBackend>();
}

} // namespace plat
