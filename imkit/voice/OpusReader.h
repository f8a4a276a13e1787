#pragma once

#include <cstdint>

// Reader of Ogg Opus voice files through opusfile, giving 16-bit PCM at
// 48 kHz. One process-wide reader: one file is read at a time, without locks
// (the playback owner opens, reads, seeks and closes it on one thread).

// Opens `path` for decoding; any file still open is closed first.
// 1 when open, 0 otherwise (the reader is then closed).
int opus_reader_open(const char* path);

// Total length in 48 kHz samples after pre-skip; negative when the stream
// cannot report it (nothing open, or not seekable).
int64_t opus_reader_total();

// Fills `byteCount` bytes of `pcm` with 48 kHz 16-bit PCM from the current
// position. Whatever the decoder cannot supply (nothing open, end of the
// stream, a decoding error) is filled with silence.
void opus_reader_read(int16_t* pcm, int byteCount);

// Moves by `deltaSamples` (48 kHz) from the current position, clamped to the
// stream. 1 on success, 0 when nothing seekable is open or the seek fails.
int opus_reader_seek(int64_t deltaSamples);

// Releases the file and resets the reader; harmless when nothing is open.
void opus_reader_close();
