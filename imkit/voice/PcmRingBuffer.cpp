/*
 * Moves bytes through a circular buffer whose read and write positions wrap separately, while a
 * shared count of held bytes limits both sides. That count is what tells a full ring from an empty
 * one, since the two positions are equal in both cases.
 */
#include "imkit/voice/PcmRingBuffer.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

int pcm_ring_buffer_create(pcm_ring_buffer** ring, uint32_t capacity)
{
    if (!ring || capacity < 1024 || capacity > (1u << 30))
        return -1;
    // A request for 3000 gives 4096. The power of two lets the index wrap with a mask, and the 1
    // << 30 limit keeps the doubling from overflowing and the sizes within int.
    uint32_t size = 1;
    while (size < capacity)
        size <<= 1;
    auto* made = static_cast<pcm_ring_buffer*>(std::calloc(1, sizeof(pcm_ring_buffer)));
    if (!made)
        return -2;
    made->data = static_cast<char*>(std::malloc(size));
    if (!made->data) {
        std::free(made);
        return -2;
    }
    made->capacity = size;
    *ring = made;
    return 0;
}

int pcm_ring_buffer_write(pcm_ring_buffer* ring, const void* source, int byteCount)
{
    if (!ring || !source || byteCount <= 0)
        return 0;
    const uint32_t count = std::min<uint32_t>(uint32_t(byteCount), ring->capacity - ring->used);
    // At index 4000 of 4096, 200 bytes split into 96 up to the end and 104 from the start, leaving
    // the index at 104.
    const uint32_t first = std::min(count, ring->capacity - ring->write_index);
    std::memcpy(ring->data + ring->write_index, source, first);
    std::memcpy(ring->data, static_cast<const char*>(source) + first, count - first);
    ring->write_index = (ring->write_index + count) & (ring->capacity - 1);
    ring->used += count;
    return int(count);
}

int pcm_ring_buffer_read(pcm_ring_buffer* ring, void* destination, int byteCount)
{
    if (!ring || !destination || byteCount <= 0)
        return 0;
    const uint32_t count = std::min<uint32_t>(uint32_t(byteCount), ring->used);
    const uint32_t first = std::min(count, ring->capacity - ring->read_index);
    std::memcpy(destination, ring->data + ring->read_index, first);
    std::memcpy(static_cast<char*>(destination) + first, ring->data, count - first);
    ring->read_index = (ring->read_index + count) & (ring->capacity - 1);
    // Lowering the count is what frees the space for later writes; the bytes themselves stay until
    // overwritten.
    ring->used -= count;
    return int(count);
}

int pcm_ring_buffer_used(const pcm_ring_buffer* ring)
{
    return ring ? int(ring->used) : 0;
}

int pcm_ring_buffer_free_space(const pcm_ring_buffer* ring)
{
    return ring ? int(ring->capacity - ring->used) : 0;
}

void pcm_ring_buffer_destroy(pcm_ring_buffer* ring)
{
    if (!ring)
        return;
    std::free(ring->data);
    std::free(ring);
}
