// libFuzzer target: the bytes a broker sends to the kit's MQTT client. The
// client reads them off a real loopback connection (so partial reads and the
// end of the stream take their true paths) with a QoS 1 and a QoS 2 message
// of its own waiting, so acknowledgements have something to find. Whatever
// arrives, the client handles it or closes the connection cleanly once the
// stream has ended; it never crashes, hangs or reads out of bounds.
#include "imkit/mqtt/Client.h"

#include <cstdint>
#include <cstdlib>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

struct Listener {
    int fd = -1;
    uint16_t port = 0;

    Listener()
    {
        fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (fd < 0 || bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || listen(fd, 4) != 0
            || getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0)
            std::abort();
        port = ntohs(address.sin_port);
    }
};

bool writeAll(int fd, const uint8_t* data, size_t size)
{
    while (size > 0) {
        const ssize_t n = send(fd, data, size, MSG_NOSIGNAL);
        if (n <= 0)
            return false;
        data += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static Listener listener;
    if (size > 65536)
        return 0; // more than the socket buffers hold unread

    bool closed = false;
    uint64_t checksum = 0;
    auto callbacks = std::make_shared<mqtt::Callbacks>();
    callbacks->disconnect = [&](int) { closed = true; };
    callbacks->message = [&](const mqtt::Message& message) {
        for (uint32_t i = 0; i < message.payloadLength; ++i)
            checksum += message.payload[i];
        checksum += message.topic.size();
    };

    mqtt::Client client("fuzz", true);
    client.setCallbacks(callbacks);
    if (client.connect("127.0.0.1", listener.port, 600) != mqtt::Success)
        std::abort();
    const int broker = accept(listener.fd, nullptr, nullptr);
    if (broker < 0)
        std::abort();
    const uint8_t payload[] = {'x'};
    client.publish("a", payload, sizeof payload, 1, false, nullptr); // message id 1
    client.publish("b", payload, sizeof payload, 2, false, nullptr); // message id 2

    const bool written = writeAll(broker, data, size);
    shutdown(broker, SHUT_WR);
    for (int step = 0; step < 100000 && !closed; ++step)
        client.loop(0);
    close(broker);
    // The stream has ended, so the connection must have been closed.
    if (written && !closed)
        std::abort();
    static volatile uint64_t sink;
    sink = checksum; // every delivered byte was read
    return 0;
}
