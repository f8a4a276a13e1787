#include "imkit/voice/OpusWriter.h"

#include <QRandomGenerator>

#include <ogg/ogg.h>
#include <opus/opus.h>

#include <array>
#include <cstdio>
#include <cstring>
#include <vector>

namespace {

constexpr int kInputRate = 16000;
constexpr int kDecoderRate = 48000;
constexpr int kFrameSamples = 960;
constexpr int kFrameBytes = kFrameSamples * 2;
constexpr int64_t kGranulePerFrame = kFrameSamples * kDecoderRate / kInputRate; // 2880
constexpr int kBitrate = 16000;
constexpr int kLsbDepth = 16;
// Room for three maximal Opus frames of one stream; a packet may use a tenth.
constexpr int kPacketBufferBytes = 1275 * 3 + 7;
constexpr int kMaxPacketBytes = kPacketBufferBytes / 10;
constexpr long kPageFillLimit = 255 * 255;
constexpr int kMaxSegmentsPerPage = 255;

struct WriterState {
    FILE* file = nullptr;
    OpusEncoder* encoder = nullptr;
    std::vector<unsigned char> packetBuffer;
    ogg_stream_state stream{};
    bool streamReady = false;
    int preSkip = 0;
    int64_t frameCounter = -1;
    int64_t realSamples = 0;
    int64_t encoderGranule = 0;
    int64_t lastPageGranule = 0;
    int lastSegments = 0;
    bool ended = false;
};

WriterState& writer()
{
    static WriterState state;
    return state;
}

void putLe16(unsigned char* at, uint16_t value)
{
    at[0] = value & 0xff;
    at[1] = value >> 8;
}

void putLe32(unsigned char* at, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        at[i] = (value >> (8 * i)) & 0xff;
}

// Pages go to disk as soon as they exist, so a file is complete up to its
// last frame at any moment.
bool writePage(const ogg_page& page)
{
    WriterState& w = writer();
    if (std::fwrite(page.header, 1, page.header_len, w.file) != size_t(page.header_len))
        return false;
    if (std::fwrite(page.body, 1, page.body_len, w.file) != size_t(page.body_len))
        return false;
    return std::fflush(w.file) == 0;
}

// Submits one header packet and forces every pending packet onto pages.
bool writeHeaderPacket(unsigned char* bytes, long size, int64_t packetNumber, bool beginning)
{
    WriterState& w = writer();
    ogg_packet packet{};
    packet.packet = bytes;
    packet.bytes = size;
    packet.b_o_s = beginning ? 1 : 0;
    packet.e_o_s = 0;
    packet.granulepos = 0;
    packet.packetno = packetNumber;
    if (ogg_stream_packetin(&w.stream, &packet) != 0)
        return false;
    ogg_page page;
    while (ogg_stream_flush(&w.stream, &page) != 0) {
        if (!writePage(page))
            return false;
    }
    return true;
}

// Keeps the page bookkeeping of audio pages, then writes the page.
bool emitAudioPage(const ogg_page& page)
{
    WriterState& w = writer();
    if (ogg_page_packets(&page) > 0)
        w.lastPageGranule = ogg_page_granulepos(&page);
    w.lastSegments -= page.header[26];
    return writePage(page);
}

std::vector<unsigned char> paddedCommentPacket()
{
    const char* vendor = opus_get_version_string();
    const uint32_t vendorLength = uint32_t(std::strlen(vendor));
    const size_t natural = 16 + vendorLength;
    // At least 512 spare bytes, filling whole lacing segments less one byte.
    const size_t padded = ((natural + 512 + 255) / 255) * 255 - 1;
    std::vector<unsigned char> packet(padded, 0);
    std::memcpy(packet.data(), "OpusTags", 8);
    putLe32(packet.data() + 8, vendorLength);
    std::memcpy(packet.data() + 12, vendor, vendorLength);
    putLe32(packet.data() + 12 + vendorLength, 0);
    return packet;
}

int64_t endOfStreamGranule()
{
    const WriterState& w = writer();
    return (w.realSamples * kDecoderRate + kInputRate - 1) / kInputRate + w.preSkip;
}

} // namespace

int opus_writer_start(const char* path)
{
    opus_writer_stop();
    if (!path || !*path)
        return 0;
    WriterState& w = writer();
    w.file = std::fopen(path, "wb");
    if (!w.file)
        return 0;

    int error = OPUS_OK;
    w.encoder = opus_encoder_create(kInputRate, 1, OPUS_APPLICATION_AUDIO, &error);
    int lookAhead = 0;
    bool ready = w.encoder && error == OPUS_OK && opus_encoder_ctl(w.encoder, OPUS_SET_BITRATE(kBitrate)) == OPUS_OK
                 && opus_encoder_ctl(w.encoder, OPUS_SET_LSB_DEPTH(kLsbDepth)) == OPUS_OK
                 && opus_encoder_ctl(w.encoder, OPUS_GET_LOOKAHEAD(&lookAhead)) == OPUS_OK;
    if (ready) {
        w.packetBuffer.assign(kPacketBufferBytes, 0);
        w.preSkip = lookAhead * (kDecoderRate / kInputRate);
        const int serial = int(QRandomGenerator::global()->generate() & 0x7fffffff);
        ready = ogg_stream_init(&w.stream, serial) == 0;
        w.streamReady = ready;
    }
    if (ready) {
        unsigned char head[19] = {};
        std::memcpy(head, "OpusHead", 8);
        head[8] = 1; // version
        head[9] = 1; // channels
        putLe16(head + 10, uint16_t(w.preSkip));
        putLe32(head + 12, kInputRate);
        putLe16(head + 16, 0); // output gain
        head[18] = 0;          // mapping family
        std::vector<unsigned char> tags = paddedCommentPacket();
        ready = writeHeaderPacket(head, sizeof head, 0, true)
                && writeHeaderPacket(tags.data(), long(tags.size()), 1, false);
    }
    if (!ready) {
        opus_writer_stop();
        return 0;
    }
    return 1;
}

