#pragma once

#include "voice/AQRecorder.h"
#include "voice/Encapsulator.h"

#include <QDateTime>
#include <QMutex>
#include <QObject>
#include <QString>

#include <atomic>
#include <functional>
#include <memory>

namespace plat {
class Timer;
}

// Hears what the feed's recorder does.
class RecordingDelegate {
public:
    virtual ~RecordingDelegate() = default;
    // The file is completely written (on the writer's thread).
    virtual void recordingFinishedWithFileName(const QString& path, double seconds) = 0;
    // 60 s have passed since the start; the recording goes on.
    virtual void recordingTimeout(const QString& path) = 0;
    // Capture has stopped (stop or cancel).
    virtual void recordingStopped() = 0;
    // Capture failed to start.
    virtual void recordingFailed(const QString& message) = 0;
    // The input's peak level now, linear from 0 to 1, ten times a second.
    virtual void levelMeterChanged(float level) {}
};

// The app's one recorder of feed voice clips: 8 kHz Speex files named by
// their start time in the user's stored-files folder, with a level meter
// and a time-out report. Used on the main thread.
class RecorderManager : public EncapsulatingDelegate {
public:
    static constexpr int kLevelIntervalMs = 100;
    static constexpr int kTimeoutMs = 60000;

    static RecorderManager* sharedManager();

    void startRecording();
    void stopRecording() { stopRecording(false); }
    void cancelRecording() { stopRecording(true); }
    // With `cancel` the writer drops the recording.
    void stopRecording(bool cancel);
    double recordedTimeInterval() const;

    void encapsulatingOver() override;
    void updateLevelMeter();
    void timeoutCheck();

    RecordingDelegate* delegate() const { return delegate_.load(); }
    void setDelegate(RecordingDelegate* delegate) { delegate_.store(delegate); }
    QString filename() const;
    plat::Timer* timerLevelMeter() const { return timerLevelMeter_.get(); }
    plat::Timer* timerTimeout() const { return timerTimeout_.get(); }
    bool isRecording() const { return recorder_.IsRunning(); }

    // The folder recordings go to: the signed-in user's stored files, which
    // the app names (Documents/uploadFile/<user>/file); Documents/uploadFile
    // until it does.
    void setStoredFilePath(std::function<QString()> folder) { storedFilePath_ = std::move(folder); }

private:
    RecorderManager();
    void stopTimers();

    QObject observer_;
    std::shared_ptr<Encapsulator> encapsulator_;
    mutable QMutex filenameLock_; // the writer's thread reads the name and the dates
    QString filename_;
    QDateTime dateStartRecording_;
    QDateTime dateStopRecording_;
    std::unique_ptr<plat::Timer> timerLevelMeter_;
    std::unique_ptr<plat::Timer> timerTimeout_;
    AQRecorder recorder_;
    std::atomic<RecordingDelegate*> delegate_{nullptr};
    std::function<QString()> storedFilePath_;
};
