#pragma once

#include <QtGlobal>

namespace plat {

// Describes one audio stream the way audio queues are set up: linear PCM is
// the only format the queues carry (16-bit signed integer samples, packed,
// interleaved, one frame per packet).
struct AudioStreamDescription {
    static constexpr quint32 kFormatLinearPCM = 0x6c70636d; // "lpcm"
    static constexpr quint32 kFlagIsSignedInteger = 1u << 2;
    static constexpr quint32 kFlagIsPacked = 1u << 3;

    double sampleRate = 0;
    quint32 formatID = 0;
    quint32 formatFlags = 0;
    quint32 bytesPerPacket = 0;
    quint32 framesPerPacket = 0;
    quint32 bytesPerFrame = 0;
    quint32 channelsPerFrame = 0;
    quint32 bitsPerChannel = 0;
    quint32 reserved = 0;

    // 16-bit signed packed PCM at `rate` with `channels` channels.
    static AudioStreamDescription linearPcm16(double rate, quint32 channels = 1);
    // Whether the queues can carry this stream.
    bool isSupported() const;
    // Bytes of one second of this stream.
    qint64 bytesPerSecond() const { return qint64(sampleRate * bytesPerFrame); }

    friend bool operator==(const AudioStreamDescription&, const AudioStreamDescription&) = default;
};

} // namespace plat
