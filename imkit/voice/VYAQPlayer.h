#pragma once

#include "platform/audio/AudioQueue.h"

#include <QObject>

#include <cstdint>
#include <memory>

// Plays an Opus voice file: 48 kHz 16-bit mono PCM from the file reader
// fills three 16384-byte output buffers; each queued buffer posts
// SorelNotifyPlaybackProgross, and the queue's stop posts
// playbackQueueStopped. Callbacks run on the thread that made the player.
class VYAQPlayer {
public:
    static constexpr uint32_t kBufferBytes = 16384;

    VYAQPlayer() = default;
    // Stops first.
    ~VYAQPlayer();
    VYAQPlayer(const VYAQPlayer&) = delete;
    VYAQPlayer& operator=(const VYAQPlayer&) = delete;

    // Plays the file at `path` (UTF-8); nothing when already running.
    // Success shows as isRunning().
    void start(const char* path);
    // Stops at once and lets go of the queue and the file.
    void stop();
    bool isRunning() const { return running_; }
    // Steps back one second (when the output switches between earpiece and
    // loudspeaker, so nothing is missed).
    void rewindOneSecond();

private:
    bool prepare(const char* path);
    void dispose();
    void fill(plat::AudioQueue& queue, plat::AudioQueueBuffer* buffer);

    int32_t totalBytes_ = 0;
    int32_t deliveredBytes_ = 0;
    std::unique_ptr<plat::AudioQueue> queue_;
    plat::AudioQueueBuffer* buffers_[3] = {};
    plat::AudioStreamDescription format_;
    bool running_ = false;
    bool fileOpen_ = false;
    QObject callbackContext_; // the thread the player was made on
};
