#pragma once

#include <QByteArray>
#include <QMutex>
#include <QObject>
#include <QString>

#include <ogg/ogg.h>

#include <atomic>
#include <memory>

class RawAudioDataPlayer;
namespace plat {
struct Notification;
}

// Told when a clip has played to its end.
class DecapsulatingDelegate {
public:
    virtual ~DecapsulatingDelegate() = default;
    virtual void decapsulatingAndPlayingOver() = 0;
};

// The reader of one feed voice clip: decodes a Speex-in-Ogg file into
// 8 kHz 16-bit PCM for its player.
class Decapsulator : public std::enable_shared_from_this<Decapsulator> {
public:
    static constexpr int kChunkBytes = 4096;

    explicit Decapsulator(const QString& fileName);
    ~Decapsulator();

    // Starts the player and decodes the whole file on a background thread.
    void play();
    // Decoding stops at its next chunk and the player stops at once.
    void stopPlaying();
    // Observer of "playingOver": only this clip's own player's end counts.
    void playingingOver(const plat::Notification& notification);
    // Not owned; cleared by its owner before it goes.
    DecapsulatingDelegate* delegate() const { return delegate_.load(); }
    void setDelegate(DecapsulatingDelegate* delegate) { delegate_.store(delegate); }

    QString mFileName() const { return mFileName_; }
    bool isPlaying() const { return isPlaying_; }
    // Clearing it stops a decoding run at its next chunk.
    void setIsPlaying(bool playing) { isPlaying_ = playing; }
    std::shared_ptr<RawAudioDataPlayer> player() const;
    void setPlayer(std::shared_ptr<RawAudioDataPlayer> player);

    // The decoding run over the whole file's bytes; runs on a background
    // thread. Every decoded frame goes to the player, and the player always
    // learns when the run is over, even when the file is broken.
    void convertOggToPCMWithData(const QByteArray& data);
    // Accepts a page whose body is a Speex stream header; the stream then
    // takes the page's serial number.
    bool readOggHeaderToStreamState(ogg_stream_state* stream, ogg_page* page);
    void packetDecoded(const void* pcm, int size);
    void error(const QString& text);

private:
    const QString mFileName_;
    std::atomic<bool> isPlaying_{false};
    mutable QMutex playerLock_;
    std::shared_ptr<RawAudioDataPlayer> player_;
    std::atomic<DecapsulatingDelegate*> delegate_{nullptr};
    QObject observer_; // owns the "playingOver" observer
    int packetNo_ = 0;
};
