/*
 * Chooses the backend that audio queues open their devices from and holds it in one process-wide
 * slot guarded by a mutex. An empty slot is filled from the environment on the next use;
 * setCurrent overrides that choice, and chooseAgainFromEnvironment empties the slot.
 */
#include "platform/audio/AudioBackend.h"

#include "platform/audio/AudioBackends.h"
#include "platform/foundation/FoundationLog.h"

#include <QMutex>

namespace plat {

namespace {

// Backends stay alive for the process once made current, so references
// handed out stay good.
struct Slot {
    QMutex mutex;
    std::shared_ptr<AudioBackend> backend;
    std::vector<std::shared_ptr<AudioBackend>> kept;
};

Slot& slot()
{
    static Slot s;
    return s;
}

std::shared_ptr<AudioBackend> fromEnvironment()
{
    // An unset variable, like any value other than "file", selects the sound devices.
    if (qEnvironmentVariable("VARI_ZIDU_AUDIO") != QLatin1String("file"))
        return makeDeviceAudioBackend();
    FileAudio::Options options;
    options.microphone = qEnvironmentVariable("VARI_ZIDU_AUDIO_MICROPHONE");
    options.output = qEnvironmentVariable("VARI_ZIDU_AUDIO_OUTPUT");
    options.realTime = qEnvironmentVariable("VARI_ZIDU_AUDIO_PACE") != QLatin1String("fast");
    qCInfo(lcPlatform, "audio: files instead of sound devices (microphone \"%s\", output \"%s\", %s)",
           qUtf8Printable(options.microphone), qUtf8Printable(options.output),
           options.realTime ? "real time" : "as fast as read");
    return makeFileAudioBackend(options);
}

} // namespace

std::shared_ptr<AudioBackend> AudioBackend::currentShared()
{
    Slot& s = slot();
    QMutexLocker lock(&s.mutex);
    if (!s.backend) {
        // Made under the lock, so two threads asking at the same time get one backend.
        s.backend = fromEnvironment();
        s.kept.push_back(s.backend);
    }
    return s.backend;
}

AudioBackend& AudioBackend::current()
{
    // The temporary shared pointer dies here; the entry in `kept` is what keeps the reference
    // valid.
    return *currentShared();
}

void AudioBackend::setCurrent(std::shared_ptr<AudioBackend> backend)
{
    if (!backend)
        return;
    Slot& s = slot();
    QMutexLocker lock(&s.mutex);
    s.backend = backend;
    s.kept.push_back(std::move(backend));
}

void AudioBackend::chooseAgainFromEnvironment()
{
    Slot& s = slot();
    QMutexLocker lock(&s.mutex);
    s.backend.reset();
}

} // namespace plat
