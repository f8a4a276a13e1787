#pragma once

#include <QByteArray>

#include <speex/speex_bits.h>

#include <cstdint>

// One Speex narrowband encoder and one decoder (8 kHz, 160-sample frames).
// Opens are counted: only the first open and the last close do work.
class SpeexCodec {
public:
    // The largest packet `decode` accepts; files of this format never hold one
    // anywhere near it.
    static constexpr int kMaxPacketBytes = 200;

    SpeexCodec() = default;
    ~SpeexCodec();
    SpeexCodec(const SpeexCodec&) = delete;
    SpeexCodec& operator=(const SpeexCodec&) = delete;

    // quality from 1 to 10; other values are ignored and leave the codec as it was.
    void open(int quality);
    // The Speex bytes of one frame; empty when the codec is not open. Fewer
    // samples than a frame are padded with silence; more are refused (empty).
    QByteArray encode(const int16_t* pcm, int sampleCount);
    // Decodes one packet into `output` (room for one frame) and answers the
    // frame size; 0 when the codec is not open or the packet is refused.
    // A packet the decoder finds corrupt gives a frame of silence.
    int decode(const char* packet, int byteCount, int16_t* output);
    void close();

    int codecOpenedTimes() const { return codecOpenedTimes_; }
    int encodeFrameSize() const { return encodeFrameSize_; }
    int decodeFrameSize() const { return decodeFrameSize_; }

private:
    void release();

    int codecOpenedTimes_ = 0;
    int encodeFrameSize_ = 0;
    int decodeFrameSize_ = 0;
    SpeexBits encodeSpeexBits_{};
    SpeexBits decodeSpeexBits_{};
    void* encodeState_ = nullptr;
    void* decodeState_ = nullptr;
};
