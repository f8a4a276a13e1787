/*
 * Feeds decoded PCM from the Opus file reader into an output queue and keeps count of the bytes
 * handed over. start() opens the file and queue and fills the buffers; after that the queue's
 * callback refills each one until the count reaches the total, and the queue is asked to finish.
 * The player still counts as running until stop() is called, which the stop notification prompts
 * its owner to do. Failures on the way go through dispose(), so a later start() begins afresh.
 */
#include "imkit/voice/VYAQPlayer.h"

#include "imkit/ImkitLog.h"
#include "imkit/util/VYKitLog.h"
#include "imkit/voice/OpusReader.h"
#include "imkit/voice/SorelNotify.h"
#include "platform/foundation/NotificationCenter.h"

#include <algorithm>
#include <limits>

namespace {

constexpr int64_t kOneSecondSamples = 48000;

void logStep(const char* text)
{
    qCWarning(lcImkit, "\"%s\"", text);
}

} // namespace

VYAQPlayer::~VYAQPlayer()
{
    // stop() returns early when nothing runs, so dispose() follows; a second run of it finds
    // nothing left to free.
    stop();
    dispose();
}

bool VYAQPlayer::prepare(const char* path)
{
    // Cleared first, so that dispose() after a failed open does not close a reader that was not
    // opened.
    fileOpen_ = false;
    if (opus_reader_open(path) != 1) {
        logStep("Openfile failed");
        dispose();
        return false;
    }
    fileOpen_ = true;
    const int64_t total = opus_reader_total();
    VYKitLog(QStringLiteral("Duration = %1").arg(total));
    // A 32-bit byte count holds over six hours of voice; anything longer is refused.
    if (total > std::numeric_limits<int32_t>::max() / 2) {
        logStep("Openfile failed");
        dispose();
        return false;
    }
    // Two bytes per sample: 480000 samples, ten seconds, make 960000 bytes. The largest total let
    // through, 1073741823, gives 2147483646, which still fits.
    totalBytes_ = int32_t(total * 2);
    deliveredBytes_ = 0;
    format_ = plat::AudioStreamDescription::linearPcm16(48000.0);

    queue_ = plat::AudioQueue::newOutput(
        format_, [this](plat::AudioQueue& queue, plat::AudioQueueBuffer* buffer) { fill(queue, buffer); },
        &callbackContext_);
    if (!queue_) {
        logStep("AudioQueueNew failed");
        dispose();
        return false;
    }
    // The listener captures nothing from the player and only posts the notice.
    if (queue_->addRunningListener([](plat::AudioQueue&, bool running) {
            if (!running)
                plat::NotificationCenter::defaultCenter().postNotificationName(kPlaybackQueueStopped);
        })
        != 0) {
        logStep("adding property listener");
        dispose();
        return false;
    }
    for (plat::AudioQueueBuffer*& buffer : buffers_) {
        buffer = nullptr;
        if (queue_->allocateBuffer(kBufferBytes, &buffer) != 0) {
            logStep("AudioQueueAllocateBuffer failed");
            dispose();
            return false;
        }
    }
    if (queue_->setVolume(1.0f) != 0) {
        logStep("set queue volume");
        dispose();
        return false;
    }
    return true;
}

void VYAQPlayer::start(const char* path)
{
    if (running_ || !prepare(path))
        return;
    // All three buffers are filled before the queue starts: 49152 bytes, or 0.512 s of sound in
    // hand.
    for (plat::AudioQueueBuffer* buffer : buffers_)
        fill(*queue_, buffer);
    const int status = queue_->start();
    if (status != 0) {
        qCWarning(lcImkit, "ERROR Starting Playing Queue %d", status);
        dispose();
        return;
    }
    running_ = true;
    // A file with nothing to play ends at once.
    if (deliveredBytes_ >= totalBytes_)
        queue_->stop(false);
}

void VYAQPlayer::fill(plat::AudioQueue& queue, plat::AudioQueueBuffer* buffer)
{
    if (!buffer || buffer->audioDataBytesCapacity != kBufferBytes)
        return;
    // For 40000 bytes the fills take 16384, 16384 and 7232, posting 0.4096, 0.8192 and 1. Since n
    // > 0 implies a total above 0, the division below is defined.
    const int32_t n = std::min<int32_t>(int32_t(buffer->audioDataBytesCapacity), totalBytes_ - deliveredBytes_);
    if (n > 0 && buffer->audioData) {
        opus_reader_read(static_cast<int16_t*>(buffer->audioData), n);
        deliveredBytes_ += n;
        // The last piece of the file is queued as it is: every byte is heard.
        buffer->audioDataByteSize = uint32_t(n);
        queue.enqueueBuffer(buffer);
        plat::NotificationCenter::defaultCenter().postNotificationName(SorelNotifyPlaybackProgross,
                                                                       float(deliveredBytes_) / float(totalBytes_));
    }
    if (deliveredBytes_ >= totalBytes_)
        queue.stop(false); // stops once what is queued has played
}

void VYAQPlayer::stop()
{
    if (!running_)
        return;
    // A failed stop is only logged; queue and file are let go all the same.
    if (queue_ && queue_->stop(true) != 0)
        qCWarning(lcImkit, "ERROR STOPPING QUEUE!");
    dispose();
    running_ = false;
}

void VYAQPlayer::dispose()
{
    // The queue goes before the reader is closed, since its callback reads from that reader.
    if (queue_) {
        queue_->dispose();
        queue_.reset();
    }
    std::fill(std::begin(buffers_), std::end(buffers_), nullptr);
    if (fileOpen_) {
        opus_reader_close();
        fileOpen_ = false;
    }
    totalBytes_ = 0;
    deliveredBytes_ = 0;
}

void VYAQPlayer::rewindOneSecond()
{
    if (!running_ || !fileOpen_ || totalBytes_ == 0)
        return;
    // The count moves only if the reader did, to keep the two in step. One second is 96000 bytes:
    // 150000 becomes 54000, and 60000 becomes 0. Buffers already queued are left to play.
    if (opus_reader_seek(-kOneSecondSamples) == 1)
        deliveredBytes_ = std::max<int32_t>(0, deliveredBytes_ - int32_t(kOneSecondSamples * 2));
}
