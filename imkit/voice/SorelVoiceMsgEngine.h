#pragma once

#include "platform/foundation/NotificationCenter.h"

#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <mutex>
#include <optional>

namespace plat {
class Timer;
}
class VYAQPlayer;
class VYAQRecorder;

// The kit's voice engine: records chat voice messages into Opus files in
// Documents/upload and plays them back by message tag, on the app's audio
// session, switching between earpiece and loudspeaker by proximity and
// headset. One engine for the process, used on the main thread; it releases
// its audio after five idle minutes with nothing recording or playing.
class SorelVoiceMsgEngine {
public:
    static SorelVoiceMsgEngine* Instance();

    // The app's Documents folder; makes sure "upload" exists inside it.
    static QString documentPath();

    // --- recording and playback ---------------------------------------------
    // Starts recording into a new "upload/<ms><n>.opus"; the level block gets
    // 0 to 9 about ten times a second, on the capture thread.
    bool StartRecording(std::function<void(qint32 level)> levelBlock);
    // The recorded file's name relative to Documents, or nothing (cancelled,
    // no file, nothing recording). `duration` gets the whole seconds.
    std::optional<QString> StopRecording(bool cancel, qint32* duration);
    // Plays `fileName` (relative to Documents) for `tag`; the same tag while
    // it plays stops it instead. The status block hears YES at the start and
    // NO at the end.
    bool StartPlay(const QString& fileName, quint64 tag, std::function<void(float)> progressBlock,
                   std::function<void(bool)> statusBlock);
    void StopPlay();
    static void StopAll();

    // --- session and output --------------------------------------------------
    bool prepare();
    void rawInit();
    void rawUninit();
    void setAutoLoudSpeakerMode(bool on) { autoLoudSpeakerMode_ = on; }
    bool autoLoudSpeakerMode() const { return autoLoudSpeakerMode_; }
    void setAutoBlackScreen(bool blackScreen, bool autoChangeSpeaker);
    void setLoudSpeaker(bool on);
    void rawSetLoudSpeaker(bool on);
    bool hasHeadset() const;
    void setForceDisableAutoLock(bool on) { forceDisableAutoLock_ = on; }
    bool forceDisableAutoLock() const { return forceDisableAutoLock_; }

    // Timer targets: the auto-lock guard (every second) and the idle count
    // (every minute).
    void disableTimerFunc();
    void idleTimerFunc();
    plat::Timer* disableAutoLockTimer() const { return disableAutoLockTimer_.get(); }
    plat::Timer* idleTimer() const { return idleTimer_.get(); }

    bool ok() const { return ok_; }
    bool currLoud() const { return currLoud_; }
    bool currWantedLoud() const { return currWantedLoud_; }
    float inputGain() const { return inputGain_; }
    int idleCount() const { return idleCount_; }
    QString recordTmpFile() const { return recordTmpFile_; }
    QString playingFile() const { return playingFile_; }
    quint64 tag() const { return tag_; }
    bool isRecording() const;
    bool isPlaying() const;

private:
    SorelVoiceMsgEngine();
    ~SorelVoiceMsgEngine();

    bool rawStartRecord(const QString& path);
    void rawStopRecord(qint32* seconds);
    bool rawStartPlay(const QString& path);
    void rawStopPlay();
    void fire(bool start, const std::optional<QString>& file, quint64 tag);
    QString nextRecordName();

    void recordLevel(const plat::Notification& notification);
    void backProgress(const plat::Notification& notification);
    void playbackQueueStopped(const plat::Notification& notification);
    void handleAudioSessionInterruption(const plat::Notification& notification);
    void handleAudioSessionRouteChange(const plat::Notification& notification);
    void handleMediaServicesReset();
    void sensorStateChange(const plat::Notification& notification);

    QObject observer_; // owns the engine's notification observers
    bool ok_ = false;
    std::unique_ptr<VYAQRecorder> recorder_;
    std::unique_ptr<VYAQPlayer> player_;
    bool currLoud_ = false;
    bool currWantedLoud_ = false;
    float inputGain_ = 0;
    bool autoBlackScreen_ = false;
    bool autoChangeLoud_ = false;
    int idleCount_ = 0;
    bool forceDisableAutoLock_ = false;
    bool autoLoudSpeakerMode_ = false;
    QString recordTmpFile_;
    QString playingFile_;
    quint64 tag_ = 0;
    std::unique_ptr<plat::Timer> disableAutoLockTimer_;
    std::unique_ptr<plat::Timer> idleTimer_;
    std::function<void(float)> progressBlock_;
    std::function<void(bool)> statusBlock_;
    // Read on the capture thread.
    mutable std::mutex levelMutex_;
    std::function<void(qint32)> recordLevelBlock_;
};
