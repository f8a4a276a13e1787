/*
 * Runs one voice recorder and one voice player on a shared audio session and reports to the app
 * through blocks and notifications. Set-up configures the session, hooks the observers and starts
 * two timers; release undoes this, and the next Instance() call sets the engine up again. Starting
 * a recording stops playback, and starting playback cancels a recording. Playback start and end
 * both go through fire(), which also switches proximity watching. The wanted and the actual
 * loudspeaker state are kept apart, so a choice made under a headset can be applied once it is
 * unplugged.
 */
#include "imkit/voice/SorelVoiceMsgEngine.h"

#include "imkit/ImkitLog.h"
#include "imkit/util/VYKitLog.h"
#include "imkit/voice/SorelNotify.h"
#include "imkit/voice/VYAQPlayer.h"
#include "imkit/voice/VYAQRecorder.h"
#include "platform/audio/AudioSession.h"
#include "platform/audio/Proximity.h"
#include "platform/dispatch/Dispatch.h"
#include "platform/dispatch/Timer.h"
#include "platform/foundation/AppFolders.h"
#include "platform/foundation/DateFormatter.h"

#include <QDir>
#include <QFile>
#include <QVariantMap>

#include <atomic>

using plat::AudioSession;

namespace {

constexpr int kAutoLockTickMs = 1000;
constexpr int kIdleTickMs = 60000;
// Five ticks give at most 300 s. If the count is reset 30 s before a tick, ticks follow at 30, 90,
// 150, 210 and 270 s, and the last one releases the engine.
constexpr int kIdleTicksBeforeRelease = 5;
// Seconds between 1970-01-01 and 2001-01-01 00:00 UTC.
constexpr double kSecondsFrom1970To2001 = 978307200.0;

// Lets StopAll() reach the engine without Instance(), which would create it or set a released one
// up again.
std::atomic<SorelVoiceMsgEngine*> createdEngine{nullptr};
// Counts auto-lock timer ticks on which nothing asked for the screen to stay on although auto lock
// was still off.
int autoLockTicks = 0;

void postOnMain(const QString& name, const QVariant& object = {})
{
    // Name and object are captured by value, since the caller's own may be gone when the main
    // queue runs the block.
    plat::mainQueue().async(
        [name, object] { plat::NotificationCenter::defaultCenter().postNotificationName(name, object); });
}

} // namespace

SorelVoiceMsgEngine* SorelVoiceMsgEngine::Instance()
{
    // The local static runs this once, even with several threads calling. The pointer is published
    // after the constructor has finished, so StopAll() cannot meet a half-built engine.
    static SorelVoiceMsgEngine* engine = [] {
        auto* made = new SorelVoiceMsgEngine;
        createdEngine = made;
        return made;
    }();
    // Runs on each call, not just the first: it restarts the idle count and revives an engine that
    // rawUninit() released.
    engine->prepare();
    return engine;
}

QString SorelVoiceMsgEngine::documentPath()
{
    const QString documents = plat::AppFolders::documents();
    // mkpath also succeeds when the folder exists. Names from nextRecordName() begin with
    // "upload/", so recordings are written below it.
    QDir().mkpath(documents + QStringLiteral("/upload"));
    return documents;
}

SorelVoiceMsgEngine::SorelVoiceMsgEngine()
{
    // autoLoudSpeakerMode_ is still false here, so the first set-up asks for no loudspeaker.
    // Turning the mode on later shows at the next proximity change or set-up.
    rawInit();
}

SorelVoiceMsgEngine::~SorelVoiceMsgEngine()
{
    rawUninit();
}

bool SorelVoiceMsgEngine::prepare()
{
    // ok_ is false after a release and after a set-up whose activation failed, so each call is
    // another try. A true result means recorder and player exist.
    if (!ok_)
        rawInit();
    idleCount_ = 0;
    return ok_;
}

// --- set-up and release ------------------------------------------------------