namespace {

// Encodes one whole frame (960 samples) and writes its packet on a page of
// its own. The end-of-stream packet carries the end granule instead of the
// running count.
bool writePacket(const int16_t* frame, bool endOfStream)
{
    WriterState& w = writer();
    const int packetBytes = opus_encode(w.encoder, frame, kFrameSamples, w.packetBuffer.data(), kMaxPacketBytes);
    if (packetBytes <= 0)
        return false;
    w.frameCounter += 1;
    w.encoderGranule += kGranulePerFrame;
    const int segments = (packetBytes + 255) / 255;

    // Anything still pending goes out before this packet joins the stream.
    ogg_page page;
    while ((segments <= kMaxSegmentsPerPage && w.lastSegments + segments > kMaxSegmentsPerPage)
           || w.encoderGranule - w.lastPageGranule > 0) {
        if (ogg_stream_flush_fill(&w.stream, &page, kPageFillLimit) == 0)
            break;
        if (!emitAudioPage(page))
            return false;
    }

    ogg_packet packet{};
    packet.packet = w.packetBuffer.data();
    packet.bytes = packetBytes;
    packet.b_o_s = 0;
    packet.e_o_s = endOfStream ? 1 : 0;
    packet.granulepos = endOfStream ? endOfStreamGranule() : w.encoderGranule;
    packet.packetno = w.frameCounter + 2;
    if (ogg_stream_packetin(&w.stream, &packet) != 0)
        return false;
    w.lastSegments += segments;
    w.ended = endOfStream;

    // No delay is allowed before a flush, so the packet gets a page of its own now.
    for (;;) {
        const bool force = endOfStream || w.encoderGranule + kGranulePerFrame - w.lastPageGranule > 0
                           || w.lastSegments >= kMaxSegmentsPerPage;
        const int got = force ? ogg_stream_flush_fill(&w.stream, &page, kPageFillLimit)
                              : ogg_stream_pageout_fill(&w.stream, &page, kPageFillLimit);
        if (got == 0)
            break;
        if (!emitAudioPage(page))
            return false;
    }
    return true;
}

// Ends the stream after the last real samples. The decoder gives out each
// sample a look-ahead later than it went in, so silent frames follow until
// everything recorded has been encoded, as a standard encoder does; the last
// packet, never an empty one, carries the end-of-stream mark and the granule
// that makes decoders stop at exactly the recorded length.
bool finishStream()
{
    WriterState& w = writer();
    const std::array<int16_t, kFrameSamples> silence{};
    do {
        const bool last = w.encoderGranule + kGranulePerFrame >= endOfStreamGranule();
        if (!writePacket(silence.data(), last))
            return false;
    } while (!w.ended);
    return true;
}

} // namespace

int opus_writer_write_frame(const int16_t* pcm, int byteCount)
{
    WriterState& w = writer();
    // Nothing may follow the end-of-stream packet: readers stop there.
    if (!w.file || !w.encoder || !w.streamReady || w.ended)
        return 0;
    if (byteCount < 0 || byteCount > kFrameBytes || (byteCount > 1 && !pcm))
        return 0;

    const int samples = byteCount / 2;
    if (samples == 0)
        return finishStream() ? 1 : 0;
    w.realSamples += samples;
    if (samples == kFrameSamples)
        return writePacket(pcm, false) ? 1 : 0;

    // A short frame ends the stream: padded with silence, and it carries the
    // end mark itself when it already covers the look-ahead.
    std::array<int16_t, kFrameSamples> padded{};
    std::memcpy(padded.data(), pcm, size_t(samples) * 2);
    const bool last = w.encoderGranule + kGranulePerFrame >= endOfStreamGranule();
    if (!writePacket(padded.data(), last))
        return 0;
    return w.ended || finishStream() ? 1 : 0;
}

void opus_writer_stop()
{
    WriterState& w = writer();
    // A stream that ended on a frame boundary still gets its end.
    if (w.file && w.encoder && w.streamReady && !w.ended)
        finishStream();
    if (w.encoder)
        opus_encoder_destroy(w.encoder);
    if (w.streamReady)
        ogg_stream_clear(&w.stream);
    if (w.file)
        std::fclose(w.file);
    w = WriterState{};
}
