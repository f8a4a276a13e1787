#pragma once

#include <cstdint>

// Writer of the chat voice files: 16 kHz mono Opus in Ogg, one 60 ms frame
// (960 samples, 1920 bytes of 16-bit PCM) per packet and per page.
//
// One process-wide writer: one file is written at a time. There are no
// locks; the capture owner opens, feeds and closes the writer so that these
// calls never overlap.

// Opens `path` (created or truncated) and writes the identification and
// comment headers. Any file still open is closed first. 1 on success, 0 otherwise.
int opus_writer_start(const char* path);

// Encodes up to one frame (byteCount from 0 to 1920) and writes its page.
// A frame shorter than 1920 bytes (an empty one too) ends the stream: it is
// padded with silence, and silent frames follow until the encoder's
// look-ahead is flushed, so that decoders give back exactly the samples
// written. No packet is ever empty.
// 1 on success; 0 when no file is open, the stream has ended, the input is
// not a frame, the encoder fails or a page cannot be written whole.
int opus_writer_write_frame(const int16_t* pcm, int byteCount);

// Ends a stream still open (as an empty frame does), closes the file and
// resets the writer; harmless when nothing is open.
void opus_writer_stop();