void SorelVoiceMsgEngine::rawInit()
{
    if (ok_)
        return;
    VYKitLog(QStringLiteral("SorelVoiceMsgEngine init"));
    // 0 stands for no known gain; rawStartRecord() then leaves the session's gain alone.
    inputGain_ = 0;
    plat::NotificationCenter& center = plat::NotificationCenter::defaultCenter();
    // A set-up that failed before left its observers: each notice is handled once.
    center.removeObserver(&observer_);
    center.addObserver(&observer_, SorelNotifyPlaybackProgross,
                       [this](const plat::Notification& n) { backProgress(n); });

    AudioSession& session = AudioSession::sharedInstance();
    QString error;
    if (!session.setCategory(AudioSession::Category::PlayAndRecord, AudioSession::kOptionAllowBluetooth, &error))
        qCWarning(lcImkit, "AVAudioSession error setting category:%s", qUtf8Printable(error));
    const bool speaker = autoLoudSpeakerMode_ && !hasHeadset();
    if (!session.overrideOutputAudioPort(
            speaker ? AudioSession::PortOverride::Speaker : AudioSession::PortOverride::None, &error))
        qCWarning(lcImkit, "AVAudioSession error overrideOutputAudioPort:%s", qUtf8Printable(error));
    // This observer and the next two are in place before activation and stay if it fails, so the
    // interruption and route handlers need their own ok_ test.
    center.addObserver(&observer_, AudioSession::kInterruptionNotification,
                       [this](const plat::Notification& n) { handleAudioSessionInterruption(n); });
    center.addObserver(&observer_, AudioSession::kRouteChangeNotification,
                       [this](const plat::Notification& n) { handleAudioSessionRouteChange(n); });
    center.addObserver(&observer_, AudioSession::kMediaServicesWereResetNotification,
                       [this](const plat::Notification&) { handleMediaServicesReset(); });
    // The only failure that ends set-up; the two above are just logged. ok_ stays false and
    // recorder_ and player_ stay null, so StartRecording() and StartPlay() return false until a
    // later set-up gets through.
    if (!session.setActive(true, &error)) {
        qCWarning(lcImkit, "AVAudioSession error activating: %s", qUtf8Printable(error));
        return;
    }
    inputGain_ = session.inputGain();

    center.addObserver(&observer_, kPlaybackQueueStopped,
                       [this](const plat::Notification& n) { playbackQueueStopped(n); });
    center.addObserver(&observer_, plat::Proximity::kStateDidChangeNotification,
                       [this](const plat::Notification& n) { sensorStateChange(n); });
    center.addObserver(&observer_, SorelNotifyRecordLevel, [this](const plat::Notification& n) { recordLevel(n); });

    autoChangeLoud_ = true;
    // With the mode on and a headset in, wanted is true and actual false. The route change that
    // reports the headset gone finds the two different and turns the loudspeaker on.
    currWantedLoud_ = autoLoudSpeakerMode_;
    currLoud_ = speaker;
    recorder_ = std::make_unique<VYAQRecorder>();
    player_ = std::make_unique<VYAQPlayer>();
    ok_ = true;
    forceDisableAutoLock_ = false;

    if (!disableAutoLockTimer_) {
        disableAutoLockTimer_ = std::make_unique<plat::Timer>([this] { disableTimerFunc(); });
        disableAutoLockTimer_->start(kAutoLockTickMs);
    }
    idleCount_ = 0;
    if (!idleTimer_) {
        idleTimer_ = std::make_unique<plat::Timer>([this] { idleTimerFunc(); });
        idleTimer_->start(kIdleTickMs);
    }
}

// Each step tests its pointer, so this also works after a failed set-up or a second call.
void SorelVoiceMsgEngine::rawUninit()
{
    VYKitLog(QStringLiteral("SorelVoiceMsgEngine uninit"));
    // A timer's own handler may release the engine: the timers stop now and
    // go once that handler has returned.
    std::shared_ptr<plat::Timer> autoLock(disableAutoLockTimer_.release());
    std::shared_ptr<plat::Timer> idle(idleTimer_.release());
    if (autoLock)
        autoLock->stop();
    if (idle)
        idle->stop();
    // The empty block matters for its captures: they keep both timers alive until the main queue
    // gets to it.
    if (autoLock || idle)
        plat::mainQueue().async([autoLock, idle] {});
    if (recorder_ && recorder_->isRunning())
        rawStopRecord(nullptr);
    recorder_.reset();
    // StopPlay() is used, not just the player's destructor, so that the status block hears the end
    // and the blocks are dropped.
    if (player_ && player_->isRunning())
        StopPlay();
    player_.reset();
    plat::NotificationCenter::defaultCenter().removeObserver(&observer_);
    ok_ = false;
}

