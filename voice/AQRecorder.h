#pragma once

#include "platform/audio/AudioQueue.h"

#include <QMutex>

#include <atomic>
#include <cstdint>
#include <memory>

class Encapsulator;

// The feed recorder's input queue: 8 kHz 16-bit mono in three 0.5 s
// buffers, each handed to the Speex writer on the queue's own thread.
class AQRecorder {
public:
    AQRecorder() = default;
    ~AQRecorder();
    AQRecorder(const AQRecorder&) = delete;
    AQRecorder& operator=(const AQRecorder&) = delete;

    // Starts the writer's recording and the capture; false when the queue
    // cannot be made or started.
    bool StartRecord(const std::shared_ptr<Encapsulator>& writer);
    void StopRecord();
    bool IsRunning() const { return running_; }
    int64_t packetCount() const { return packetCount_; }
    // The queue's level now (linear, 0 to 1); false without a running queue.
    bool currentLevel(plat::AudioLevelMeterState* level) const;

    static uint32_t ComputeRecordBufferSize(const plat::AudioStreamDescription& format, float seconds);

private:
    void MyInputBufferHandler(plat::AudioQueue& queue, plat::AudioQueueBuffer* buffer, quint32 packets);

    std::unique_ptr<plat::AudioQueue> queue_;
    plat::AudioQueueBuffer* buffers_[3] = {};
    std::atomic<int64_t> packetCount_{0};
    plat::AudioStreamDescription recordFormat_;
    std::atomic<bool> running_{false};
    int status_ = 0;
    QMutex writerLock_; // the capture thread reads writer_
    std::shared_ptr<Encapsulator> writer_;
};
