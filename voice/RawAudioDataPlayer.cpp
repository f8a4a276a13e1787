/*
 * Feeds decoded PCM to an output queue through a fixed set of buffers. Decoded bytes collect in
 * one growing store with a read position, and each buffer is either with the queue or on the idle
 * list. New data and returned buffers both lead to fillLocked, which decides under synlock_
 * whether to send a buffer, leave it idle or declare the end. The end needs three things together:
 * input over, nothing unread and every buffer idle. Notices are posted with the lock released.
 */
#include "voice/RawAudioDataPlayer.h"

#include "platform/foundation/NotificationCenter.h"
#include "voice/VoiceLog.h"

#include <algorithm>
#include <cstring>

const QString RawAudioDataPlayer::kPlayingOverNotification = QStringLiteral("playingOver");

RawAudioDataPlayer::RawAudioDataPlayer() : audioDescription_(plat::AudioStreamDescription::linearPcm16(8000.0)) {}

RawAudioDataPlayer::~RawAudioDataPlayer()
{
    stopPlay();
}

void RawAudioDataPlayer::initAudio()
{
    int status = 0;
    auto queue = plat::AudioQueue::newOutput(
        audioDescription_, [this](plat::AudioQueue&, plat::AudioQueueBuffer* buffer) { bufferReturned(buffer); },
        nullptr, &status);
    // audioQueue_ stays null on this path, and startPlay takes that as a failed start and ends the
    // clip.
    if (!queue) {
        qCWarning(lcVoice, "speex player: no output queue (%d)", status);
        return;
    }
    for (plat::AudioQueueBuffer*& buffer : audioQueueBuffers_) {
        buffer = nullptr;
        const int allocated = queue->allocateBuffer(kBufferBytes, &buffer);
        qCDebug(lcVoice, "speex player: buffer allocated (%d)", allocated);
    }
    // The queue is published after its buffers are allocated, so code that finds audioQueue_ set
    // under the lock also finds the buffer table filled in.
    QMutexLocker lock(&synlock_);
    audioQueue_ = std::move(queue);
}

void RawAudioDataPlayer::prepare()
{
    isDataInputOver_ = false;
    QMutexLocker lock(&synlock_);
    // Only the read position goes back; pcmData_ is kept, so sound decoded before the start is
    // played from its first byte.
    readedBytes_ = 0;
    emptyAudioQueueBufferIndexs_.clear();
}

void RawAudioDataPlayer::startPlay()
{
    initAudio();
    prepare();
    {
        QMutexLocker lock(&synlock_);
        stopped_ = false;
        if (!audioQueue_ || audioQueue_->start() != 0) {
            // Released before posting, because an observer may call stopPlay, which takes this
            // same non-recursive lock.
            lock.unlock();
            qCWarning(lcVoice, "speex player: the output queue does not start");
            postPlayingOver();
            return;
        }
    }
    // Every buffer waits idle until a fill's worth is decoded.
    for (plat::AudioQueueBuffer* buffer : audioQueueBuffers_)
        bufferReturned(buffer);
}

void RawAudioDataPlayer::stopPlay()
{
    std::unique_ptr<plat::AudioQueue> queue;
    {
        QMutexLocker lock(&synlock_);
        // From here fillLocked refuses every buffer, so a callback that comes late queues nothing.
        stopped_ = true;
        // The queue is moved out and stopped after the lock is released: a buffer callback during
        // the stop takes synlock_, and holding it here could deadlock. A second stopPlay finds no
        // queue and does nothing, which lets the destructor call it after an earlier stop.
        queue = std::move(audioQueue_);
        // The buffers belong to the queue being disposed of; with the table cleared,
        // checkUsedQueueBuffer no longer recognises their old pointers.
        std::fill(std::begin(audioQueueBuffers_), std::end(audioQueueBuffers_), nullptr);
        emptyAudioQueueBufferIndexs_.clear();
    }
    if (queue) {
        queue->stop(true);
        queue->dispose();
    }
}

void RawAudioDataPlayer::inputNewDataFromBuffer(const void* bytes, int size)
{
    if (!bytes || size <= 0)
        return;
    plat::AudioQueueBuffer* idle = nullptr;
    {
        QMutexLocker lock(&synlock_);
        pcmData_.append(static_cast<const char*>(bytes), size);
        // Takes the buffer that has been idle longest. Each call offers a single buffer; the
        // others wait for later input or for the end of input.
        if (!emptyAudioQueueBufferIndexs_.empty())
            idle = audioQueueBuffers_[emptyAudioQueueBufferIndexs_.front()];
    }
    // The lock was released in between, so a stop may have come; fillLocked checks the buffer
    // again before it touches it.
    if (idle)
        readPCMAndPlay(idle);
}

