#pragma once

#include "platform/audio/AudioQueue.h"

#include <QByteArray>
#include <QMutex>
#include <QString>

#include <atomic>
#include <memory>
#include <vector>

// Plays the decoded 8 kHz PCM of one feed voice clip through an output queue
// of four buffers, each filled with at most 1000 bytes as decoding goes on.
// When everything decoded has played it posts "playingOver" with itself as
// the object, so each clip's reader hears only its own end.
class RawAudioDataPlayer {
public:
    static const QString kPlayingOverNotification;
    static constexpr int kBufferCount = 4;
    static constexpr quint32 kBufferBytes = 2000;
    static constexpr qint64 kFillBytes = 1000;

    RawAudioDataPlayer();
    ~RawAudioDataPlayer();
    RawAudioDataPlayer(const RawAudioDataPlayer&) = delete;
    RawAudioDataPlayer& operator=(const RawAudioDataPlayer&) = delete;

    // Starts the output; a queue that does not start ends the clip at once.
    void startPlay();
    // Stops at once; sound decoded later is kept but never queued.
    void stopPlay();
    // Decoding thread: appends decoded PCM and fills an idle buffer.
    void inputNewDataFromBuffer(const void* bytes, int size);
    void setIsDataInputOver(bool over);
    bool isDataInputOver() const { return isDataInputOver_; }
    // Every decoded byte of the clip so far.
    QByteArray mPcmData() const;
    qint64 readedBytes() const;

private:
    void initAudio();
    void prepare();
    // The filling rule: a buffer gets the next 1000 bytes once that much is
    // decoded (less at the end), or waits idle.
    void readPCMAndPlay(plat::AudioQueueBuffer* buffer);
    // The queue is done with a buffer: it goes idle, then is offered again.
    void bufferReturned(plat::AudioQueueBuffer* buffer);
    bool fillLocked(plat::AudioQueueBuffer* buffer); // true once everything has played
    // The idle list; under the lock.
    void putEmptyBuffer(plat::AudioQueueBuffer* buffer);
    void removeEmptyBuffer(plat::AudioQueueBuffer* buffer);
    int checkUsedQueueBuffer(plat::AudioQueueBuffer* buffer) const;
    void postPlayingOver();

    plat::AudioStreamDescription audioDescription_;
    mutable QMutex synlock_; // the PCM store, the read position, the idle list, the queue
    std::unique_ptr<plat::AudioQueue> audioQueue_;
    plat::AudioQueueBuffer* audioQueueBuffers_[kBufferCount] = {};
    QByteArray pcmData_;
    qint64 readedBytes_ = 0;
    std::vector<int> emptyAudioQueueBufferIndexs_;
    std::atomic<bool> isDataInputOver_{false};
    bool stopped_ = false;
    std::atomic<bool> overPosted_{false};
};