// --- timers ------------------------------------------------------------------

void SorelVoiceMsgEngine::disableTimerFunc()
{
    // A recording alone does not keep the screen on; only the force flag or a playback does.
    if (forceDisableAutoLock_ || isPlaying()) {
        if (!plat::IdleTimer::isDisabled()) {
            qCInfo(lcImkit, "disable auto lock");
            plat::IdleTimer::setDisabled(true);
        }
        return;
    }
    // Starting from a count of 0, the first tick after playback makes 1 and changes nothing; the
    // second makes 2 and auto lock returns.
    if (plat::IdleTimer::isDisabled() && ++autoLockTicks >= 2) {
        autoLockTicks = 0;
        qCInfo(lcImkit, "enable auto lock");
        plat::IdleTimer::setDisabled(false);
    }
}

void SorelVoiceMsgEngine::idleTimerFunc()
{
    // A recording or a playback is activity: the engine is never released
    // under it, and the idle minutes count from its end.
    if (isRecording() || isPlaying()) {
        idleCount_ = 0;
        return;
    }
    idleCount_ += 1;
    qCInfo(lcImkit, "%d*********", idleCount_);
    // This lets go of the very timer that is firing, so it has to stay the handler's last step.
    if (idleCount_ >= kIdleTicksBeforeRelease)
        rawUninit();
}

bool SorelVoiceMsgEngine::isRecording() const
{
    // A released engine has no recorder, which counts as not recording; isPlaying() treats the
    // player the same way.
    return recorder_ && recorder_->isRunning();
}

bool SorelVoiceMsgEngine::isPlaying() const
{
    return player_ && player_->isRunning();
}

// --- output choice -----------------------------------------------------------

void SorelVoiceMsgEngine::setLoudSpeaker(bool on)
{
    // Kept even when a headset blocks the switch below; handleAudioSessionRouteChange() applies it
    // later. Asking for the current output does nothing more, which spares a playing message the
    // rewind.
    currWantedLoud_ = on;
    if (currLoud_ != on && !hasHeadset())
        rawSetLoudSpeaker(on);
}

void SorelVoiceMsgEngine::rawSetLoudSpeaker(bool on)
{
    // The switch happens later on the main queue, so currLoud() still gives the old output right
    // after the call. The engine may have been released by then, hence the player_ test at the
    // end.
    plat::mainQueue().async([this, on] {
        VYKitLog(QStringLiteral("setLoudSpeaker %1").arg(on ? 1 : 0));
        currWantedLoud_ = on;
        AudioSession& session = AudioSession::sharedInstance();
        QString error;
        if (!session.setCategory(AudioSession::Category::PlayAndRecord, AudioSession::kOptionAllowBluetooth, &error)) {
            qCWarning(lcImkit, "AVAudioSession error setting category:%s", qUtf8Printable(error));
            return;
        }
        // The speaker override is valid only under the play-and-record category, so the category
        // is set first.
        if (!session.overrideOutputAudioPort(
                on ? AudioSession::PortOverride::Speaker : AudioSession::PortOverride::None, &error)) {
            qCWarning(lcImkit, "AVAudioSession error overrideOutputAudioPort:%s", qUtf8Printable(error));
            return;
        }
        // Reached only when both session calls worked. After a failure the wanted and actual
        // states differ, and a later route change can try again.
        currLoud_ = on;
        if (player_ && player_->isRunning())
            player_->rewindOneSecond();
    });
}

