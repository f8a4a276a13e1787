#pragma once

#include "imkit/voice/AudioLevel.h"
#include "platform/audio/AudioQueue.h"

#include <atomic>
#include <cstdint>
#include <memory>

// Captures 16 kHz 16-bit mono sound from the microphone into an Opus voice
// file: three 0.1 s capture buffers feed a byte ring, which hands the file
// writer whole 1920-byte frames; each buffer's level (0 to 9) is posted as
// SorelNotifyRecordLevel on the capture thread. One capture at a time.
class VYAQRecorder {
public:
    VYAQRecorder() = default;
    ~VYAQRecorder();
    VYAQRecorder(const VYAQRecorder&) = delete;
    VYAQRecorder& operator=(const VYAQRecorder&) = delete;

    // Starts capturing into the file at `path` (UTF-8); nothing when already
    // running. Success shows as isRunning().
    void start(const char* path);
    // Ends the capture and answers its length in whole seconds (0 when not running).
    int stop();
    bool isRunning() const { return running_; }
    bool isStopping() const { return stopping_; }

private:
    void abandon(const char* step, bool fileOpen);
    void captured(plat::AudioQueue& queue, plat::AudioQueueBuffer* buffer, quint32 packets);

    std::unique_ptr<plat::AudioQueue> queue_;
    plat::AudioQueueBuffer* buffers_[3] = {};
    std::atomic<int64_t> packets_{0};
    plat::AudioStreamDescription format_;
    uint32_t bufferByteSize_ = 0;
    std::atomic<bool> running_{false};
    std::atomic<bool> stopping_{false};
    VY::voe::AudioLevel level_;
};
