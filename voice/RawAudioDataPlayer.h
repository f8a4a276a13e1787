#pragma once

#include <QByteArray>
#include <QMutex>

#include <atomic>

// Stand-in of the clip player until its audio output is built: it keeps
// the decoded PCM of one clip and whether decoding has finished.
class RawAudioDataPlayer {
public:
    // Decoding thread: appends decoded 8 kHz 16-bit PCM.
    void inputNewDataFromBuffer(const void* bytes, int size);
    void setIsDataInputOver(bool over);
    bool isDataInputOver() const { return isDataInputOver_; }
    // Every decoded byte of the clip so far.
    QByteArray mPcmData() const;

private:
    mutable QMutex synlock_;
    QByteArray pcmData_;
    std::atomic<bool> isDataInputOver_{false};
};
