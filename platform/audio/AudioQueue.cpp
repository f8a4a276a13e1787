/*
 * Moves sound between the app's buffers and a capture or playback device, on one thread per queue.
 * Enqueued buffers wait in a first-in first-out list; the device fills or drains the head through
 * captured or pull, and each finished buffer moves to a completed list that runCallbacks hands to
 * the app. The state behind AudioQueue sits in a shared Core under one mutex, which is released
 * before devices or app callbacks are called, since both may call back in. Stops from the app, the
 * device or the session meet in stopOnThread; dispose ends the queue separately.
 */
#include "platform/audio/AudioQueue.h"

#include "platform/audio/AudioBackend.h"
#include "platform/audio/AudioQueueRegistry.h"
#include "platform/audio/AudioSession.h"
#include "platform/dispatch/Dispatch.h"
#include "platform/foundation/FoundationLog.h"

#include <QMutex>
#include <QObject>
#include <QPointer>
#include <QThread>
#include <QThreadPool>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <deque>
#include <vector>

namespace plat {

namespace {

struct Buffer {
    // The app holds the address of this member, and findBuffer uses it to get back to the whole
    // Buffer.
    AudioQueueBuffer pub;
    std::unique_ptr<char[]> memory;
    // True while the buffer is in the queue: it can then be neither enqueued again nor freed.
    bool queued = false;
};

struct Completed {
    Buffer* buffer = nullptr;
    quint32 packets = 0;
};

} // namespace

// Everything a queue shares with its thread and with the callbacks posted
// to other threads. The queue object holds it; posted work holds it weakly.
struct AudioQueue::Core : AudioQueueClient, std::enable_shared_from_this<Core> {
    Core(bool isInput, const AudioStreamDescription& description) : input(isInput), format(description) {}
    ~Core() override;

    // Runs `task` on the queue's thread (at once when already there).
    void onThread(const std::function<void()>& task, bool wait);
    // Hands completed buffers to the callback thread.
    void scheduleCallbacks();
    // Runs `job` on the callbacks' thread (the context's, else the queue's)
    // while the queue still exists.
    void postToCallbacks(std::function<void(Core&)> job);
    void runCallbacks();
    void notifyRunning(bool isRunning);
    void complete(Buffer* buffer, quint32 bytes); // under the lock
    void meter(const char* data, qint64 bytes);   // under the lock
    void stopOnThread(bool flushInput);           // on the queue's thread
    void stopFromSystem(const char* why);

    // AudioQueueClient
    qint64 captureRoom() const override;
    void captured(const char* data, qint64 bytes) override;
    void captureEnded() override;
    qint64 pull(char* into, qint64 max) override;
    void deviceFailed(const QString& why) override;

    const bool input;
    const AudioStreamDescription format;
    InputCallback inputCallback;
    OutputCallback outputCallback;
    QPointer<QObject> context;
    // Tells a queue made without a context from one whose context has since been destroyed;
    // `context` is null in both cases.
    bool hasContext = false;

    std::unique_ptr<QThread> thread;
    QObject* worker = nullptr; // lives on `thread`
    // Touched on the queue's thread only.
    std::unique_ptr<AudioCaptureDevice> capture;
    std::unique_ptr<AudioPlaybackDevice> playback;

