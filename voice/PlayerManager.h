#pragma once

#include "voice/Decapsulator.h"

#include <QObject>
#include <QString>

#include <atomic>
#include <memory>
#include <mutex>

// Hears when its clip stops, by itself or by a stop.
class PlayingDelegate {
public:
    virtual ~PlayingDelegate() = default;
    virtual void playingStoped() = 0;
    // Never sent: a new clip first stops the old one, whose delegate hears playingStoped.
    virtual void forcePriviousPlayerStop() {}
};

// The app's one player of feed voice clips (Speex files). While a clip plays
// the proximity sensor moves the sound between earpiece and loudspeaker.
// One delegate at a time hears its clip stop: on the main thread after a
// stop, on the decoding or output thread when the clip ends by itself.
class PlayerManager : public DecapsulatingDelegate {
public:
    static PlayerManager* sharedManager();

    // A null path does nothing; an empty one plays nothing and tells the
    // current delegate playingStoped.
    void playAudioWithFileName(const QString& path, PlayingDelegate* delegate);
    void stopPlaying();
    // Whether a clip is playing (started and neither stopped nor ended).
    bool isPlaying() const;
    void setPlayingDelegate(PlayingDelegate* delegate) { delegate_.store(delegate); }
    PlayingDelegate* delegate() const { return delegate_.load(); }
    void setDelegate(PlayingDelegate* delegate) { delegate_.store(delegate); }

    void decapsulatingAndPlayingOver() override;
    void sensorStateChange();
    void startProximityMonitering();
    void stopProximityMonitering();

private:
    PlayerManager();

    QObject observer_;
    mutable std::mutex mutex_; // decapsulator_
    std::shared_ptr<Decapsulator> decapsulator_;
    std::atomic<bool> playing_{false};
    std::atomic<PlayingDelegate*> delegate_{nullptr};
};