void RawAudioDataPlayer::setIsDataInputOver(bool over)
{
    // Set before the fill below, since fillLocked holds back anything shorter than 1000 bytes
    // until this flag is true.
    isDataInputOver_ = over;
    if (!over)
        return;
    bool allIdle = false;
    plat::AudioQueueBuffer* idle = nullptr;
    {
        QMutexLocker lock(&synlock_);
        allIdle = audioQueue_ && int(emptyAudioQueueBufferIndexs_.size()) == kBufferCount;
        if (!emptyAudioQueueBufferIndexs_.empty())
            idle = audioQueueBuffers_[emptyAudioQueueBufferIndexs_.front()];
    }
    // What is left is shorter than a fill: an idle buffer takes it now.
    if (idle)
        readPCMAndPlay(idle);
    {
        QMutexLocker lock(&synlock_);
        allIdle =
            audioQueue_ && int(emptyAudioQueueBufferIndexs_.size()) == kBufferCount && readedBytes_ >= pcmData_.size();
    }
    // With all buffers idle and nothing unread, no returning buffer is left to bring about the
    // end, so it is settled here. readPCMAndPlay may have posted it a moment ago; overPosted_
    // stops a second notice.
    if (allIdle) {
        qCInfo(lcVoice, "audio queue play over");
        stopPlay();
        postPlayingOver();
    }
}

void RawAudioDataPlayer::readPCMAndPlay(plat::AudioQueueBuffer* buffer)
{
    bool over = false;
    {
        QMutexLocker lock(&synlock_);
        over = fillLocked(buffer);
    }
    if (over) {
        qCInfo(lcVoice, "audio queue play over");
        postPlayingOver();
    }
}

void RawAudioDataPlayer::bufferReturned(plat::AudioQueueBuffer* buffer)
{
    bool over = false;
    {
        QMutexLocker lock(&synlock_);
        // Goes on the idle list first, so that the count in fillLocked includes this buffer when
        // it is the last one back.
        putEmptyBuffer(buffer);
        over = fillLocked(buffer);
    }
    if (over) {
        qCInfo(lcVoice, "audio queue play over");
        postPlayingOver();
    }
}

// The caller holds synlock_, and posts the end itself after releasing it when this returns true.
bool RawAudioDataPlayer::fillLocked(plat::AudioQueueBuffer* buffer)
{
    // Nothing reaches a queue that was stopped or a buffer it no longer has.
    if (stopped_ || !audioQueue_ || !buffer || checkUsedQueueBuffer(buffer) < 0)
        return false;
    const qint64 unread = pcmData_.size() - readedBytes_;
    // Short fills wait while decoding goes on. With 2300 bytes decoded, two buffers take 1000 each
    // and the remaining 300 stay unread; once the input is over they go out as one last fill of
    // 300.
    if (unread < kFillBytes && !isDataInputOver_) {
        putEmptyBuffer(buffer);
        return false;
    }
    if (emptyAudioQueueBufferIndexs_.empty())
        return false;
    if (unread != 0 || !isDataInputOver_) {
        // Leaves the idle list before it is queued, so it is not offered again or counted as
        // played while the queue holds it.
        removeEmptyBuffer(buffer);
        const qint64 n = std::min(unread, kFillBytes);
        // At most 1000 bytes are copied, which fits the 2000 allocated for each buffer.
        std::memcpy(buffer->audioData, pcmData_.constData() + readedBytes_, size_t(n));
        buffer->audioDataByteSize = quint32(n);
        readedBytes_ += n;
        audioQueue_->enqueueBuffer(buffer);
        return false;
    }
    // Everything decoded has played once all four buffers are back.
    return int(emptyAudioQueueBufferIndexs_.size()) == kBufferCount;
}

void RawAudioDataPlayer::putEmptyBuffer(plat::AudioQueueBuffer* buffer)
{
    const int index = checkUsedQueueBuffer(buffer);
    // A buffer is listed once, though bufferReturned and fillLocked may both add it. A duplicate
    // would bring the count to four while another buffer was still playing, and the end would be
    // told too early.
    if (index >= 0
        && std::find(emptyAudioQueueBufferIndexs_.begin(), emptyAudioQueueBufferIndexs_.end(), index)
               == emptyAudioQueueBufferIndexs_.end())
        emptyAudioQueueBufferIndexs_.push_back(index);
}

void RawAudioDataPlayer::removeEmptyBuffer(plat::AudioQueueBuffer* buffer)
{
    const int index = checkUsedQueueBuffer(buffer);
    emptyAudioQueueBufferIndexs_.erase(
        std::remove(emptyAudioQueueBufferIndexs_.begin(), emptyAudioQueueBufferIndexs_.end(), index),
        emptyAudioQueueBufferIndexs_.end());
}

// Gives the buffer's slot, or -1 for a pointer this player does not hold. Empty slots are skipped,
// so null never matches.
int RawAudioDataPlayer::checkUsedQueueBuffer(plat::AudioQueueBuffer* buffer) const
{
    for (int i = 0; i < kBufferCount; ++i)
        if (audioQueueBuffers_[i] && audioQueueBuffers_[i] == buffer)
            return i;
    return -1;
}

// Several threads can find the end at once, and the exchange lets the first one post. The flag is
// never cleared, so one player object reports one end in its life.
void RawAudioDataPlayer::postPlayingOver()
{
    // The end is told once, with this player as its sender.
    if (overPosted_.exchange(true))
        return;
    plat::NotificationCenter::defaultCenter().postNotificationName(kPlayingOverNotification,
                                                                   QVariant::fromValue(static_cast<void*>(this)));
}

QByteArray RawAudioDataPlayer::mPcmData() const
{
    QMutexLocker lock(&synlock_);
    // The copy shares its bytes until the next append, which detaches the store and leaves the
    // caller's copy unchanged.
    return pcmData_;
}

qint64 RawAudioDataPlayer::readedBytes() const
{
    QMutexLocker lock(&synlock_);
    return readedBytes_;
}
