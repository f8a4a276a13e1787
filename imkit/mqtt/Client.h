#pragma once

#include "imkit/mqtt/AnswerPace.h"
#include "imkit/mqtt/Message.h"
#include "imkit/mqtt/MessageFlow.h"
#include "imkit/mqtt/Packet.h"
#include "imkit/mqtt/PacketReader.h"
#include "imkit/mqtt/Protocol.h"

#include "platform/net/HostLookup.h"

#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <unordered_map>
#include <vector>

namespace mqtt {

namespace net {
class ConnectRace;
}

// What the client reports. Every callback but `log` runs after the client
// has let go of its connection, on the thread whose call caused it (the
// network thread, or the caller of connect, publish or disconnect), one
// callback at a time; a callback may call the client again, and packets it
// causes are queued for the network thread. `log` runs at once, while the
// client may be busy, and must not call the client.
struct Callbacks {
    std::function<void(int code)> connect;    // CONNACK return code
    std::function<void(int code)> disconnect; // why the connection ended
    std::function<void(int mid)> publish;     // an outgoing message completed
    std::function<void(const Message& message)> message;
    // When set, takes the place of `message`: the messages read in one
    // network step, in order, in one call.
    std::function<void(const std::vector<std::shared_ptr<const Message>>& messages)> messages;
    std::function<void(int mid, const std::vector<int>& grantedQos)> subscribe;
    std::function<void(int mid)> unsubscribe;
    std::function<void(LogLevel level, const char* line)> log;
};

// One MQTT 3.1 client: one TCP connection to the broker, the packets, the
// network step with its keep-alive, and the message flow of MessageFlow.
// It never reconnects by itself; connect and reconnect are the owner's calls.
//
// All socket work (reading, writing, connecting, closing) happens under one
// connection lock; a step waits on the socket without it, so a publish from
// another thread is written at once. Whoever queues a packet it cannot write,
// closes or replaces the socket wakes a waiting step through a local socket
// pair. A reconnect closes the earlier socket before it opens the next one.
// On each connection nothing but the CONNECT is written before the broker's
// CONNACK; then what was queued goes, in order.
class Client {
public:
    Client(std::string clientId, bool cleanSession);
    ~Client();
    Client(const Client&) = delete;
    Client& operator=(const Client&) = delete;

    // Replacing or clearing the callbacks waits until a running one returns.
    void setCallbacks(std::shared_ptr<const Callbacks> callbacks);
    // Returns once no callback or log line is running on another thread.
    void waitForCallbacks();
    // Sent in the CONNECT when present; the password only with a user name.
    void setCredentials(std::optional<std::string> username, std::optional<std::string> password);
    void setCleanSession(bool cleanSession);
    // "ZUZ" unless changed; a standard broker wants "MQIsdp".
    void setProtocolName(std::string name);

    // Off by default: an incoming QoS 1 PUBLISH is acknowledged before the
    // callback sees it. On: the PUBACK waits for acknowledge(), so an owner
    // that stores what it receives acknowledges only what it has kept.
    void setDeferredAcknowledgement(bool deferred) { deferredAck_.store(deferred); }
    // Sends the PUBACK of a QoS 1 message received on `connection` (the
    // message's own field); nothing when that connection has been replaced
    // meanwhile, since its id may already name another message.
    int acknowledge(uint16_t mid, uint64_t connection);
    // The PUBACKs of several messages received on `connection`, written
    // together.
    int acknowledge(const std::vector<uint16_t>& mids, uint64_t connection);

    // Opens the connection and sends the CONNECT. Comes back at once: a
    // name is looked up on a thread of its own, and the network step
    // connects to the addresses it found (net::ConnectRace), the one that
    // answered last time first; a lookup without an answer within the
    // connect time-out ends the attempt as a lost connection, one that
    // finds nothing as LookupFailed, addresses that all refuse at once as
    // SystemError, and connects that none made within the time-out as a
    // lost connection (the disconnect callback says which). hasSocket() is
    // true once a connect is made.
    int connect(const std::string& host, int port, uint16_t keepAlive);
    // The same with the stored host, port, keep-alive and credentials.
    int reconnect();
    // Sends DISCONNECT; once it is written, the acknowledgements the broker
    // sends before it closes (for a second at most) complete their messages,
    // and the connection closes.
    int disconnect();
    // Hands back the message id in `mid` whenever the arguments are valid,
    // even when the result is NoConnection (QoS 1 and 2 messages then stay
    // listed and go out after the next reconnection). A QoS 1 or 2 message
    // whose write meets a broken connection answers NoConnection too.
    int publish(std::string_view topic, const uint8_t* payload, size_t length, int qos, bool retain, int* mid);
    int subscribe(std::string_view topic, int qos, int* mid);
    int unsubscribe(std::string_view topic, int* mid);

    // One network step: waits up to `timeoutMs` for the socket, reads and
    // writes what is due, then the keep-alive and the re-send check.
    // NoConnection at once without a socket.
    int loop(int timeoutMs);
    // Ends a waiting step early.
    void interruptWait();

    uint16_t keepAlive() const { return keepAlive_.load(); }
    bool hasSocket() const { return sock_.load() >= 0; }
    const MessageFlow& messages() const { return flow_; }

private:
    enum class State { New, Connected, Disconnecting };

    struct Event {
        enum class Kind { Connect, Disconnect, Publish, Message, Subscribe, Unsubscribe } kind;
        int value = 0; // a code or a message id
        std::shared_ptr<const Message> message;
        std::vector<int> grantedQos;
    };

