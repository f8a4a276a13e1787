/*
 * Runs a microphone recording from its file name to the finished clip and reports each stage to a
 * delegate. startRecording picks the file, points the writer at it, starts the capture and then
 * two timers; stopRecording ends the timers and the capture. The finished file is reported later,
 * when the writer calls encapsulatingOver on its operation's thread, which is why the name and the
 * dates are kept under filenameLock_. Audio interruptions and route changes also end a running
 * recording.
 */
#include "voice/RecorderManager.h"

#include "platform/audio/AudioSession.h"
#include "platform/dispatch/Dispatch.h"
#include "platform/dispatch/Timer.h"
#include "platform/foundation/AppFolders.h"
#include "platform/foundation/DateFormatter.h"
#include "platform/foundation/NotificationCenter.h"
#include "voice/VoiceLog.h"

#include <QDir>
#include <QFile>

using plat::AudioSession;

namespace {

// A timer's own handler may stop the recording: it stops now and goes once
// that handler has returned.
void retire(std::unique_ptr<plat::Timer>& timer)
{
    // After the release below the caller's pointer is null, so retiring the same timer twice does
    // nothing the second time.
    if (!timer)
        return;
    std::shared_ptr<plat::Timer> going(timer.release());
    going->stop();
    // The empty block exists to hold a reference: the timer is destroyed on a later turn of the
    // main queue, not inside its own handler, where that would destroy the function being run.
    plat::mainQueue().async([going] {});
}

} // namespace

RecorderManager* RecorderManager::sharedManager()
{
    static RecorderManager* manager = new RecorderManager;
    return manager;
}

RecorderManager::RecorderManager()
{
    AudioSession& session = AudioSession::sharedInstance();
    plat::NotificationCenter& center = plat::NotificationCenter::defaultCenter();
    center.addObserver(&observer_, AudioSession::kInterruptionNotification, [this](const plat::Notification& n) {
        // The running test keeps the delegate from hearing recordingStopped when an interruption
        // comes with no recording under way.
        if (n.userInfo.value(AudioSession::kInterruptionTypeKey).toUInt() == AudioSession::kInterruptionBegan
            && recorder_.IsRunning())
            stopRecording();
    });
    QString error;
    if (!session.setCategory(AudioSession::Category::PlayAndRecord, 0, &error))
        qCWarning(lcVoice, "couldn't set audio category!");
    // A new headset or one pulled out ends the recording; a change of category does not.
    center.addObserver(&observer_, AudioSession::kRouteChangeNotification, [this](const plat::Notification& n) {
        if (n.userInfo.value(AudioSession::kRouteChangeReasonKey).toUInt() != AudioSession::kReasonCategoryChange
            && recorder_.IsRunning())
            stopRecording();
    });
    qCDebug(lcVoice, "speex recorder: input %s", session.isInputAvailable() ? "available" : "not available");
    if (!session.setActive(true, &error))
        qCWarning(lcVoice, "AudioSessionSetActive (true) failed");
}

