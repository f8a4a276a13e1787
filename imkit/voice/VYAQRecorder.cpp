#include "imkit/voice/VYAQRecorder.h"

#include "imkit/ImkitLog.h"
#include "imkit/util/VYKitLog.h"
#include "imkit/voice/OpusWriter.h"
#include "imkit/voice/PcmRingBuffer.h"
#include "imkit/voice/SorelNotify.h"
#include "platform/foundation/NotificationCenter.h"

#include <cmath>
#include <cstdlib>

namespace {

constexpr int kFrameBytes = 1920;
constexpr int kBufferCount = 3;

// The one capture's state beside the recorder.
struct CaptureState {
    pcm_ring_buffer* ring = nullptr;
    int16_t* frame = nullptr;
    bool skippedFirst = false;
    bool flush = false;
};

CaptureState& capture()
{
    static CaptureState state;
    return state;
}

void freeCaptureBuffers()
{
    CaptureState& c = capture();
    pcm_ring_buffer_destroy(c.ring);
    c.ring = nullptr;
    std::free(c.frame);
    c.frame = nullptr;
}

// Hands the ring's whole frames to the writer; with `flush`, its last
// shorter piece too, which ends the file's stream.
void drainRing(bool flush)
{
    CaptureState& c = capture();
    if (!c.ring || !c.frame)
        return;
    while (pcm_ring_buffer_used(c.ring) >= kFrameBytes || flush) {
        const int got = pcm_ring_buffer_read(c.ring, c.frame, kFrameBytes);
        if (got <= 0)
            break;
        opus_writer_write_frame(c.frame, got);
    }
}

// The platform's failures go to the log in quotes, as short step texts.
void logStep(const char* text)
{
    qCWarning(lcImkit, "\"%s\"", text);
}

// Frames for `seconds` of the format, rounded up; 0.1 as a float, widened,
// is a hair above a tenth, so 0.1 s of 16 kHz is 1601 frames.
uint32_t bufferBytes(const plat::AudioStreamDescription& format, float seconds)
{
    const double frames = std::ceil(double(seconds) * format.sampleRate);
    return uint32_t(frames) * format.bytesPerFrame;
}

} // namespace

VYAQRecorder::~VYAQRecorder()
{
    if (running_)
        stop();
    queue_.reset();
}

void VYAQRecorder::abandon(const char* step, bool fileOpen)
{
    logStep(step);
    freeCaptureBuffers();
    if (fileOpen)
        opus_writer_stop();
    queue_.reset();
    level_.reset();
    running_ = false;
    qCWarning(lcImkit, "An unknown error occurred");
}

void VYAQRecorder::start(const char* path)
{
    if (running_)
        return;
    running_ = true;
    stopping_ = false;
    capture().skippedFirst = false;
    capture().flush = false;
    packets_ = 0;
    format_ = plat::AudioStreamDescription::linearPcm16(16000.0);

    int status = 0;
    queue_ = plat::AudioQueue::newInput(
        format_,
        [this](plat::AudioQueue& queue, plat::AudioQueueBuffer* buffer, quint32 packets) {
            captured(queue, buffer, packets);
        },
        nullptr, &status);
    if (!queue_)
        return abandon("AudioQueueNewInput failed", false);
    format_ = queue_->streamDescription();
    if (!format_.isSupported())
        return abandon("couldn't get queue's format", false);
    if (opus_writer_start(path) != 1)
        return abandon("couldn't create record file", false);

    bufferByteSize_ = bufferBytes(format_, 0.1f);
    for (plat::AudioQueueBuffer*& buffer : buffers_) {
        buffer = nullptr;
        if (queue_->allocateBuffer(bufferByteSize_, &buffer) != 0)
            return abandon("AudioQueueAllocateBuffer failed", true);
        if (queue_->enqueueBuffer(buffer) != 0)
            return abandon("AudioQueueEnqueueBuffer failed", true);
    }

    freeCaptureBuffers();
    CaptureState& c = capture();
    c.frame = static_cast<int16_t*>(std::malloc(kFrameBytes));
    if (!c.frame || pcm_ring_buffer_create(&c.ring, kBufferCount * bufferByteSize_) != 0)
        return abandon("Lack of memory", true);
    queue_->setLevelMetering(true);
    const int started = queue_->start();
    VYKitLog(QStringLiteral("AudioQueueStart %1").arg(started));
    if (started != 0)
        return abandon("AudioQueueStart failed", true);
}

void VYAQRecorder::captured(plat::AudioQueue& queue, plat::AudioQueueBuffer* buffer, quint32 packets)
{
    if (packets > 0) {
        CaptureState& c = capture();
        if (stopping_)
            c.flush = true;
        if (c.ring && c.frame) {
            if (!c.skippedFirst) {
                // The first buffer of a capture carries the microphone's start-up.
                c.skippedFirst = true;
            } else {
                pcm_ring_buffer_write(c.ring, buffer->audioData, int(buffer->audioDataByteSize));
                level_.update(static_cast<const int16_t*>(buffer->audioData), int(buffer->audioDataByteSize / 2));
                plat::NotificationCenter::defaultCenter().postNotificationName(SorelNotifyRecordLevel,
                                                                               int(level_.level()));
            }
            drainRing(c.flush);
        }
        packets_ += packets;
    }
    if (!stopping_ && queue.enqueueBuffer(buffer) != 0 && queue.isRunning())
        logStep("AudioQueueEnqueueBuffer failed");
}

int VYAQRecorder::stop()
{
    if (!running_)
        return 0;
    stopping_ = true;
    // The queue hands over what it still holds before stop returns.
    if (queue_ && queue_->stop(true) != 0)
        logStep("AudioQueueStop failed");
    queue_.reset();
    // What the ring still holds was captured too: it ends the file (a stop
    // the system made already ended the queue without a last buffer).
    drainRing(true);
    freeCaptureBuffers();
    opus_writer_stop();
    level_.reset();
    running_ = false;
    const int64_t packets = packets_;
    VYKitLog(QStringLiteral("Recorded packets : %1").arg(packets));
    return int(double(packets) * 2 * 0.1 / double(bufferByteSize_));
}