bool SorelVoiceMsgEngine::hasHeadset() const
{
    const QString route = AudioSession::sharedInstance().routeName();
    if (route.isEmpty()) {
        qCInfo(lcImkit, "AudioRoute: SILENT, do nothing!");
        return false;
    }
    qCInfo(lcImkit, "AudioRoute: %s", qUtf8Printable(route));
    // A case-sensitive search for part of the name: a route called "Headphones" matches through
    // "Headphone".
    return route.contains(QLatin1String("Headphone")) || route.contains(QLatin1String("Headset"));
}

void SorelVoiceMsgEngine::setAutoBlackScreen(bool blackScreen, bool autoChangeSpeaker)
{
    autoBlackScreen_ = blackScreen;
    // Switching the output depends on proximity, so it is off whenever the black screen is. fire()
    // calls this at each start and end of playback and overwrites what a caller set before.
    autoChangeLoud_ = blackScreen && autoChangeSpeaker;
    plat::Proximity& proximity = plat::Proximity::current();
    if (proximity.isMonitoringEnabled() != blackScreen)
        proximity.setMonitoringEnabled(blackScreen);
}

void SorelVoiceMsgEngine::sensorStateChange(const plat::Notification&)
{
    plat::Proximity& proximity = plat::Proximity::current();
    const bool near = proximity.state();
    qCInfo(lcImkit, "sensorstate %d", near ? 1 : 0);
    // A notice can still arrive after playback has ended; monitoring is then switched off here.
    if (!autoBlackScreen_)
        proximity.setMonitoringEnabled(false);
    // At the ear the earpiece plays, away from it the loudspeaker.
    if (autoChangeLoud_ && autoLoudSpeakerMode_)
        rawSetLoudSpeaker(!near);
}

// --- what the session tells --------------------------------------------------

void SorelVoiceMsgEngine::handleAudioSessionInterruption(const plat::Notification& notification)
{
    // Without a finished set-up there is nothing to stop, and no notice is passed on.
    if (!ok_)
        return;
    const QVariant type = notification.userInfo.value(AudioSession::kInterruptionTypeKey);
    if (type.toUInt() == AudioSession::kInterruptionBegan) {
        qCInfo(lcImkit, "AVAudioSessionInterruptionTypeBegan");
        // Only the capture ends here. recordTmpFile_ keeps its name, so a later StopRecording()
        // can still return or delete the file.
        if (isRecording())
            rawStopRecord(nullptr);
        if (isPlaying())
            StopPlay();
    } else if (type.toUInt() == AudioSession::kInterruptionEnded) {
        qCInfo(lcImkit, "AVAudioSessionInterruptionTypeEnded");
    }
    // Sent for the beginning and the end alike, with the type as received. The engine resumes
    // nothing itself.
    postOnMain(SorelNotifyInterruption, QVariantMap{{QStringLiteral("InterruptionType"), type}});
}

void SorelVoiceMsgEngine::handleAudioSessionRouteChange(const plat::Notification& notification)
{
    if (!ok_)
        return;
    const unsigned reason = notification.userInfo.value(AudioSession::kRouteChangeReasonKey).toUInt();
    qCInfo(lcImkit, "%u", reason);
    // Applies the present output again, without looking at headset or wish.
    if (reason == AudioSession::kReasonRouteConfigurationChange) {
        rawSetLoudSpeaker(currLoud_);
        return;
    }
    // The wish in currWantedLoud_ is left untouched, so the branch below can restore the
    // loudspeaker after unplugging.
    if (hasHeadset())
        currLoud_ = false; // the headset takes the sound
    else if (currWantedLoud_ != currLoud_)
        rawSetLoudSpeaker(currWantedLoud_);
    const AudioSession::Route route = AudioSession::sharedInstance().currentRoute();
    if (!route.outputs.isEmpty() && route.outputs.first().type == AudioSession::kPortHeadphones)
        postOnMain(SorelNotifyRouteChange, QVariantMap{{QStringLiteral("portType"), AudioSession::kPortHeadphones}});
}

void SorelVoiceMsgEngine::handleMediaServicesReset()
{
    // A media services reset invalidates existing audio objects, so all are dropped. Nothing is
    // rebuilt here; that waits for the next prepare().
    rawUninit();
}