    class IoLock;

    bool ownsIo() const;
    bool inCallbackHere() const;
    void pushEvent(Event event);
    void fire(std::vector<Event>& events);
    std::shared_ptr<const Callbacks> currentCallbacks() const;
    void log(LogLevel level, const char* format, ...) __attribute__((format(printf, 3, 4)));

    int reconnectLocked();
    int connectFound();
    int stepRace(int64_t nowMs, bool first);
    int connectMade(int fd);
    int waitForConnect(int timeoutMs);
    int sendConnect();
    int sendPublish(const Message& message, bool dup);
    int sendWithMid(uint8_t command, uint16_t mid, const char* name);
    int sendEmpty(uint8_t command, const char* name);
    int sendFor(const MessageFlow::Send& send);
    int queue(Packet&& packet);
    int writeQueued();
    bool hasPendingWrites();
    bool takeWritable(std::deque<Packet>& queue);
    int writeLocked(int maxPackets);
    void closeConnection(int callbackCode);
    void closeSilently();

    int waitWithoutSocket(int timeoutMs);
    int readPackets(int maxPackets);
    int handlePacket(Packet& packet);
    int handleConnack(Packet& packet);
    int handlePublish(Packet& packet);
    int handlePubackOrPubcomp(Packet& packet);
    int handlePubrec(Packet& packet);
    int handlePubrel(Packet& packet);
    int handleSuback(Packet& packet);
    int handleUnsuback(Packet& packet);
    int housekeeping();
    int checkLinkForWaitingPublish(int64_t now);
    int askForAnswer(int64_t seconds);
    int checkSocket(int64_t now);
    int checkConnecting(int64_t now, bool failed);
    void takeAcknowledgementsUntilClosed(int sock);
    void noteWritten(const Packet& packet);
    void noteAnswered(uint16_t mid);

    const std::string clientId_;

    // Connection lock and what it guards.
    std::mutex ioMutex_;
    std::atomic<std::thread::id> ioOwner_{};
    std::atomic<int> sock_{-1};
    // The connect under way before there is a socket: the broker's name
    // being looked up, then the connects to its addresses; connecting_ (one
    // of them is under way) is read without the lock.
    std::shared_ptr<plat::HostLookup> lookup_;
    // The answer the connects go to was kept from an earlier attempt (it
    // was there at once), not asked for this one.
    bool answerWasKept_ = false;
    std::unique_ptr<net::ConnectRace> race_;
    std::atomic<bool> connecting_{false};
    // The broker's address that accepted the last connection: tried first
    // next time, so a reconnection does not wait on a dead one again.
    std::optional<plat::HostLookup::Address> lastAnswered_;
    PacketReader reader_;
    std::deque<Packet> writing_; // taken from the queue, the first perhaps partly written
    bool reading_ = false;       // packets queued meanwhile go out together after the read
    std::vector<Event> events_;  // fired when the lock is let go
    std::string host_;
    int port_ = 0;
    std::optional<std::string> username_;
    std::optional<std::string> password_;
    bool cleanSession_;
    std::string protocolName_ = kKitProtocolName;
    int64_t lastIn_ = 0;  // the last byte read
    int64_t lastOut_ = 0; // the last packet written whole
    // The link check's view of the socket on this connection.
    uint64_t bytesWritten_ = 0; // taken by the socket
    uint64_t bytesAcked_ = 0;   // of those, acknowledged by the peer's system, when last looked at
    int64_t drainedAt_ = 0;     // the socket last held nothing unacknowledged, or its peer acknowledged more
    // A PINGREQ was queued and no byte came since: the seconds its answer may
    // take once the peer's system has it; 0: nothing awaited.
    int64_t answerWithin_ = 0;
    uint64_t pingEnd_ = 0;     // bytesWritten_ once that PINGREQ went out whole; 0: not yet
    int64_t pingWaitFrom_ = 0; // it went out whole, or the bytes ahead of it last moved
    int64_t probeAt_ = 0;      // the last check of the link for a waiting publish; 0: none on this connection
    // How far the broker's answers show it has read, and the time the rest
    // needs at the slowest link kept: an answer awaited behind bytes a relay
    // took is allowed that long. The ends (in bytesWritten_) of the packets
    // an answer will name: by message id, the PINGREQs in order, the CONNECT.
    AnswerPace pace_{kSlowestLinkBytesPerSecond};
    std::unordered_map<uint16_t, uint64_t> answeredPacketEnds_;
    std::deque<uint64_t> pingEnds_;
    uint64_t connectEnd_ = 0;      // 0: the connection is not made yet (its CONNECT waits)
    int64_t connectStartedAt_ = 0; // for the connect time-out
    int64_t lastRetryCheck_ = 0;
    bool connackSeen_ = false;
    std::atomic<uint64_t> connection_{0}; // counts the connections opened
    std::atomic<bool> deferredAck_{false};

    std::atomic<uint16_t> keepAlive_{0};
    std::atomic<State> state_{State::New};
    std::atomic<int> wakeRead_{-1};
    std::atomic<int> wakeWrite_{-1};

    std::mutex writeQueueMutex_;
    std::deque<Packet> writeQueue_;

    MessageFlow flow_;

    mutable std::mutex callbacksPointerMutex_;
    std::shared_ptr<const Callbacks> callbacks_;
    std::recursive_mutex callbackMutex_;
    std::atomic<std::thread::id> callbackThread_{};
    std::recursive_mutex logMutex_;
};

} // namespace mqtt
