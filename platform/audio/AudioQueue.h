#pragma once

#include "platform/audio/AudioStreamDescription.h"

#include <QtGlobal>

#include <functional>
#include <memory>

class QObject;

namespace plat {

// Results of the audio queue calls: 0 is success.
enum AudioQueueStatus : int {
    kAudioQueueNoError = 0,
    kAudioQueueInvalidParameter = -50,
    kAudioQueueUnsupportedFormat = -60,
    kAudioQueueNoDevice = -61,
    kAudioQueueDeviceFailed = -62,
    kAudioQueueInvalidBuffer = -63,
    kAudioQueueBufferInQueue = -64,
    kAudioQueueDisposed = -65,
};

// One buffer of an audio queue. The queue owns its memory; `audioDataByteSize`
// is what the buffer holds (capture: what was recorded; playback: what is
// to be played).
struct AudioQueueBuffer {
    void* audioData = nullptr;
    quint32 audioDataBytesCapacity = 0;
    quint32 audioDataByteSize = 0;
};

// Linear levels (0 to 1) of the last buffer through a metered queue.
struct AudioLevelMeterState {
    float averagePower = 0; // root mean square
    float peakPower = 0;
};

// An audio queue: the app enqueues buffers, the queue fills them from the
// microphone (input) or plays them (output) and hands each back through the
// callback, in order. Callbacks and running-state listeners run on the
// queue's own thread, or on the thread of `callbackContext` when one is given
// (that thread must run an event loop). None runs once the queue is disposed.
class AudioQueue {
public:
    using InputCallback = std::function<void(AudioQueue& queue, AudioQueueBuffer* buffer, quint32 packets)>;
    using OutputCallback = std::function<void(AudioQueue& queue, AudioQueueBuffer* buffer)>;
    // Told each change of the running state, in order, with the state it
    // changed to.
    using Listener = std::function<void(AudioQueue& queue, bool running)>;

    // A capture queue on the current backend; null with `status` set when
    // the format is not carried or there is no microphone.
    static std::unique_ptr<AudioQueue> newInput(const AudioStreamDescription& format, InputCallback callback,
                                                QObject* callbackContext = nullptr, int* status = nullptr);
    static std::unique_ptr<AudioQueue> newOutput(const AudioStreamDescription& format, OutputCallback callback,
                                                 QObject* callbackContext = nullptr, int* status = nullptr);
    // Disposes of the queue at once.
    ~AudioQueue();
    AudioQueue(const AudioQueue&) = delete;
    AudioQueue& operator=(const AudioQueue&) = delete;

    bool isInput() const;
    AudioStreamDescription streamDescription() const;

    int allocateBuffer(quint32 capacity, AudioQueueBuffer** buffer);
    // A buffer waiting in the queue cannot be freed.
    int freeBuffer(AudioQueueBuffer* buffer);
    // Input: the buffer is filled to capacity (less at the end of the
    // source or at a stop). Output: its `audioDataByteSize` bytes are played.
    int enqueueBuffer(AudioQueueBuffer* buffer);

    int start();
    // Immediate: stops now and returns once the device has stopped; an
    // input queue hands its partly filled buffer to the callback first, on
    // the queue's thread, before the call returns. Otherwise an output queue
    // plays what is queued, then stops (an input queue stops at once).
    int stop(bool immediate);
    // Stops at once and frees the buffers; the queue is of no further use.
    void dispose();
    bool isRunning() const;
    int addRunningListener(Listener listener);

    int setLevelMetering(bool on);
    bool isLevelMeteringEnabled() const;
    int currentLevel(AudioLevelMeterState* state) const;
    // Output gain from 0 to 1.
    int setVolume(float volume);
    float volume() const;

    struct Core;

private:
    explicit AudioQueue(std::shared_ptr<Core> core);
    static std::unique_ptr<AudioQueue> make(bool input, const AudioStreamDescription& format, InputCallback in,
                                            OutputCallback out, QObject* context, int* status);
    std::shared_ptr<Core> core_;
};

} // namespace plat
