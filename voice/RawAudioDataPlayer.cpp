#include "voice/RawAudioDataPlayer.h"

void RawAudioDataPlayer::inputNewDataFromBuffer(const void* bytes, int size)
{
    if (!bytes || size <= 0)
        return;
    QMutexLocker lock(&synlock_);
    pcmData_.append(static_cast<const char*>(bytes), size);
}

void RawAudioDataPlayer::setIsDataInputOver(bool over)
{
    isDataInputOver_ = over;
}

QByteArray RawAudioDataPlayer::mPcmData() const
{
    QMutexLocker lock(&synlock_);
    return pcmData_;
}
