#pragma once

#include "platform/audio/AudioStreamDescription.h"

#include <QString>

#include <functional>
#include <memory>

namespace plat {

// What an audio queue offers the device behind it. Every call comes from
// the queue's own thread.
class AudioQueueClient {
public:
    virtual ~AudioQueueClient() = default;
    // Capture: bytes the enqueued buffers can still take (more is dropped,
    // as a microphone with no buffer waiting loses its sound).
    virtual qint64 captureRoom() const = 0;
    // Capture: hands over captured PCM.
    virtual void captured(const char* data, qint64 bytes) = 0;
    // Capture: the source has nothing more (a file microphone at its end);
    // a partly filled buffer is handed over as it is.
    virtual void captureEnded() = 0;
    // Playback: copies up to `max` bytes of queued sound into `into`; 0
    // when nothing is queued.
    virtual qint64 pull(char* into, qint64 max) = 0;
    // The device stopped working (unplugged, refused): the queue stops.
    virtual void deviceFailed(const QString& why) = 0;
};

// The device side of an input queue; lives on the queue's thread.
class AudioCaptureDevice {
public:
    virtual ~AudioCaptureDevice() = default;
    // 0 when capture runs; an audio queue status otherwise.
    virtual int start(AudioQueueClient* client) = 0;
    virtual void stop() = 0;
    // A buffer was enqueued (a source that goes as fast as it is read waits for this).
    virtual void bufferEnqueued() {}
};

// The device side of an output queue; lives on the queue's thread.
class AudioPlaybackDevice {
public:
    virtual ~AudioPlaybackDevice() = default;
    virtual int start(AudioQueueClient* client) = 0;
    virtual void stop() = 0;
    // Sound was enqueued.
    virtual void dataEnqueued() {}
    // Everything queued has been pulled: `done` runs once what the device
    // holds has been heard.
    virtual void drain(std::function<void()> done) { done(); }
};

// Where queues get their devices: the machine's sound card (Qt Multimedia)
// or files (FileAudio.h). Chosen once from the environment
// (VARI_ZIDU_AUDIO=file selects files), or by a test.
class AudioBackend {
public:
    virtual ~AudioBackend() = default;
    virtual QString name() const = 0;
    virtual bool hasInput() const = 0;
    virtual bool hasOutput() const = 0;
    // Null with an audio queue status when the stream cannot be captured or played.
    virtual std::unique_ptr<AudioCaptureDevice> openCapture(const AudioStreamDescription& format, int* status) = 0;
    virtual std::unique_ptr<AudioPlaybackDevice> openPlayback(const AudioStreamDescription& format, int* status) = 0;

    static AudioBackend& current();
    // Makes `backend` current for the rest of the process (queues already
    // made keep theirs).
    static void setCurrent(std::shared_ptr<AudioBackend> backend);
    // The next use chooses from the environment again, as the process's
    // first one did (tests that check that choice; queues already made keep
    // theirs).
    static void chooseAgainFromEnvironment();
    static std::shared_ptr<AudioBackend> currentShared();
};

} // namespace plat