void RecorderManager::startRecording()
{
    // Ends a recording still running before its file name and dates are replaced; the delegate
    // hears recordingStopped for it first.
    if (recorder_.IsRunning())
        stopRecording();

    const QString folder =
        storedFilePath_ ? storedFilePath_() : plat::AppFolders::documents() + QStringLiteral("/uploadFile");
    QDir().mkpath(folder);
    // The time down to the millisecond makes the name, so recordings started at different moments
    // get different files.
    const QString name = folder + QLatin1Char('/')
                         + plat::DateFormatter(QStringLiteral("yyyy-MM-dd HH:mm:ss:SSS")).stringFromDate(plat::now());
    {
        QMutexLocker lock(&filenameLock_);
        filename_ = name;
    }
    if (!QFile::exists(name)) {
        QFile empty(name);
        empty.open(QIODevice::WriteOnly);
    }
    qCInfo(lcVoice, "speex recorder: %s", qUtf8Printable(name));
    if (!encapsulator_) {
        encapsulator_ = std::make_shared<Encapsulator>(name);
        encapsulator_->setDelegete(this);
    } else {
        // The writer is reused. If the earlier file is still being finished it will be completed,
        // but its completion is no longer passed on, so the delegate gets no
        // recordingFinishedWithFileName for it.
        encapsulator_->resetWithFileName(name);
    }

    qCInfo(lcVoice, "speex recorder: session category %s",
           qUtf8Printable(AudioSession::categoryName(AudioSession::sharedInstance().category())));
    // On failure the method returns before the dates are touched and the timers made, so there is
    // nothing to undo.
    if (!recorder_.StartRecord(encapsulator_)) {
        if (RecordingDelegate* target = delegate_.load())
            target->recordingFailed(QStringLiteral("程序错误，无法继续录音，请重启程序试试"));
        return;
    }
    {
        QMutexLocker lock(&filenameLock_);
        dateStartRecording_ = plat::now();
        // Both dates start equal, so recordedTimeInterval gives 0 until stopRecording sets the
        // real end.
        dateStopRecording_ = dateStartRecording_;
    }
    timerLevelMeter_ = std::make_unique<plat::Timer>([this] { updateLevelMeter(); });
    timerLevelMeter_->start(kLevelIntervalMs);
    timerTimeout_ = std::make_unique<plat::Timer>([this] { timeoutCheck(); });
    // Fires once per recording, unlike the level timer, which repeats every kLevelIntervalMs.
    timerTimeout_->setSingleShot(true);
    timerTimeout_->start(kTimeoutMs);
}

void RecorderManager::stopRecording(bool cancel)
{
    // Told before the capture ends; the finished file follows separately through
    // encapsulatingOver.
    if (RecordingDelegate* target = delegate_.load())
        target->recordingStopped();
    // The cancel is marked before StopRecord ends the capture, so the operation cannot first see a
    // plain end of input and report the file. A later plain stop does not undo it.
    if (cancel && encapsulator_)
        encapsulator_->stopEncapsulating(true);
    stopTimers();
    {
        // Taken as the capture ends, before the writer can report the file.
        QMutexLocker lock(&filenameLock_);
        dateStopRecording_ = plat::now();
    }
    recorder_.StopRecord();
}

void RecorderManager::stopTimers()
{
    retire(timerLevelMeter_);
    retire(timerTimeout_);
}

double RecorderManager::recordedTimeInterval() const
{
    QMutexLocker lock(&filenameLock_);
    // The dates are invalid until a first recording has started, which gives 0. A stop 2500 ms
    // after the start gives 2.5 seconds.
    if (!dateStartRecording_.isValid() || !dateStopRecording_.isValid())
        return 0;
    return dateStartRecording_.msecsTo(dateStopRecording_) / 1000.0;
}

QString RecorderManager::filename() const
{
    QMutexLocker lock(&filenameLock_);
    return filename_;
}

void RecorderManager::encapsulatingOver()
{
    // The name and the length are each read under filenameLock_ and the lock is released before
    // the delegate runs, so the delegate may call filename() or start another recording.
    if (RecordingDelegate* target = delegate_.load())
        target->recordingFinishedWithFileName(filename(), recordedTimeInterval());
}

void RecorderManager::updateLevelMeter()
{
    // Loaded once, so the null test and the call below use the same pointer even if the delegate
    // is changed in between.
    RecordingDelegate* target = delegate_.load();
    if (!target)
        return;
    plat::AudioLevelMeterState level;
    if (recorder_.currentLevel(&level))
        target->levelMeterChanged(level.peakPower);
}

// Tells the delegate that the time is up and no more: the capture goes on until stopRecording is
// called.
void RecorderManager::timeoutCheck()
{
    if (RecordingDelegate* target = delegate_.load())
        target->recordingTimeout(filename());
}
