#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace mqtt {

// One application message, outgoing or received. Its payload lives in
// `storage` (a copy of what was published, or the received packet's own
// buffer, so a delivery hands it on without copying).
struct Message {
    uint16_t mid = 0;
    int qos = 0;
    bool retain = false;
    std::string topic;
    std::shared_ptr<const uint8_t[]> storage;
    const uint8_t* payload = nullptr;
    uint32_t payloadLength = 0;
    // Received: the connection it came on (see Client::acknowledge).
    uint64_t connection = 0;
};

} // namespace mqtt
