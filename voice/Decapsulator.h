#pragma once

#include <QByteArray>
#include <QMutex>
#include <QString>

#include <ogg/ogg.h>

#include <atomic>
#include <memory>

class RawAudioDataPlayer;

// The reader of one feed voice clip: decodes a Speex-in-Ogg file into
// 8 kHz 16-bit PCM for its player.
class Decapsulator {
public:
    static constexpr int kChunkBytes = 4096;

    explicit Decapsulator(const QString& fileName);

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
    int packetNo_ = 0;
};
