#include "voice/Decapsulator.h"

#include "platform/dispatch/Dispatch.h"
#include "platform/foundation/NotificationCenter.h"
#include "voice/RawAudioDataPlayer.h"
#include "voice/SpeexCodec.h"
#include "voice/VoiceLog.h"

#include <QFile>

#include <algorithm>
#include <cstring>
#include <utility>
#include <vector>

namespace {
constexpr int kQuality = 4;
constexpr int kHeaderBytes = 80;
constexpr int kMaxFrameSamples = 160;
// Which of a page's decoded samples are real, by its granule position (the
// count of real samples up to the end of the page). An encoder that pads
// says so there: a first page holding more than it declares starts with the
// encoder's look-ahead, and the last page ends with padding. Our own files
// declare exactly what they hold.
std::pair<qint64, qint64> declaredPart(ogg_page& page, bool firstAudioPage, qint64 samplesBefore, qint64 samples)
{
    const int64_t granule = ogg_page_granulepos(&page);
    if (granule < 0)
        return {0, samples};
    const qint64 declared = std::max<int64_t>(0, granule - samplesBefore);
    if (samples <= declared)
        return {0, samples};
    if (ogg_page_eos(&page))
        return {0, declared};
    if (firstAudioPage)
        return {samples - declared, declared};
    return {0, samples};
}

} // namespace

Decapsulator::Decapsulator(const QString& fileName) : mFileName_(fileName)
{
    if (!QFile::exists(fileName))
        qCWarning(lcVoice, "要播放的文件不存在:%s", qUtf8Printable(fileName));
}

Decapsulator::~Decapsulator()
{
    plat::NotificationCenter::defaultCenter().removeObserver(&observer_);
    if (const std::shared_ptr<RawAudioDataPlayer> current = player())
        current->stopPlay();
}

void Decapsulator::play()
{
    isPlaying_ = true;
    std::shared_ptr<RawAudioDataPlayer> current = player();
    if (!current) {
        current = std::make_shared<RawAudioDataPlayer>();
        setPlayer(current);
        plat::NotificationCenter::defaultCenter().addObserver(
            &observer_, RawAudioDataPlayer::kPlayingOverNotification,
            [this](const plat::Notification& notification) { playingingOver(notification); });
    }
    current->startPlay();
    QFile file(mFileName_);
    const QByteArray data = file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    // The decoding run keeps this reader alive until it is over.
    std::weak_ptr<Decapsulator> weak = weak_from_this();
    std::shared_ptr<Decapsulator> self = weak.lock();
    plat::globalQueue().async([self, data] {
        if (self)
            self->convertOggToPCMWithData(data);
    });
}

void Decapsulator::stopPlaying()
{
    isPlaying_ = false;
    if (const std::shared_ptr<RawAudioDataPlayer> current = player())
        current->stopPlay();
}

void Decapsulator::playingingOver(const plat::Notification& notification)
{
    const std::shared_ptr<RawAudioDataPlayer> current = player();
    if (!current || notification.object.value<void*>() != static_cast<void*>(current.get()))
        return;
    if (DecapsulatingDelegate* target = delegate_.load())
        target->decapsulatingAndPlayingOver();
}

std::shared_ptr<RawAudioDataPlayer> Decapsulator::player() const
{
    QMutexLocker lock(&playerLock_);
    return player_;
}

void Decapsulator::setPlayer(std::shared_ptr<RawAudioDataPlayer> player)
{
    QMutexLocker lock(&playerLock_);
    player_ = std::move(player);
}

bool Decapsulator::readOggHeaderToStreamState(ogg_stream_state* stream, ogg_page* page)
{
    if (page->body_len != kHeaderBytes || std::memcmp(page->body, "Speex   ", 8) != 0)
        return false;
    ogg_stream_reset_serialno(stream, ogg_page_serialno(page));
    return true;
}

void Decapsulator::packetDecoded(const void* pcm, int size)
{
    if (const std::shared_ptr<RawAudioDataPlayer> target = player())
        target->inputNewDataFromBuffer(pcm, size);
}