    mutable QMutex mutex; // everything below
    // Null until the AudioQueue constructor sets it and again after dispose; callbacks and
    // listeners are skipped while it is null.
    AudioQueue* owner = nullptr;
    std::vector<std::unique_ptr<Buffer>> buffers;
    // Plain pointers into `buffers`, in the order enqueued. An entry must leave this list before
    // its Buffer is destroyed.
    std::deque<Buffer*> queue;
    qint64 headOffset = 0; // bytes filled (input) or played (output) of the head buffer
    std::deque<Completed> completed;
    bool callbacksScheduled = false;
    bool running = false;
    // Set by a stop that lets queued output play out; the pull that empties the queue clears it
    // and begins the device's drain.
    bool draining = false;
    bool disposed = false;
    bool metering = false;
    float gain = 1.0f;
    AudioLevelMeterState level;
    std::vector<Listener> listeners;
    // The session's input port when the queue was last started; stopInputsFrom compares a removed
    // port with it.
    QString inputPort;
    qint64 droppedBytes = 0;
};

namespace {

// The live queues, for what the session does to all of them.
QMutex& registryMutex()
{
    static QMutex mutex;
    return mutex;
}

std::vector<std::weak_ptr<AudioQueue::Core>>& registry()
{
    static std::vector<std::weak_ptr<AudioQueue::Core>> cores;
    return cores;
}

void enroll(const std::shared_ptr<AudioQueue::Core>& core)
{
    QMutexLocker lock(&registryMutex());
    auto& cores = registry();
    // Cores are not removed when they die, so expired entries are swept out here each time a queue
    // is made.
    cores.erase(std::remove_if(cores.begin(), cores.end(), [](const auto& c) { return c.expired(); }), cores.end());
    cores.push_back(core);
}

// Returns strong references so that callers can stop queues after the registry lock is released,
// with no core dying midway. Such a reference may turn out to be the last one.
std::vector<std::shared_ptr<AudioQueue::Core>> liveCores()
{
    QMutexLocker lock(&registryMutex());
    std::vector<std::shared_ptr<AudioQueue::Core>> alive;
    for (const auto& weak : registry())
        if (auto core = weak.lock())
            alive.push_back(std::move(core));
    return alive;
}

} // namespace

// Without a thread there is nothing to end: make gave up before creating one. Otherwise the thread
// has to finish before its QThread object is destroyed.
AudioQueue::Core::~Core()
{
    if (!thread)
        return;
    thread->quit();
    if (QThread::currentThread() == thread.get()) {
        // The last holder let go on the queue's own thread: the thread ends
        // once this task returns, and is collected from elsewhere.
        QThread* ending = thread.release();
        // A thread cannot wait for itself, so a pool thread does the waiting and the deleting.
        QThreadPool::globalInstance()->start([ending] {
            ending->wait();
            delete ending;
        });
        return;
    }
    thread->wait();
}

void AudioQueue::Core::onThread(const std::function<void()>& task, bool wait)
{
    // A blocking call to one's own thread would deadlock, so work asked for on the queue's thread,
    // such as from a callback, runs directly.
    if (QThread::currentThread() == thread.get()) {
        task();
        return;
    }
    if (wait) {
        // The task can be captured by reference because the caller is blocked until it has run;
        // the queued form below needs its own copy.
        QMetaObject::invokeMethod(
            worker, [&task] { runGuarded(task, "audio queue"); }, Qt::BlockingQueuedConnection);
        return;
    }
    QMetaObject::invokeMethod(
        worker, [task] { runGuarded(task, "audio queue"); }, Qt::QueuedConnection);
}

void AudioQueue::Core::scheduleCallbacks()
{
    {
        QMutexLocker lock(&mutex);
        // One posted run empties the whole list, so further completions add no post while one is
        // pending.
        if (callbacksScheduled || completed.empty() || disposed)
            return;
        callbacksScheduled = true;
    }
    postToCallbacks([](Core& core) { core.runCallbacks(); });
}

// Always queues the job, even from the target thread, which keeps jobs in the order posted. The
// weak reference lets a job outlive the core harmlessly: it then does nothing. If the context has
// been destroyed, the job is dropped.
void AudioQueue::Core::postToCallbacks(std::function<void(Core&)> job)
{
    std::weak_ptr<Core> weak = weak_from_this();
    QObject* target = hasContext ? context.data() : worker;
    if (!target)
        return;
    QMetaObject::invokeMethod(
        target,
        [weak, job = std::move(job)] {
            if (auto core = weak.lock())
                job(*core);
        },
        Qt::QueuedConnection);
}

void AudioQueue::Core::runCallbacks()
{
    for (;;) {
        Completed next;
        AudioQueue* queueObject = nullptr;
        {
            QMutexLocker lock(&mutex);
            // Cleared under the same lock as the check for an empty list, so a buffer completed
            // just after that check posts a new run instead of being left behind.
            callbacksScheduled = false;
            if (disposed || completed.empty() || !owner)
                return;
            next = completed.front();
            completed.pop_front();
            queueObject = owner;
        }
        if (input) {
            // Called without the lock, because the usual thing for a callback to do is enqueue the
            // buffer again, and enqueueBuffer takes the same mutex.
            if (inputCallback)
                runGuarded([&] { inputCallback(*queueObject, &next.buffer->pub, next.packets); },
                           "audio input callback");
        } else if (outputCallback) {
            runGuarded([&] { outputCallback(*queueObject, &next.buffer->pub); }, "audio output callback");
        }
    }
}

void AudioQueue::Core::notifyRunning(bool isRunning)
{
    // The listeners are read when the job runs, not when the state changed. They are copied so
    // that one of them can add another, which takes the lock, without deadlock or upsetting the
    // loop.
    postToCallbacks([isRunning](Core& core) {
        std::vector<Listener> listeners;
        AudioQueue* queueObject = nullptr;
        {
            QMutexLocker lock(&core.mutex);
            if (core.disposed || !core.owner)
                return;
            listeners = core.listeners;
            queueObject = core.owner;
        }
        for (const Listener& listener : listeners)
            runGuarded([&] { listener(*queueObject, isRunning); }, "audio queue listener");
    });
}

// Reads the data as 16-bit samples, all channels together. Samples 16384 and -16384 give a peak of
// 0.5 and a root mean square of 0.5. With less than one sample the previous level stays.
void AudioQueue::Core::meter(const char* data, qint64 bytes)
{
    if (!metering || bytes < 2)
        return;
    const auto* samples = reinterpret_cast<const qint16*>(data);
    const qint64 count = bytes / 2;
    int peak = 0;
    double sum = 0;
    for (qint64 i = 0; i < count; ++i) {
        // Widened to int first: the magnitude of -32768 does not fit in 16 bits.
        const int value = std::abs(int(samples[i]));
        peak = std::max(peak, value);
        sum += double(value) * value;
    }
    level.peakPower = std::min(1.0f, float(peak) / 32768.0f);
    level.averagePower = std::min(1.0f, float(std::sqrt(sum / double(count)) / 32768.0));
}

// Marks the buffer free to enqueue again and puts it on the completed list. The caller has already
// taken it off the queue and calls scheduleCallbacks after unlocking.
void AudioQueue::Core::complete(Buffer* buffer, quint32 bytes)
{
    buffer->pub.audioDataByteSize = bytes;
    buffer->queued = false;
    // Captured sound is metered one buffer at a time; played sound is metered in pull, after the
    // gain.
    if (input)
        meter(buffer->memory.get(), bytes);
    // Whole packets only: 4096 bytes at 4 bytes a packet count as 1024. A packet size of 0 gives 0
    // instead of a division by zero.
    completed.push_back({buffer, format.bytesPerPacket ? bytes / format.bytesPerPacket : 0});
}

qint64 AudioQueue::Core::captureRoom() const
{
    QMutexLocker lock(&mutex);
    if (!running)
        return 0;
    qint64 room = 0;
    for (const Buffer* buffer : queue)
        room += buffer->pub.audioDataBytesCapacity;
    // Two waiting buffers of 4096 bytes with 1000 bytes already in the first leave 8192 - 1000 =
    // 7192.
    return room - headOffset;
}

void AudioQueue::Core::captured(const char* data, qint64 bytes)
{
    {
        QMutexLocker lock(&mutex);
        if (!running)
            return;
        // One delivery can span several buffers. With two empty 1000-byte buffers queued, 2500
        // bytes fill and complete both, and the last 500 are dropped.
        while (bytes > 0) {
            if (queue.empty()) {
                droppedBytes += bytes;
                break;
            }
            Buffer* head = queue.front();
            const qint64 take = std::min<qint64>(bytes, head->pub.audioDataBytesCapacity - headOffset);
            std::memcpy(head->memory.get() + headOffset, data, size_t(take));
            headOffset += take;
            data += take;
            bytes -= take;
            if (headOffset == qint64(head->pub.audioDataBytesCapacity)) {
                queue.pop_front();
                headOffset = 0;
                complete(head, head->pub.audioDataBytesCapacity);
            }
        }
    }
    scheduleCallbacks();
}

// Completes the head buffer with the bytes it has so far. A head with nothing in it stays queued,
// so the callback gets no empty buffer from here.
void AudioQueue::Core::captureEnded()
{
    {
        QMutexLocker lock(&mutex);
        if (!queue.empty() && headOffset > 0) {
            Buffer* head = queue.front();
            queue.pop_front();
            complete(head, quint32(headOffset));
            headOffset = 0;
        }
    }
    scheduleCallbacks();
}

qint64 AudioQueue::Core::pull(char* into, qint64 max)
{
    qint64 got = 0;
    bool drained = false;
    {
        QMutexLocker lock(&mutex);
        if (!running)
            return 0;
        while (got < max && !queue.empty()) {
            Buffer* head = queue.front();
            const qint64 left = qint64(head->pub.audioDataByteSize) - headOffset;
            // Limited by what is left in the head and by the room left in `into`. With two
            // 1000-byte buffers and a `max` of 1500, the first is completed and headOffset ends at
            // 500 in the second.
            const qint64 take = std::clamp<qint64>(left, 0, max - got);
            std::memcpy(into + got, head->memory.get() + headOffset, size_t(take));
            headOffset += take;
            got += take;
            // A buffer of 0 bytes meets this at once, so it is completed without sound and cannot
            // hold up the loop.
            if (headOffset >= qint64(head->pub.audioDataByteSize)) {
                queue.pop_front();
                headOffset = 0;
                complete(head, head->pub.audioDataByteSize);
            }
        }
        // Applied to the device's copy, so the app's buffer keeps its samples. At a gain of 0.25 a
        // sample of 1000 becomes 250; at full gain the loop is skipped.
        if (gain < 1.0f) {
            auto* samples = reinterpret_cast<qint16*>(into);
            for (qint64 i = 0; i < got / 2; ++i)
                samples[i] = qint16(std::lround(samples[i] * gain));
        }
        meter(into, got);
        drained = draining && queue.empty();
        // Cleared here so that a later pull from the still empty queue does not begin a second
        // drain.
        if (drained)
            draining = false;
    }
    scheduleCallbacks();
    if (drained) {
        // Not from inside the device's read: the device may stop itself.
        std::weak_ptr<Core> weak = weak_from_this();
        QMetaObject::invokeMethod(
            worker,
            [weak] {
                auto core = weak.lock();
                if (!core || !core->playback)
                    return;
                // The device may finish long after this call, so the callback holds the core
                // weakly and stops the queue only if it still exists.
                core->playback->drain([weak] {
                    if (auto c = weak.lock())
                        c->stopOnThread(false);
                });
            },
            Qt::QueuedConnection);
    }
    return got;
}

void AudioQueue::Core::deviceFailed(const QString& why)
{
    qCWarning(lcPlatform, "audio queue: the device stopped: %s", qUtf8Printable(why));
    std::weak_ptr<Core> weak = weak_from_this();
    // Posted rather than run here, because the call comes from the device, and stopOnThread calls
    // that same device's stop.
    QMetaObject::invokeMethod(
        worker,
        [weak] {
            if (auto core = weak.lock())
                core->stopOnThread(true);
        },
        Qt::QueuedConnection);
}

// The common end of a run. The early return makes a repeated stop harmless: the device is not
// stopped twice and listeners are not told twice.
void AudioQueue::Core::stopOnThread(bool flushInput)
{
    {
        QMutexLocker lock(&mutex);
        if (!running)
            return;
    }
    // Stopped while `running` is still true, so sound the device hands over during its stop is
    // still accepted. The lock is not held, since captured and pull take it.
    if (capture)
        capture->stop();
    if (playback)
        playback->stop();
    {
        QMutexLocker lock(&mutex);
        running = false;
        draining = false;
        // Only the partly filled head goes to the app. Empty input buffers stay queued and are
        // filled after the next start.
        if (input && flushInput && !queue.empty() && headOffset > 0) {
            Buffer* head = queue.front();
            queue.pop_front();
            complete(head, quint32(headOffset));
        }
        if (!input) {
            // What was still queued is not played; the buffers are free again.
            for (Buffer* buffer : queue)
                buffer->queued = false;
            queue.clear();
        }
        headOffset = 0;
    }
    if (input && !hasContext) {
        // The last captured sound reaches the callback before stop returns.
        runCallbacks();
    } else {
        scheduleCallbacks();
    }
    notifyRunning(false);
}

// Does not wait for the stop. The check here avoids a needless log line and post; stopOnThread
// checks again, as the queue may have stopped by then.
void AudioQueue::Core::stopFromSystem(const char* why)
{
    {
        QMutexLocker lock(&mutex);
        if (!running || disposed)
            return;
    }
    qCInfo(lcPlatform, "audio queue: stopped by the system (%s)", why);
    std::weak_ptr<Core> weak = weak_from_this();
    onThread(
        [weak] {
            if (auto core = weak.lock())
                core->stopOnThread(true);
        },
        false);
}

// --- the queue --------------------------------------------------------------

AudioQueue::AudioQueue(std::shared_ptr<Core> core) : core_(std::move(core))
{
    QMutexLocker lock(&core_->mutex);
    core_->owner = this;
}

AudioQueue::~AudioQueue()
{
    dispose();
}

std::unique_ptr<AudioQueue> AudioQueue::newInput(const AudioStreamDescription& format, InputCallback callback,
                                                 QObject* callbackContext, int* status)
{
    return make(true, format, std::move(callback), {}, callbackContext, status);
}

std::unique_ptr<AudioQueue> AudioQueue::newOutput(const AudioStreamDescription& format, OutputCallback callback,
                                                  QObject* callbackContext, int* status)
{
    return make(false, format, {}, std::move(callback), callbackContext, status);
}

std::unique_ptr<AudioQueue> AudioQueue::make(bool input, const AudioStreamDescription& format, InputCallback in,
                                             OutputCallback out, QObject* context, int* status)
{
    auto fail = [status](int code) -> std::unique_ptr<AudioQueue> {
        if (status)
            *status = code;
        return nullptr;
    };
    if (!format.isSupported())
        return fail(kAudioQueueUnsupportedFormat);
    // The callback that matches the direction is required.
    if (input ? !in : !out)
        return fail(kAudioQueueInvalidParameter);

    auto core = std::make_shared<Core>(input, format);
    int opened = kAudioQueueNoError;
    // The device is opened before the thread is made, so a refusal leaves no thread to end.
    AudioBackend& backend = AudioBackend::current();
    if (input)
        core->capture = backend.openCapture(format, &opened);
    else
        core->playback = backend.openPlayback(format, &opened);
    // A backend that returns no device and no status is reported as a missing device.
    if (!core->capture && !core->playback)
        return fail(opened != kAudioQueueNoError ? opened : kAudioQueueNoDevice);

    core->inputCallback = std::move(in);
    core->outputCallback = std::move(out);
    core->context = context;
    core->hasContext = context != nullptr;
    core->thread = std::make_unique<QThread>();
    core->thread->setObjectName(input ? QStringLiteral("audio input") : QStringLiteral("audio output"));
    core->worker = new QObject;
    core->worker->moveToThread(core->thread.get());
    // The worker belongs to the new thread, so it is deleted there as the thread finishes.
    QObject::connect(core->thread.get(), &QThread::finished, core->worker, &QObject::deleteLater);
    core->thread->start();
    enroll(core);
    if (status)
        *status = kAudioQueueNoError;
    return std::unique_ptr<AudioQueue>(new AudioQueue(std::move(core)));
}

bool AudioQueue::isInput() const
{
    return core_->input;
}

AudioStreamDescription AudioQueue::streamDescription() const
{
    return core_->format;
}

int AudioQueue::allocateBuffer(quint32 capacity, AudioQueueBuffer** buffer)
{
    if (!buffer || capacity == 0)
        return kAudioQueueInvalidParameter;
    auto made = std::make_unique<Buffer>();
    // The non-throwing form, so a capacity too large for memory comes back as a status rather than
    // an exception.
    made->memory.reset(new (std::nothrow) char[capacity]);
    if (!made->memory)
        return kAudioQueueInvalidParameter;
    std::memset(made->memory.get(), 0, capacity);
    made->pub.audioData = made->memory.get();
    made->pub.audioDataBytesCapacity = capacity;
    QMutexLocker lock(&core_->mutex);
    if (core_->disposed)
        return kAudioQueueDisposed;
    *buffer = &made->pub;
    core_->buffers.push_back(std::move(made));
    return kAudioQueueNoError;
}

namespace {
// Compares addresses without reading through `pub`, so an unknown pointer just gives null.
Buffer* findBuffer(std::vector<std::unique_ptr<Buffer>>& buffers, AudioQueueBuffer* pub)
{
    for (auto& buffer : buffers)
        if (&buffer->pub == pub)
            return buffer.get();
    return nullptr;
}
} // namespace

int AudioQueue::freeBuffer(AudioQueueBuffer* buffer)
{
    QMutexLocker lock(&core_->mutex);
    Buffer* found = findBuffer(core_->buffers, buffer);
    if (!found)
        return kAudioQueueInvalidBuffer;
    if (found->queued)
        return kAudioQueueBufferInQueue;
    auto& completed = core_->completed;
    // A finished buffer may still be waiting for its callback. Its entry goes too, or runCallbacks
    // would later use freed memory; that callback is then not made.
    completed.erase(
        std::remove_if(completed.begin(), completed.end(), [found](const Completed& c) { return c.buffer == found; }),
        completed.end());
    core_->buffers.erase(std::remove_if(core_->buffers.begin(), core_->buffers.end(),
                                        [found](const auto& b) { return b.get() == found; }),
                         core_->buffers.end());
    return kAudioQueueNoError;
}

int AudioQueue::enqueueBuffer(AudioQueueBuffer* buffer)
{
    {
        QMutexLocker lock(&core_->mutex);
        if (core_->disposed)
            return kAudioQueueDisposed;
        Buffer* found = findBuffer(core_->buffers, buffer);
        if (!found)
            return kAudioQueueInvalidBuffer;
        if (found->queued)
            return kAudioQueueBufferInQueue;
        // pull copies audioDataByteSize bytes, so a size beyond the capacity would read past the
        // buffer's memory.
        if (found->pub.audioDataByteSize > found->pub.audioDataBytesCapacity)
            return kAudioQueueInvalidParameter;
        if (core_->input)
            found->pub.audioDataByteSize = 0;
        found->queued = true;
        core_->queue.push_back(found);
    }
    std::weak_ptr<Core> weak = core_;
    // Outside the lock, because on the queue's own thread this runs at once and the device may ask
    // for room or sound straight away. The queue need not be running: buffers can be enqueued
    // before start.
    core_->onThread(
        [weak] {
            auto core = weak.lock();
            if (!core)
                return;
            if (core->capture)
                core->capture->bufferEnqueued();
            if (core->playback)
                core->playback->dataEnqueued();
        },
        false);
    return kAudioQueueNoError;
}

int AudioQueue::start()
{
    {
        QMutexLocker lock(&core_->mutex);
        if (core_->disposed)
            return kAudioQueueDisposed;
        if (core_->running)
            return kAudioQueueNoError;
        // captured and pull do nothing while this is false, so it is set before the device starts
        // and taken back if the start fails.
        core_->running = true; // the device may deliver from its first moment
        core_->draining = false;
        core_->headOffset = 0;
        if (core_->input)
            core_->inputPort = AudioSession::sharedInstance().currentInputPort();
    }
    int status = kAudioQueueNoError;
    Core* core = core_.get();
    core_->onThread(
        [core, &status] {
            // Writing to the caller's local is sound because onThread waits for this task.
            status = core->capture ? core->capture->start(core) : core->playback->start(core);
            // Told from here, before anything the device does can stop the queue.
            if (status == kAudioQueueNoError)
                core->notifyRunning(true);
        },
        true);
    if (status != kAudioQueueNoError) {
        QMutexLocker lock(&core_->mutex);
        core_->running = false;
        return status;
    }
    return kAudioQueueNoError;
}

int AudioQueue::stop(bool immediate)
{
    {
        QMutexLocker lock(&core_->mutex);
        if (core_->disposed)
            return kAudioQueueDisposed;
        if (!core_->running)
            return kAudioQueueNoError;
        if (!immediate && !core_->input) {
            // Plays what is queued, then stops.
            core_->draining = true;
            // With sound still queued the call returns now, and the pull that takes the last of it
            // leads to the stop. An empty queue has nothing to play out and is stopped below.
            if (!core_->queue.empty())
                return kAudioQueueNoError;
            core_->draining = false;
        }
    }
    Core* core = core_.get();
    // Only an immediate stop waits for the device.
    core_->onThread([core] { core->stopOnThread(true); }, immediate);
    return kAudioQueueNoError;
}

// Later calls return early, so the destructor may follow an explicit dispose.
void AudioQueue::dispose()
{
    {
        QMutexLocker lock(&core_->mutex);
        if (core_->disposed)
            return;
    }
    Core* core = core_.get();
    core_->onThread(
        [core] {
            {
                QMutexLocker lock(&core->mutex);
                // Set before the devices stop, so nothing they do while stopping reaches a
                // callback. Listeners are not told of this stop either.
                core->disposed = true;
                core->owner = nullptr;
                core->running = false;
                core->queue.clear();
                core->completed.clear();
            }
            // The devices made their parts on this thread and end them here.
            if (core->capture)
                core->capture->stop();
            if (core->playback)
                core->playback->stop();
            core->capture.reset();
            core->playback.reset();
        },
        true);
    {
        QMutexLocker lock(&core_->mutex);
        // Buffer memory goes last, once the devices that copy to and from it are gone. Pointers
        // from allocateBuffer are invalid from here on.
        core_->buffers.clear();
        core_->listeners.clear();
    }
    // Ends the event loop without waiting; the core's destructor waits for the thread.
    core_->thread->quit();
}

bool AudioQueue::isRunning() const
{
    QMutexLocker lock(&core_->mutex);
    return core_->running;
}

int AudioQueue::addRunningListener(Listener listener)
{
    if (!listener)
        return kAudioQueueInvalidParameter;
    QMutexLocker lock(&core_->mutex);
    if (core_->disposed)
        return kAudioQueueDisposed;
    core_->listeners.push_back(std::move(listener));
    return kAudioQueueNoError;
}

int AudioQueue::setLevelMetering(bool on)
{
    QMutexLocker lock(&core_->mutex);
    if (core_->disposed)
        return kAudioQueueDisposed;
    core_->metering = on;
    // Levels start from zero whenever metering is set, even if it was already on.
    core_->level = {};
    return kAudioQueueNoError;
}

bool AudioQueue::isLevelMeteringEnabled() const
{
    QMutexLocker lock(&core_->mutex);
    return core_->metering;
}

int AudioQueue::currentLevel(AudioLevelMeterState* state) const
{
    if (!state)
        return kAudioQueueInvalidParameter;
    QMutexLocker lock(&core_->mutex);
    if (core_->disposed)
        return kAudioQueueDisposed;
    if (!core_->metering)
        return kAudioQueueInvalidParameter;
    *state = core_->level;
    return kAudioQueueNoError;
}

int AudioQueue::setVolume(float volume)
{
    // Written as a negated range test so that NaN, which fails both comparisons, is refused as
    // well.
    if (!(volume >= 0.0f && volume <= 1.0f))
        return kAudioQueueInvalidParameter;
    QMutexLocker lock(&core_->mutex);
    if (core_->disposed)
        return kAudioQueueDisposed;
    core_->gain = volume;
    return kAudioQueueNoError;
}

float AudioQueue::volume() const
{
    QMutexLocker lock(&core_->mutex);
    return core_->gain;
}

// --- what the session does to the queues ------------------------------------

namespace audioqueues {

// Each queue's stop is posted to its own thread, so this returns without waiting for the devices.
void stopForInterruption()
{
    for (const auto& core : liveCores())
        core->stopFromSystem("interruption");
}

void stopInputsFrom(const QString& port)
{
    for (const auto& core : liveCores()) {
        bool fromPort = false;
        {
            QMutexLocker lock(&core->mutex);
            // Output queues and inputs that are not running are left alone, as are inputs started
            // on another port.
            fromPort = core->input && core->running && core->inputPort == port;
        }
        if (fromPort)
            core->stopFromSystem("input device removed");
    }
}

} // namespace audioqueues

} // namespace plat