// --- recording ---------------------------------------------------------------

QString SorelVoiceMsgEngine::nextRecordName()
{
    // Counts from 0 in each home, as at a launch: it only keeps names made
    // in one millisecond apart within the home's folder.
    static std::atomic<qint8>* counter = [] {
        // Allocated and kept for the life of the process, because the callback below holds the
        // bare pointer.
        auto* made = new std::atomic<qint8>{0};
        plat::AppFolders::whenHomeMoves([made] { made->store(0); });
        return made;
    }();
    const qint8 number = counter->fetch_add(1); // wraps from 127 to -128
    // Example: 1.5 s past the 2001 start with counter 7 gives 1500 and "upload/15007.opus";
    // counter -128 gives "upload/1500-128.opus". The %.0f rounds away what the floating-point
    // subtraction leaves over.
    const double milliseconds = (plat::now().toMSecsSinceEpoch() / 1000.0 - kSecondsFrom1970To2001) * 1000.0;
    return QString::asprintf("upload/%.0f%d.opus", milliseconds, int(number));
}

bool SorelVoiceMsgEngine::StartRecording(std::function<void(qint32)> levelBlock)
{
    // False also when the engine is released: this does not set it up, Instance() does.
    if (!recorder_ || recorder_->isRunning())
        return false;
    StopPlay();
    recordTmpFile_ = nextRecordName();
    {
        // Kept before the capture starts, so its first level is not lost.
        std::lock_guard lock(levelMutex_);
        recordLevelBlock_ = std::move(levelBlock);
    }
    if (!rawStartRecord(documentPath() + QLatin1Char('/') + recordTmpFile_)) {
        // The name marks a recording to finish, so a failed start must clear it, or
        // StopRecording() would look for a file.
        recordTmpFile_.clear();
        std::lock_guard lock(levelMutex_);
        recordLevelBlock_ = nullptr;
        return false;
    }
    return true;
}

bool SorelVoiceMsgEngine::rawStartRecord(const QString& path)
{
    if (!recorder_ || recorder_->isRunning())
        return false;
    AudioSession& session = AudioSession::sharedInstance();
    // Puts back the gain read at set-up before each capture.
    if (inputGain_ != 0)
        session.setInputGain(inputGain_);
    session.setMode(AudioSession::kModeDefault);
    // The UTF-8 bytes are a temporary, so the pointer is good only for the length of this call.
    recorder_->start(path.toUtf8().constData());
    // start() returns nothing; a failed one has already cleared the recorder's running flag.
    return recorder_->isRunning();
}

void SorelVoiceMsgEngine::recordLevel(const plat::Notification& notification)
{
    std::function<void(qint32)> block;
    {
        // The block is copied under the lock and called outside it. std::mutex is not recursive,
        // so a block that ended up in StopRecording() with the lock held would deadlock.
        std::lock_guard lock(levelMutex_);
        block = recordLevelBlock_;
    }
    if (block)
        block(qint32(notification.object.toInt()));
}

std::optional<QString> SorelVoiceMsgEngine::StopRecording(bool cancel, qint32* duration)
{
    // Tests the name and not isRunning(), because an interruption may have ended the capture
    // already. On this early return `duration` is not written.
    if (!recorder_ || recordTmpFile_.isEmpty())
        return std::nullopt;
    if (duration)
        *duration = 0;
    rawStopRecord(duration);
    {
        std::lock_guard lock(levelMutex_);
        recordLevelBlock_ = nullptr;
    }
    const QString fullPath = documentPath() + QLatin1Char('/') + recordTmpFile_;
    const QString name = recordTmpFile_;
    recordTmpFile_.clear();
    // A cancelled recording is deleted. If the file is missing, the removal below simply fails and
    // the caller gets nothing.
    if (!cancel && QFile::exists(fullPath))
        return name;
    QFile::remove(fullPath);
    return std::nullopt;
}

void SorelVoiceMsgEngine::rawStopRecord(qint32* seconds)
{
    const int recorded = recorder_ ? recorder_->stop() : 0;
    if (seconds)
        *seconds = recorded;
}

