/*
 * Decodes one Ogg Opus file at a time through a single static state that all the functions share.
 * Opening records whether the file is seekable and how long it is; reads then advance opusfile's
 * own position, which a seek shifts. Once the end flag is set, reads skip the decoder and give
 * silence until a seek or a new open clears it.
 */
#include "imkit/voice/OpusReader.h"

#include "imkit/ImkitLog.h"

#include <opus/opusfile.h>

#include <cstring>

namespace {

struct ReaderState {
    OggOpusFile* file = nullptr;
    bool seekable = false;
    int64_t total = -1;
    bool endOfStream = false;
};

ReaderState& reader()
{
    static ReaderState state;
    return state;
}

} // namespace

int opus_reader_open(const char* path)
{
    opus_reader_close();
    if (!path || !*path)
        return 0;
    int error = 0;
    OggOpusFile* file = op_open_file(path, &error);
    if (!file || error != 0) {
        qCWarning(lcImkit, "opus reader: cannot open %s as Ogg Opus (error %d)", path, error);
        if (file)
            op_free(file);
        return 0;
    }
    ReaderState& r = reader();
    r.file = file;
    r.seekable = op_seekable(file) != 0;
    r.total = op_pcm_total(file, -1);
    return 1;
}

int64_t opus_reader_total()
{
    const ReaderState& r = reader();
    return r.file ? r.total : -1;
}

void opus_reader_read(int16_t* pcm, int byteCount)
{
    if (!pcm || byteCount <= 0)
        return;
    ReaderState& r = reader();
    int filled = 0;
    if (r.file && !r.endOfStream) {
        int64_t position = op_pcm_tell(r.file);
        if (position < 0)
            position = 0;
        int64_t samplesFilled = 0;
        bool dry = false;
        while (filled < byteCount) {
            // op_read counts 16-bit values, not bytes; an odd last byte makes this 0 and is left
            // to the silence fill.
            const int wanted = (byteCount - filled) / 2;
            if (wanted == 0)
                break;
            int link = 0;
            const int got = op_read(r.file, pcm + filled / 2, wanted, &link);
            if (got <= 0) {
                if (got < 0)
                    qCWarning(lcImkit, "opus reader: decoding stopped (error %d)", got);
                dry = true;
                break;
            }
            // op_read returns samples per channel, so 960 stereo samples fill 960 * 2 * 2 = 3840
            // bytes.
            filled += got * op_channel_count(r.file, link) * 2;
            samplesFilled += got;
        }
        // Reaching the total exactly marks the end at once. A negative total never matches, so
        // there the end shows only when op_read gives nothing.
        r.endOfStream = dry || position + samplesFilled == r.total;
    }
    // Whatever the decoder did not supply plays as silence, never as the
    // buffer's earlier content.
    if (filled < byteCount)
        std::memset(reinterpret_cast<char*>(pcm) + filled, 0, size_t(byteCount - filled));
}

int opus_reader_seek(int64_t deltaSamples)
{
    ReaderState& r = reader();
    if (!r.file || !r.seekable)
        return 0;
    int64_t position = op_pcm_tell(r.file);
    if (position < 0)
        position = 0;
    int64_t target = position + deltaSamples;
    // With a total of 48000, moving 10000 on from 40000 overshoots to 50000 and lands on 47999.
    if (target > r.total)
        target = r.total - 1;
    if (target < 0)
        target = 0;
    if (op_pcm_seek(r.file, target) != 0)
        return 0;
    // Samples lie ahead again after a seek, so reading resumes from there.
    r.endOfStream = false;
    return 1;
}

void opus_reader_close()
{
    ReaderState& r = reader();
    if (r.file)
        op_free(r.file);
    r = ReaderState{};
}
