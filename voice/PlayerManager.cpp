/*
 * Plays one voice clip at a time and switches the audio session category as the proximity sensor
 * changes. Starting a clip stops the one before it, installs the new delegate and decoder, then
 * turns the sensor on; a stop or the clip's own end turns it off and tells the delegate. Calls can
 * come from the main, decoding and output threads, so the delegate and the playing flag are atomic
 * and the decoder pointer is held under mutex_.
 */
#include "voice/PlayerManager.h"

#include "platform/audio/AudioSession.h"
#include "platform/audio/Proximity.h"
#include "platform/foundation/NotificationCenter.h"
#include "voice/VoiceLog.h"

using plat::AudioSession;

PlayerManager* PlayerManager::sharedManager()
{
    // Created on the first call and never deleted, so the observer registered in the constructor
    // stays valid until the process ends.
    static PlayerManager* manager = new PlayerManager;
    return manager;
}

PlayerManager::PlayerManager()
{
    plat::NotificationCenter::defaultCenter().addObserver(&observer_, plat::Proximity::kStateDidChangeNotification,
                                                          [this](const plat::Notification&) { sensorStateChange(); });
    AudioSession& session = AudioSession::sharedInstance();
    QString error;
    session.setCategory(AudioSession::Category::Playback);
    if (!session.overrideOutputAudioPort(AudioSession::PortOverride::Speaker, &error))
        qCInfo(lcVoice, "speex player: no loudspeaker override: %s", qUtf8Printable(error));
    session.setCategory(AudioSession::Category::Playback);
    // A failure is logged and construction goes on; playAudioWithFileName activates the session
    // again for each clip.
    if (!session.setActive(true, &error))
        qCWarning(lcVoice, "speex player: the audio session is not active: %s", qUtf8Printable(error));
}

void PlayerManager::playAudioWithFileName(const QString& path, PlayingDelegate* delegate)
{
    if (path.isNull())
        return;
    if (path.isEmpty()) {
        if (PlayingDelegate* current = delegate_.load())
            current->playingStoped();
        return;
    }
    AudioSession::sharedInstance().setActive(true);
    // Must come before the new delegate is set: stopPlaying takes and clears the stored delegate,
    // so in the other order the new one would hear the old clip's stop and then be gone.
    stopPlaying();
    setPlayingDelegate(delegate);
    auto decapsulator = std::make_shared<Decapsulator>(path);
    decapsulator->setDelegate(this);
    {
        std::lock_guard lock(mutex_);
        decapsulator_ = decapsulator;
    }
    // stopPlaying has just left the category at PlayAndRecord, so Playback is set again before the
    // sound starts.
    AudioSession::sharedInstance().setCategory(AudioSession::Category::Playback);
    // Set before play(), so that an end reported while play() is still running is not overwritten
    // with true.
    playing_ = true;
    decapsulator->play();
    startProximityMonitering();
}

void PlayerManager::stopPlaying()
{
    stopProximityMonitering();
    std::shared_ptr<Decapsulator> decapsulator;
    {
        std::lock_guard lock(mutex_);
        // Moved out under the lock and stopped after it, so mutex_ is not held while the decoder
        // shuts down.
        decapsulator = std::move(decapsulator_);
    }
    playing_ = false;
    if (decapsulator) {
        // Detached before the stop, so the decoder has no delegate left to report to; the stop is
        // told below instead.
        decapsulator->setDelegate(nullptr);
        decapsulator->stopPlaying();
    }
    // The exchange gives the delegate to one caller, so two stops at the same time tell it once.
    if (PlayingDelegate* current = delegate_.exchange(nullptr))
        current->playingStoped();
}

bool PlayerManager::isPlaying() const
{
    return playing_;
}

void PlayerManager::decapsulatingAndPlayingOver()
{
    playing_ = false;
    if (PlayingDelegate* current = delegate_.load())
        current->playingStoped();
    stopProximityMonitering();
}

void PlayerManager::sensorStateChange()
{
    if (plat::Proximity::current().state()) {
        qCInfo(lcVoice, "Device is close to user");
        // PlayAndRecord moves the sound to the earpiece; Playback below brings it back to the
        // loudspeaker.
        AudioSession::sharedInstance().setCategory(AudioSession::Category::PlayAndRecord);
    } else {
        qCInfo(lcVoice, "Device is not close to user");
        AudioSession::sharedInstance().setCategory(AudioSession::Category::Playback);
    }
}

void PlayerManager::startProximityMonitering()
{
    plat::Proximity::current().setMonitoringEnabled(true);
    qCInfo(lcVoice, "开启距离监听");
}

void PlayerManager::stopProximityMonitering()
{
    // Leaves the session ready for recording: RecorderManager sets this category in its
    // constructor and does not repeat it in startRecording.
    AudioSession::sharedInstance().setCategory(AudioSession::Category::PlayAndRecord);
    plat::Proximity::current().setMonitoringEnabled(false);
    qCInfo(lcVoice, "关闭距离监听");
}