// --- playback ----------------------------------------------------------------

bool SorelVoiceMsgEngine::StartPlay(const QString& fileName, quint64 tag, std::function<void(float)> progressBlock,
                                    std::function<void(bool)> statusBlock)
{
    if (!player_)
        return false;
    // Deletes a running recording, and also one that an interruption cut short and nobody has
    // collected yet.
    StopRecording(true, nullptr);
    if (player_->isRunning()) {
        // Compared before StopPlay(), which resets tag_ to 0. With tag 7 playing, a call for 7
        // stops it and returns false; a call for 8 stops 7 and goes on to play 8.
        const bool another = tag != tag_;
        StopPlay();
        if (!another)
            return false; // the message that plays is stopped instead
    }
    // Stored only after StopPlay(), which clears both blocks; the old message's status block has
    // heard its end by now.
    progressBlock_ = std::move(progressBlock);
    statusBlock_ = std::move(statusBlock);
    tag_ = tag;
    playingFile_ = fileName;
    const QString path = documentPath() + QLatin1Char('/') + fileName;
    // Any failed start leads to the retry, an unreadable file included. The player is not running
    // then, so rawUninit() skips StopPlay() and the blocks, tag and file name survive for the
    // second try.
    if (rawStartPlay(path))
        return true;
    // The audio may have gone bad under the engine: set it up anew once.
    rawUninit();
    rawInit();
    // If this fails too, or the new set-up left no player, the status block hears nothing; the
    // false result is the only sign.
    return rawStartPlay(path);
}

bool SorelVoiceMsgEngine::rawStartPlay(const QString& path)
{
    if (!player_)
        return false;
    player_->start(path.toUtf8().constData());
    if (!player_->isRunning())
        return false;
    fire(true, playingFile_, tag_);
    return true;
}

void SorelVoiceMsgEngine::backProgress(const plat::Notification& notification)
{
    // The block is gone once playback has stopped, so late progress notices are dropped.
    if (progressBlock_)
        progressBlock_(notification.object.toFloat());
}

void SorelVoiceMsgEngine::StopPlay()
{
    // Stopping when nothing plays reports no end.
    if (player_ && player_->isRunning())
        rawStopPlay();
}

void SorelVoiceMsgEngine::playbackQueueStopped(const plat::Notification&)
{
    VYKitLog(QStringLiteral("playbackQueueStopped"));
    // At a natural end the player still counts as running until this calls its stop().
    rawStopPlay();
}

void SorelVoiceMsgEngine::rawStopPlay()
{
    playingFile_.clear();
    if (player_)
        player_->stop();
    // The player is stopped first, so the status block finds isPlaying() false. fire() needs the
    // tag and the block, so both are cleared after it.
    fire(false, std::nullopt, tag_);
    tag_ = 0;
    progressBlock_ = nullptr;
    statusBlock_ = nullptr;
}

void SorelVoiceMsgEngine::fire(bool start, const std::optional<QString>& file, quint64 tag)
{
    // Proximity watches the ear exactly while something plays.
    setAutoBlackScreen(start, start);
    QVariantMap status{{QStringLiteral("start"), start}, {QStringLiteral("tag"), QVariant::fromValue(tag)}};
    // Only the start carries a file; rawStopPlay() passes none.
    if (file)
        status.insert(QStringLiteral("file"), *file);
    if (statusBlock_) {
        // The copy keeps the block alive while it runs, even if it calls StopPlay(), which clears
        // statusBlock_.
        const std::function<void(bool)> block = statusBlock_;
        block(start);
    }
    postOnMain(SorelNotifyVoiceStatus, status);
}

void SorelVoiceMsgEngine::StopAll()
{
    SorelVoiceMsgEngine* engine = createdEngine;
    if (!engine)
        return;
    // Sent whenever an engine exists, even if it is idle or released; the two stops then do
    // nothing.
    postOnMain(SorelNotifyStopAllPlay);
    engine->StopRecording(true, nullptr);
    engine->StopPlay();
}
