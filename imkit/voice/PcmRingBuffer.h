#pragma once

#include <cstdint>

// A byte ring between the capture callback and the Opus writer: the
// callback writes whole capture buffers, the writer's side reads 1920-byte
// frames. One thread uses it at a time; it takes no lock.
struct pcm_ring_buffer {
    char* data;
    uint32_t write_index;
    uint32_t read_index;
    uint32_t used;
    uint32_t capacity; // a power of two, at least 1024
};

// 0 on success; -1 without a place for the handle or below 1024 bytes; -2
// when memory runs out (nothing is then left allocated). The capacity is the
// smallest power of two not below the request.
int pcm_ring_buffer_create(pcm_ring_buffer** ring, uint32_t capacity);
// Copies in as much as fits and answers how much that was; the rest is dropped.
int pcm_ring_buffer_write(pcm_ring_buffer* ring, const void* source, int byteCount);
// Copies out up to byteCount held bytes and answers how many.
int pcm_ring_buffer_read(pcm_ring_buffer* ring, void* destination, int byteCount);
int pcm_ring_buffer_used(const pcm_ring_buffer* ring);
int pcm_ring_buffer_free_space(const pcm_ring_buffer* ring);
void pcm_ring_buffer_destroy(pcm_ring_buffer* ring);
