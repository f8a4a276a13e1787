#include "voice/SpeexCodec.h"

#include "voice/VoiceLog.h"

#include <speex/speex.h>

#include <algorithm>
#include <cstring>
#include <vector>

namespace {
// A narrowband frame of the lowest modes needs far less; this is the bit
// writer's room for one frame at any quality.
constexpr int kEncodeBufferBytes = 200;
} // namespace

SpeexCodec::~SpeexCodec()
{
    close();
    // A codec opened more often than closed must not leak its library state.
    release();
}

void SpeexCodec::open(int quality)
{
    if (quality < 1 || quality > 10)
        return;
    if (codecOpenedTimes_++ != 0)
        return;
    speex_bits_init(&encodeSpeexBits_);
    speex_bits_init(&decodeSpeexBits_);
    encodeState_ = speex_encoder_init(&speex_nb_mode);
    decodeState_ = speex_decoder_init(&speex_nb_mode);
    speex_encoder_ctl(encodeState_, SPEEX_SET_QUALITY, &quality);
    speex_encoder_ctl(encodeState_, SPEEX_GET_FRAME_SIZE, &encodeFrameSize_);
    speex_decoder_ctl(decodeState_, SPEEX_GET_FRAME_SIZE, &decodeFrameSize_);
}

QByteArray SpeexCodec::encode(const int16_t* pcm, int sampleCount)
{
    if (!encodeState_ || !pcm || sampleCount < 0 || sampleCount > encodeFrameSize_)
        return {};
    std::vector<spx_int16_t> frame(size_t(encodeFrameSize_), 0);
    std::copy(pcm, pcm + sampleCount, frame.begin());
    speex_bits_reset(&encodeSpeexBits_);
    speex_encode_int(encodeState_, frame.data(), &encodeSpeexBits_);
    char bytes[kEncodeBufferBytes];
    const int written = speex_bits_write(&encodeSpeexBits_, bytes, kEncodeBufferBytes);
    return QByteArray(bytes, std::max(written, 0));
}

int SpeexCodec::decode(const char* packet, int byteCount, int16_t* output)
{
    if (!decodeState_ || !output)
        return 0;
    if (!packet || byteCount <= 0 || byteCount > kMaxPacketBytes) {
        qCWarning(lcVoice, "speex: packet of %d bytes refused", byteCount);
        return 0;
    }
    speex_bits_read_from(&decodeSpeexBits_, packet, byteCount);
    if (speex_decode_int(decodeState_, &decodeSpeexBits_, output) != 0) {
        // The library leaves the output as it was; play silence, not stale samples.
        std::memset(output, 0, size_t(decodeFrameSize_) * sizeof(int16_t));
    }
    return decodeFrameSize_;
}

void SpeexCodec::close()
{
    if (codecOpenedTimes_ <= 0)
        return;
    if (--codecOpenedTimes_ == 0)
        release();
}

void SpeexCodec::release()
{
    if (encodeState_) {
        speex_encoder_destroy(encodeState_);
        speex_bits_destroy(&encodeSpeexBits_);
        encodeState_ = nullptr;
    }
    if (decodeState_) {
        speex_decoder_destroy(decodeState_);
        speex_bits_destroy(&decodeSpeexBits_);
        decodeState_ = nullptr;
    }
    codecOpenedTimes_ = 0;
}