void Decapsulator::error(const QString& text)
{
    qCWarning(lcVoice, "error:%s", qUtf8Printable(text));
}

void Decapsulator::convertOggToPCMWithData(const QByteArray& data)
{
    packetNo_ = 0;
    ogg_sync_state sync;
    ogg_sync_init(&sync);
    ogg_stream_state stream;
    ogg_stream_init(&stream, 0);
    // One decoder for the whole run: its state carries across pages.
    SpeexCodec codec;
    codec.open(kQuality);

    qsizetype offset = 0;
    qint64 produced = 0;
    qint64 samplesOut = 0;
    bool firstAudioPage = true;
    std::vector<int16_t> pagePcm;
    int pagesTaken = 0;
    int syncLosses = 0;
    bool failed = false;
    while (isPlaying() && !failed) {
        const int chunk = int(std::min<qsizetype>(kChunkBytes, data.size() - offset));
        char* buffer = ogg_sync_buffer(&sync, chunk);
        if (chunk > 0)
            std::memcpy(buffer, data.constData() + offset, size_t(chunk));
        offset += chunk;
        qCDebug(lcVoice, "speex reader: %d bytes in, %lld of %lld", chunk, qint64(offset), qint64(data.size()));
        if (!buffer || ogg_sync_wrote(&sync, chunk) != 0) {
            error("the number of bytes written overflows the internal storage of the ogg_sync_state struct or an "
                  "internal error occurred.");
            failed = true;
            break;
        }

        ogg_page page;
        int result;
        while (!failed && (result = ogg_sync_pageout(&sync, &page)) != 0) {
            if (result < 0) {
                // Garbage can lose the sync at every byte: say it once.
                if (syncLosses++ == 0)
                    error("stream has not yet captured sync");
                continue;
            }
            const int pageIndex = pagesTaken++;
            if (packetNo_ == 0) {
                if (readOggHeaderToStreamState(&stream, &page))
                    packetNo_ = 1;
                continue;
            }
            if (packetNo_ == 1) {
                packetNo_ = 2; // the comment page
                continue;
            }
            // Header and comment pages never enter the stream; counting them
            // keeps the sequence check for the audio pages.
            stream.pageno = pageIndex;
            if (ogg_stream_pagein(&stream, &page) != 0) {
                error("ogg_stream_pagein failure");
                failed = true;
                break;
            }
            ogg_packet packet;
            int got;
            pagePcm.clear();
            while ((got = ogg_stream_packetout(&stream, &packet)) != 0) {
                if (got < 0)
                    continue; // a gap: the broken packet is dropped
                int16_t pcm[kMaxFrameSamples];
                const int samples = codec.decode(reinterpret_cast<const char*>(packet.packet), int(packet.bytes), pcm);
                if (samples > 0)
                    pagePcm.insert(pagePcm.end(), pcm, pcm + samples);
                packetNo_ += 1;
            }
            const auto [skip, keep] = declaredPart(page, firstAudioPage, samplesOut, qint64(pagePcm.size()));
            firstAudioPage = false;
            if (keep > 0) {
                packetDecoded(pagePcm.data() + skip, int(keep * 2));
                produced += keep * 2;
                samplesOut += keep;
            }
        }
        qCDebug(lcVoice, "speex reader: not enough to decode a page or error");
        if (chunk < kChunkBytes)
            break;
    }
    codec.close();
    ogg_stream_clear(&stream);
    ogg_sync_clear(&sync);

    if (packetNo_ == 0 && !data.isEmpty())
        error("no Speex header in " + mFileName_);
    // The player always learns that input is over, so a broken clip ends
    // with what was decoded instead of waiting for ever.
    if (const std::shared_ptr<RawAudioDataPlayer> target = player())
        target->setIsDataInputOver(true);
    qCInfo(lcVoice, "decode ogg to pcm: %lld -> %lld%s", qint64(data.size()), produced,
           failed ? " (stopped by an error)" : "");
}
