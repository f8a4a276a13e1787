/*
 * Records from the platform's audio queue into an Encapsulator. StartRecord() readies the writer,
 * then the queue and its three buffers; MyInputBufferHandler() passes each filled buffer to the
 * writer and queues it again while running_ is set. StopRecord() stops the queue first and the
 * writer last, so held audio still arrives. The handler runs on the queue's thread, so writer_ is
 * shared under writerLock_.
 */
#include "voice/AQRecorder.h"

#include "voice/Encapsulator.h"
#include "voice/VoiceLog.h"

#include <cmath>

AQRecorder::~AQRecorder()
{
    StopRecord();
}

uint32_t AQRecorder::ComputeRecordBufferSize(const plat::AudioStreamDescription& format, float seconds)
{
    // For 8000 Hz and 0.5 s this is 4000 frames, and at 2 bytes each 8000 bytes.
    const double frames = std::ceil(double(seconds) * format.sampleRate);
    return uint32_t(frames) * format.bytesPerFrame;
}

bool AQRecorder::StartRecord(const std::shared_ptr<Encapsulator>& writer)
{
    {
        QMutexLocker lock(&writerLock_);
        writer_ = writer;
    }
    writer->prepareForEncapsulating();
    recordFormat_ = plat::AudioStreamDescription::linearPcm16(8000.0);
    queue_ = plat::AudioQueue::newInput(
        recordFormat_,
        [this](plat::AudioQueue& queue, plat::AudioQueueBuffer* buffer, quint32 packets) {
            MyInputBufferHandler(queue, buffer, packets);
        },
        nullptr, &status_);
    if (!queue_) {
        qCWarning(lcVoice, "StartRecord error:%d when AudioQueueNewInput ", status_);
        return false;
    }
    packetCount_ = 0;
    recordFormat_ = queue_->streamDescription();
    if ((status_ = queue_->setLevelMetering(true)) != 0)
        qCWarning(lcVoice, "StartRecord error:%d when AudioQueueGetProperty LevelMetering", status_);
    const uint32_t bytes = ComputeRecordBufferSize(recordFormat_, 0.5f);
    for (plat::AudioQueueBuffer*& buffer : buffers_) {
        buffer = nullptr;
        status_ = queue_->allocateBuffer(bytes, &buffer);
        if (status_ == 0)
            status_ = queue_->enqueueBuffer(buffer);
        if (status_ != 0)
            qCWarning(lcVoice, "StartRecord error:%d alloc and enqueue buffer", status_);
    }
    // Set before start(): a buffer can arrive at once, and the handler would not queue it again
    // while this is false.
    running_ = true;
    if ((status_ = queue_->start()) != 0) {
        qCWarning(lcVoice, "StartRecord error:%d", status_);
        return false;
    }
    return true;
}

void AQRecorder::MyInputBufferHandler(plat::AudioQueue& queue, plat::AudioQueueBuffer* buffer, quint32 packets)
{
    if (packets > 0) {
        // A reference of its own keeps the writer alive outside the lock, even if StopRecord()
        // takes writer_ meanwhile.
        std::shared_ptr<Encapsulator> writer;
        {
            QMutexLocker lock(&writerLock_);
            writer = writer_;
        }
        if (writer)
            writer->inputPCMDataFromBuffer(buffer->audioData, int(buffer->audioDataByteSize));
        packetCount_ += packets;
    }
    if (running_) {
        const int status = queue.enqueueBuffer(buffer);
        if (status != 0 && queue.isRunning())
            qCWarning(lcVoice, "MyInputBufferHandler error:%d", status);
    }
}

void AQRecorder::StopRecord()
{
    // Cleared first, so buffers handed back during the stop are not queued again.
    running_ = false;
    // What the queue still holds reaches the writer before it hears the stop.
    if (queue_ && (status_ = queue_->stop(true)) != 0)
        qCWarning(lcVoice, "StopRecord error:%d", status_);
    queue_.reset();
    std::shared_ptr<Encapsulator> writer;
    {
        QMutexLocker lock(&writerLock_);
        // Moved out, so a second call, such as the destructor's, does not stop the writer twice.
        writer = std::move(writer_);
    }
    if (writer)
        writer->stopEncapsulating(false);
}

bool AQRecorder::currentLevel(plat::AudioLevelMeterState* level) const
{
    return queue_ && queue_->currentLevel(level) == 0;
}
