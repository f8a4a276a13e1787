#include "imkit/mqtt/Client.h"

#include "imkit/mqtt/Clock.h"
#include "imkit/mqtt/ConnectRace.h"
#include "imkit/mqtt/PacketCodec.h"
#include "imkit/mqtt/Socket.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <new>
#include <utility>

#include <poll.h>
#include <sys/socket.h>
#include <sys/uio.h>

namespace mqtt {

// Holds the connection lock; letting go of it fires the events gathered
// meanwhile, so no callback ever runs with the connection locked.
class Client::IoLock {
public:
    explicit IoLock(Client& client) : client_(client)
    {
        client_.ioMutex_.lock();
        client_.ioOwner_.store(std::this_thread::get_id());
    }

    ~IoLock()
    {
        std::vector<Event> events;
        events.swap(client_.events_);
        client_.ioOwner_.store(std::thread::id());
        client_.ioMutex_.unlock();
        client_.fire(events);
    }

    IoLock(const IoLock&) = delete;
    IoLock& operator=(const IoLock&) = delete;

private:
    Client& client_;
};

Client::Client(std::string clientId, bool cleanSession) : clientId_(std::move(clientId)), cleanSession_(cleanSession)
{
    net::ignoreBrokenPipe();
}

Client::~Client()
{
    int sock = sock_.exchange(-1);
    net::closeSocket(sock);
    int readEnd = wakeRead_.exchange(-1);
    int writeEnd = wakeWrite_.exchange(-1);
    net::closeSocket(readEnd);
    net::closeSocket(writeEnd);
}

// ---- callbacks and logging ----

bool Client::ownsIo() const
{
    return ioOwner_.load() == std::this_thread::get_id();
}

bool Client::inCallbackHere() const
{
    return callbackThread_.load() == std::this_thread::get_id();
}

void Client::setCallbacks(std::shared_ptr<const Callbacks> callbacks)
{
    {
        std::lock_guard lock(callbacksPointerMutex_);
        callbacks_ = std::move(callbacks);
    }
    waitForCallbacks();
}

void Client::waitForCallbacks()
{
    {
        std::lock_guard lock(callbackMutex_);
    }
    {
        std::lock_guard lock(logMutex_);
    }
}

std::shared_ptr<const Callbacks> Client::currentCallbacks() const
{
    std::lock_guard lock(callbacksPointerMutex_);
    return callbacks_;
}

void Client::pushEvent(Event event)
{
    events_.push_back(std::move(event));
}

void Client::fire(std::vector<Event>& events)
{
    if (events.empty())
        return;
    std::lock_guard lock(callbackMutex_);
    const auto callbacks = currentCallbacks();
    if (!callbacks)
        return;
    const auto previous = callbackThread_.exchange(std::this_thread::get_id());
    std::vector<std::shared_ptr<const Message>> batch;
    auto flush = [&] {
        if (!batch.empty())
            callbacks->messages(batch);
        batch.clear();
    };
    for (const Event& event : events) {
        if (event.kind == Event::Kind::Message && callbacks->messages) {
            batch.push_back(event.message);
            continue;
        }
        flush();
        switch (event.kind) {
        case Event::Kind::Connect:
            if (callbacks->connect)
                callbacks->connect(event.value);
            break;
        case Event::Kind::Disconnect:
            if (callbacks->disconnect)
                callbacks->disconnect(event.value);
            break;
        case Event::Kind::Publish:
            if (callbacks->publish)
                callbacks->publish(event.value);
            break;
        case Event::Kind::Message:
            if (callbacks->message)
                callbacks->message(*event.message);
            break;
        case Event::Kind::Subscribe:
            if (callbacks->subscribe)
                callbacks->subscribe(event.value, event.grantedQos);
            break;
        case Event::Kind::Unsubscribe:
            if (callbacks->unsubscribe)
                callbacks->unsubscribe(event.value);
            break;
        }
    }
    flush();
    callbackThread_.store(previous);
}

void Client::log(LogLevel level, const char* format, ...)
{
    const auto callbacks = currentCallbacks();
    if (!callbacks || !callbacks->log)
        return;
    // Room for the format and 500 bytes of arguments; longer lines are cut.
    // Lines are written for every packet: the usual one needs no allocation.
    char shortLine[1024];
    const size_t room = std::strlen(format) + 500;
    std::string longLine;
    char* line = shortLine;
    if (room > sizeof shortLine) {
        longLine.resize(room);
        line = longLine.data();
    }
    va_list args;
    va_start(args, format);
    std::vsnprintf(line, room, format, args);
    va_end(args);
    std::lock_guard lock(logMutex_);
    callbacks->log(level, line);
}

// ---- settings ----

void Client::setCredentials(std::optional<std::string> username, std::optional<std::string> password)
{
    IoLock io(*this);
    username_ = std::move(username);
    password_ = std::move(password);
}

void Client::setCleanSession(bool cleanSession)
{
    IoLock io(*this);
    cleanSession_ = cleanSession;
}

void Client::setProtocolName(std::string name)
{
    IoLock io(*this);
    protocolName_ = std::move(name);
}

// ---- connecting ----

int Client::connect(const std::string& host, int port, uint16_t keepAlive)
{
    if (host.empty() || port <= 0 || port > 0xFFFF)
        return InvalidArguments;
    IoLock io(*this);
    host_ = host;
    port_ = port;
    keepAlive_.store(keepAlive);
    if (wakeRead_.load() < 0) {
        int readEnd = -1;
        int writeEnd = -1;
        if (net::openWakePair(readEnd, writeEnd)) {
            wakeRead_.store(readEnd);
            wakeWrite_.store(writeEnd);
        } else {
            log(LogLevel::Warning, "Warning: Unable to open socket pair, outgoing publish commands may be delayed.");
        }
    }
    state_.store(State::New);
    return reconnectLocked();
}

int Client::reconnect()
{
    IoLock io(*this);
    return reconnectLocked();
}

int Client::reconnectLocked()
{
    if (host_.empty() || port_ <= 0 || clientId_.empty())
        return InvalidArguments;
    state_.store(State::New);
    const int64_t now = clock::now();
    lastIn_ = now;
    lastOut_ = now;
    bytesWritten_ = 0;
    bytesAcked_ = 0;
    drainedAt_ = now;
    answerWithin_ = 0;
    pingEnd_ = 0;
    pingWaitFrom_ = 0;
    probeAt_ = 0;
    pace_.reset();
    answeredPacketEnds_.clear();
    pingEnds_.clear();
    connectEnd_ = 0;
    connectStartedAt_ = now;
    connackSeen_ = false;
    ++connection_;
    reader_.reset();
    writing_.clear();
    {
        std::lock_guard lock(writeQueueMutex_);
        writeQueue_.clear();
    }

    // The earlier connection (a reconnect after a change of network) is
    // closed here, not left open beside the new one.
    race_.reset();
    if (sock_.load() >= 0) {
        log(LogLevel::Debug, "Client %s closing its previous connection", clientId_.c_str());
        closeSilently();
    }

    // The name is looked up on a thread of its own: a resolver that does
    // not answer holds no caller, and the network step gives the lookup up
    // with the connect time-out (connectStartedAt_ counts both).
    plat::HostLookup::Source source = plat::HostLookup::Source::Asked;
    lookup_ = plat::HostLookup::start(host_, static_cast<uint16_t>(port_), SOCK_STREAM, &source);
    answerWasKept_ = source == plat::HostLookup::Source::Kept;
    connecting_.store(true);
    // A name asked now is taken up by the network step even when its lookup
    // has already ended, so what connect() returns never hangs on which
    // thread ran first.
    if (source == plat::HostLookup::Source::Asked) {
        net::wake(wakeWrite_.load()); // a waiting step turns to the lookup
        return Success;
    }
    return connectFound();
}

// Under the connection lock, the lookup done: the connects to what it found
// begin.
int Client::connectFound()
{
    const std::vector<plat::HostLookup::Address> addresses =
        net::preferringLastAnswered(std::exchange(lookup_, nullptr)->addresses(), lastAnswered_);
    if (addresses.empty()) {
        connecting_.store(false);
        log(LogLevel::Warning, "Client %s: no address for %s:%d", clientId_.c_str(), host_.c_str(), port_);
        return LookupFailed;
    }
    const int64_t nowMs = clock::nowMs();
    race_ = std::make_unique<net::ConnectRace>(addresses, kUserTimeoutMs, nowMs,
                                               (connectStartedAt_ + kConnectTimeoutSeconds) * 1000);
    return stepRace(nowMs, true);
}

// Under the connection lock, with a race under way. Connects refused at once
// at the start (`first`) end as a system error, as a failed connect() call
// does; a race that ends later ends as a lost connection.
int Client::stepRace(int64_t nowMs, bool first)
{
    int fd = -1;
    switch (race_->step(nowMs, fd)) {
    case net::ConnectRace::Outcome::Pending:
        if (first)
            net::wake(wakeWrite_.load()); // a step waiting without them turns to the connects
        return Success;
    case net::ConnectRace::Outcome::Connected:
        lastAnswered_ = race_->winner();
        if (race_->attempts() > 1)
            log(LogLevel::Debug, "Client %s: connected to %s:%d after %d connects begun", clientId_.c_str(),
                host_.c_str(), port_, race_->attempts());
        race_.reset();
        connecting_.store(false);
        return connectMade(fd);
    case net::ConnectRace::Outcome::Failed:
        break;
    }
    // No address of an answer kept from an earlier attempt took the
    // connection: the name may have moved (its old address refusing every
    // connect), so the next attempt asks for it again instead of using the
    // answer for the rest of its minute. An answer asked for this attempt
    // is kept: asked again at once, it would name the same addresses, and
    // an outage would start a lookup thread at every attempt.
    if (answerWasKept_)
        plat::HostLookup::forgetAnswer(host_, static_cast<uint16_t>(port_), SOCK_STREAM);
    const int error = race_->lastError();
    if (error == ETIMEDOUT)
        log(LogLevel::Warning,
            "Client %s: %s:%d did not accept the connection in %lld s (%d addresses tried), closing it",
            clientId_.c_str(), host_.c_str(), port_, static_cast<long long>(kConnectTimeoutSeconds), race_->attempts());
    else
        log(LogLevel::Warning, "Client %s: cannot connect to %s:%d (%d addresses tried): %s", clientId_.c_str(),
            host_.c_str(), port_, race_->attempts(), std::strerror(error));
    race_.reset();
    connecting_.store(false);
    return first ? SystemError : ConnectionLost;
}

// Under the connection lock: `fd` is connected to the broker's machine.
int Client::connectMade(int fd)
{
    const int64_t now = clock::now();
    sock_.store(fd);
    net::wake(wakeWrite_.load()); // a waiting step turns to the new socket
    if (const int rc = sendConnect()) {
        closeSilently();
        return rc;
    }
    // What the last connection left unacknowledged, and what was published
    // while this one was being looked up and connected, is queued right
    // behind the CONNECT, before anything published from now on, so a
    // reconnection never lets new messages overtake older ones; like them,
    // it goes out once the broker has accepted the connection.
    flow_.resetForReconnect();
    lastRetryCheck_ = now;
    for (const MessageFlow::Send& send : flow_.takeMarkedForResend(now)) {
        if (const int rc = sendFor(send)) {
            closeSilently();
            return rc;
        }
    }
    return Success;
}

int Client::sendConnect()
{
    codec::ConnectFields fields;
    fields.protocolName = protocolName_;
    fields.clientId = clientId_;
    fields.username = &username_;
    fields.password = &password_;
    fields.keepAlive = keepAlive_.load();
    fields.cleanSession = cleanSession_;
    Packet packet;
    if (const int rc = codec::buildConnect(fields, packet))
        return rc;
    log(LogLevel::Debug, "Client %s sending CONNECT", clientId_.c_str());
    return queue(std::move(packet));
}

int Client::disconnect()
{
    state_.store(State::Disconnecting);
    if (connecting_.load()) {
        IoLock io(*this);
        lookup_.reset(); // it ends alone
        race_.reset();
        connecting_.store(false);
        net::wake(wakeWrite_.load());
    }
    if (sock_.load() < 0)
        return NoConnection;
    return sendEmpty(packet::Disconnect, "DISCONNECT");
}

// ---- publishing ----

int Client::publish(std::string_view topic, const uint8_t* payload, size_t length, int qos, bool retain, int* mid)
{
    if (topic.empty() || qos < 0 || qos > 2)
        return InvalidArguments;
    if (length > kMaxRemainingLength)
        return PayloadTooLarge;
    if (topic.find_first_of("+#") != std::string_view::npos || topic.size() >= 65536)
        return InvalidArguments;
    // Checked here so that a message too long for one packet is never listed.
    if (!codec::publishRemainingLength(topic.size(), length, qos))
        return PayloadTooLarge;

    const uint16_t id = flow_.nextMid();
    if (mid)
        *mid = id;

    std::shared_ptr<Message> message;
    try {
        message = std::make_shared<Message>();
        message->mid = id;
        message->qos = qos;
        message->retain = retain;
        message->topic.assign(topic);
        if (length > 0) {
            std::shared_ptr<uint8_t[]> copy(new uint8_t[length]);
            std::memcpy(copy.get(), payload, length);
            message->payload = copy.get();
            message->payloadLength = static_cast<uint32_t>(length);
            message->storage = std::move(copy);
        }
    } catch (const std::bad_alloc&) {
        return NoMemory;
    }

    if (qos == 0)
        return sendPublish(*message, false);
    if (!flow_.addOutgoing(message, clock::now()))
        return Success; // held back by the in-flight limit
    // Listed now, the message goes out again after the next reconnection
    // whatever becomes of this write: a write that broke the connection
    // (closed by then) leaves it kept, like one made without a connection.
    const int rc = sendPublish(*message, false);
    return rc == Success ? Success : NoConnection;
}

int Client::subscribe(std::string_view topic, int qos, int* mid)
{
    if (topic.empty() || qos < 0 || qos > 2 || topic.size() > 0xFFFF)
        return InvalidArguments;
    if (sock_.load() < 0)
        return NoConnection;
    const uint16_t id = flow_.nextMid();
    if (mid)
        *mid = id;
    Packet packet;
    if (const int rc = codec::buildSubscribe(id, topic, static_cast<uint8_t>(qos), packet))
        return rc;
    const std::string topicText(topic);
    log(LogLevel::Debug, "Client %s sending SUBSCRIBE (Mid: %d, Topic: %s, QoS: %d)", clientId_.c_str(), id,
        topicText.c_str(), qos);
    return queue(std::move(packet));
}

int Client::unsubscribe(std::string_view topic, int* mid)
{
    if (topic.empty() || topic.size() > 0xFFFF)
        return InvalidArguments;
    if (sock_.load() < 0)
        return NoConnection;
    const uint16_t id = flow_.nextMid();
    if (mid)
        *mid = id;
    Packet packet;
    if (const int rc = codec::buildUnsubscribe(id, topic, packet))
        return rc;
    const std::string topicText(topic);
    log(LogLevel::Debug, "Client %s sending UNSUBSCRIBE (Mid: %d, Topic: %s)", clientId_.c_str(), id,
        topicText.c_str());
    return queue(std::move(packet));
}

int Client::acknowledge(uint16_t mid, uint64_t connection)
{
    return acknowledge(std::vector<uint16_t>{mid}, connection);
}

int Client::acknowledge(const std::vector<uint16_t>& mids, uint64_t connection)
{
    if (connection != connection_.load() || sock_.load() < 0)
        return NoConnection;
    bool any = false;
    for (const uint16_t mid : mids) {
        if (mid == 0)
            continue;
        log(LogLevel::Debug, "Client %s sending PUBACK (Mid: %d)", clientId_.c_str(), mid);
        Packet packet;
        if (const int rc = codec::buildWithMessageId(packet::Puback, mid, packet))
            return rc;
        std::lock_guard lock(writeQueueMutex_);
        writeQueue_.push_back(std::move(packet));
        any = true;
    }
    return any ? writeQueued() : NoConnection;
}

// ---- sending ----

int Client::sendPublish(const Message& message, bool dup)
{
    if (sock_.load() < 0)
        return NoConnection;
    log(LogLevel::Debug, "Client %s sending PUBLISH (d%d, q%d, r%d, m%d, '%s', ... (%ld bytes))", clientId_.c_str(),
        dup ? 1 : 0, message.qos, message.retain ? 1 : 0, message.mid, message.topic.c_str(),
        static_cast<long>(message.payloadLength));
    Packet packet;
    if (const int rc = codec::buildPublish(message.mid, message.topic, message.payload, message.payloadLength,
                                           message.qos, message.retain, dup, packet))
        return rc;
    return queue(std::move(packet));
}

int Client::sendWithMid(uint8_t command, uint16_t mid, const char* name)
{
    if (sock_.load() < 0)
        return NoConnection;
    log(LogLevel::Debug, "Client %s sending %s (Mid: %d)", clientId_.c_str(), name, mid);
    Packet packet;
    if (const int rc = codec::buildWithMessageId(command, mid, packet))
        return rc;
    return queue(std::move(packet));
}

int Client::sendEmpty(uint8_t command, const char* name)
{
    if (sock_.load() < 0)
        return NoConnection;
    log(LogLevel::Debug, "Client %s sending %s", clientId_.c_str(), name);
    Packet packet;
    if (const int rc = codec::buildEmpty(command, packet))
        return rc;
    return queue(std::move(packet));
}

int Client::sendFor(const MessageFlow::Send& send)
{
    switch (send.kind) {
    case MessageFlow::Send::Kind::Publish:
        return sendPublish(*send.message, send.dup);
    case MessageFlow::Send::Kind::Pubrel:
        return sendWithMid(packet::Pubrel | packet::QosOneFlag | (send.dup ? packet::DupFlag : 0), send.message->mid,
                           "PUBREL");
    case MessageFlow::Send::Kind::Pubrec:
        return sendWithMid(packet::Pubrec, send.message->mid, "PUBREC");
    }
    return InvalidArguments;
}

int Client::queue(Packet&& packet)
{
    {
        std::lock_guard lock(writeQueueMutex_);
        writeQueue_.push_back(std::move(packet));
    }
    return writeQueued();
}

int Client::writeQueued()
{
    if (inCallbackHere()) {
        // The network thread writes it; the wake-up makes a waiting step do so at once.
        net::wake(wakeWrite_.load());
        return Success;
    }
    // Inside a network step or a connect: write now, the caller handles a
    // failure; while packets are read, after them, all in one go.
    if (ownsIo())
        return reading_ ? Success : writeLocked(-1);
    IoLock io(*this);
    const int rc = writeLocked(-1);
    if (rc != Success && rc != NoConnection)
        closeConnection(rc);
    else if (hasPendingWrites())
        net::wake(wakeWrite_.load()); // the rest goes out when the socket takes it
    return rc;
}

bool Client::hasPendingWrites()
{
    if (!writing_.empty())
        return true;
    std::lock_guard lock(writeQueueMutex_);
    if (writeQueue_.empty())
        return false;
    return connackSeen_ || writeQueue_.front().type() == packet::Connect
           || std::any_of(writeQueue_.begin(), writeQueue_.end(),
                          [](const Packet& p) { return p.type() == packet::Disconnect; });
}

// Before the broker's CONNACK only the CONNECT goes out: a publish sent then
// may go to a broker that refuses the connection, and a long one holds up
// what follows for nothing. A DISCONNECT goes too, and what waited before it
// is dropped (a listed message goes out on the next connection). Called with
// both locks held; true when the first queued packet may be written now.
bool Client::takeWritable(std::deque<Packet>& queue)
{
    if (connackSeen_ || queue.front().type() == packet::Connect)
        return true;
    const auto disconnect =
        std::find_if(queue.begin(), queue.end(), [](const Packet& p) { return p.type() == packet::Disconnect; });
    if (disconnect == queue.end())
        return false;
    queue.erase(queue.begin(), disconnect);
    return true;
}

// Writes queued packets (at most `maxPackets` when not negative) until the
// socket takes no more. Several packets go out in one system call: a batch
// of acknowledgements or released publishes costs one write, not one each.
// Called with the connection lock held.
int Client::writeLocked(int maxPackets)
{
    constexpr size_t kMaxGathered = 64;
    int written = 0;
    for (;;) {
        {
            std::lock_guard lock(writeQueueMutex_);
            while (!writeQueue_.empty() && writing_.size() < kMaxGathered
                   && (maxPackets < 0 || written + static_cast<int>(writing_.size()) < maxPackets)
                   && takeWritable(writeQueue_)) {
                writing_.push_back(std::move(writeQueue_.front()));
                writeQueue_.pop_front();
                writing_.back().setPosition(0);
            }
        }
        if (writing_.empty())
            return Success;
        const int sock = sock_.load();
        if (sock < 0)
            return NoConnection;

        iovec parts[kMaxGathered];
        size_t count = 0;
        for (Packet& packet : writing_) {
            parts[count].iov_base = packet.data() + packet.position();
            parts[count].iov_len = packet.unread();
            ++count;
            // Nothing follows a DISCONNECT on the wire.
            if (packet.type() == packet::Disconnect)
                break;
        }
        msghdr message = {};
        message.msg_iov = parts;
        message.msg_iovlen = count;
        const ssize_t n = sendmsg(sock, &message, MSG_NOSIGNAL);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            if (errno == EAGAIN || errno == EWOULDBLOCK)
                return Success; // the rest goes out in a later step
            if (errno == ECONNRESET || errno == EPIPE || errno == ETIMEDOUT)
                return ConnectionLost;
            log(LogLevel::Error, "Unkwon Error: %d", errno);
            return SystemError;
        }

        size_t left = static_cast<size_t>(n);
        pace_.written(bytesWritten_ + left, clock::nowMs());
        while (!writing_.empty()) {
            Packet& packet = writing_.front();
            const uint32_t taken = static_cast<uint32_t>(std::min<size_t>(left, packet.unread()));
            packet.setPosition(packet.position() + taken);
            left -= taken;
            bytesWritten_ += taken;
            if (packet.unread() > 0)
                break;
            lastOut_ = clock::now();
            noteWritten(packet);
            const uint8_t type = packet.type();
            const bool qosZeroPublish = type == packet::Publish && (packet.command() & 0x06) == 0;
            const int mid = packet.mid;
            writing_.pop_front();
            ++written;
            if (qosZeroPublish) {
                pushEvent({Event::Kind::Publish, mid, nullptr, {}});
            } else if (type == packet::Publish) {
                flow_.markWritten(static_cast<uint16_t>(mid));
            } else if (type == packet::Pingreq && answerWithin_ != 0 && pingEnd_ == 0) {
                pingEnd_ = bytesWritten_;
                pingWaitFrom_ = lastOut_;
            } else if (type == packet::Disconnect) {
                takeAcknowledgementsUntilClosed(sock_.exchange(-1));
                closeSilently();
                pushEvent({Event::Kind::Disconnect, 0, nullptr, {}});
                return Success;
            }
            if (left == 0)
                break;
        }
        if (!writing_.empty() && writing_.front().position() > 0 && writing_.front().unread() > 0)
            return Success; // the socket took part of a packet: it is full for now
    }
}

// Called once `packet` went out whole, ending at bytesWritten_: the broker's
// answer to it shows how far it has read.
void Client::noteWritten(const Packet& packet)
{
    switch (packet.type()) {
    case packet::Connect:
        connectEnd_ = bytesWritten_;
        break;
    case packet::Pingreq:
        pingEnds_.push_back(bytesWritten_);
        break;
    case packet::Publish:
        if ((packet.command() & 0x06) == 0)
            break; // no answer comes
        [[fallthrough]];
    case packet::Pubrel:
    case packet::Subscribe:
    case packet::Unsubscribe:
        answeredPacketEnds_[static_cast<uint16_t>(packet.mid)] = bytesWritten_;
        break;
    default:
        break;
    }
}

// The broker answered the packet written last with message id `mid`.
void Client::noteAnswered(uint16_t mid)
{
    const auto found = answeredPacketEnds_.find(mid);
    if (found == answeredPacketEnds_.end())
        return;
    pace_.answered(found->second, clock::nowMs());
    answeredPacketEnds_.erase(found);
}

// After the DISCONNECT the broker answers every publish written before it,
// then closes. Those acknowledgements are taken (a message the broker has is
// done, not left waiting for the next connection); nothing else read then is
// handled, and nothing more is written. Bounded: a broker that does not
// close is closed on.
void Client::takeAcknowledgementsUntilClosed(int sock)
{
    if (sock < 0)
        return;
    shutdown(sock, SHUT_WR);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kDisconnectLingerMs);
    for (;;) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        pollfd in{sock, POLLIN, 0};
        if (left.count() <= 0 || poll(&in, 1, static_cast<int>(left.count())) < 0)
            break;
        if (in.revents == 0)
            continue;
        const PacketReader::Status status = reader_.readFrom(sock);
        if (status.rc)
            break; // the broker closed, or the connection is gone
        if (!status.complete)
            continue;
        Packet packet = reader_.take();
        uint16_t mid = 0;
        if ((packet.type() != packet::Puback && packet.type() != packet::Pubcomp)
            || codec::parseMessageId(packet, mid) != Success || !flow_.completeOutgoing(mid).found)
            continue;
        log(LogLevel::Debug, "Client %s received %s (Mid: %d) after its DISCONNECT", clientId_.c_str(),
            packet.type() == packet::Puback ? "PUBACK" : "PUBCOMP", mid);
        pushEvent({Event::Kind::Publish, mid, nullptr, {}});
    }
    net::closeSocket(sock);
}

void Client::closeSilently()
{
    int sock = sock_.exchange(-1);
    net::closeSocket(sock);
    reader_.reset();
    writing_.clear();
    // A step waiting on the closed socket would not notice by itself.
    net::wake(wakeWrite_.load());
}

void Client::closeConnection(int callbackCode)
{
    if (sock_.load() < 0)
        return;
    closeSilently();
    const int code = state_.load() == State::Disconnecting ? 0 : callbackCode;
    pushEvent({Event::Kind::Disconnect, code, nullptr, {}});
}

// ---- the network step ----

void Client::interruptWait()
{
    net::wake(wakeWrite_.load());
}

// Without a socket there is nothing to do until a connect, a reconnect or a
// stop, and each of them writes to the wake pair: a step waits there (up to
// its timeout) rather than coming back at once, so an owner that loops while
// the broker is away does not keep a core busy.
int Client::waitWithoutSocket(int timeoutMs)
{
    const int wakeRead = wakeRead_.load();
    if (wakeRead < 0 || timeoutMs <= 0)
        return NoConnection;
    pollfd fd = {};
    fd.fd = wakeRead;
    fd.events = POLLIN;
    if (poll(&fd, 1, timeoutMs) > 0 && (fd.revents & POLLIN))
        net::drainWake(wakeRead); // the owner's next step sees the new socket, or its stop
    return NoConnection;
}

// While there is no socket yet: waits for the lookup's answer, then for the
// connects to what it found (up to the step's timeout, or the moment the
// connects have more to do), and takes what came; gives the lookup up once
// the connect time-out passed (the connects end with it by themselves).
int Client::waitForConnect(int timeoutMs)
{
    std::shared_ptr<plat::HostLookup> lookup;
    std::vector<int> racing;
    uint64_t attempt = 0;
    int64_t dueMs = 0;
    {
        IoLock io(*this);
        if (!connecting_.load())
            return NoConnection;
        lookup = lookup_;
        attempt = connection_.load();
        const int64_t nowMs = clock::nowMs();
        if (race_) {
            racing = race_->descriptors();
            dueMs = race_->msToNextDue(nowMs);
        } else {
            dueMs = (connectStartedAt_ + kConnectTimeoutSeconds) * 1000 - nowMs + 1;
        }
    }
    std::vector<pollfd> fds;
    if (lookup)
        fds.push_back({lookup->readyDescriptor(), POLLIN, 0});
    for (const int fd : racing)
        fds.push_back({fd, POLLOUT, 0});
    const int wakeRead = wakeRead_.load();
    if (wakeRead >= 0)
        fds.push_back({wakeRead, POLLIN, 0});
    const int64_t waitMs = std::clamp<int64_t>(std::min<int64_t>(timeoutMs, dueMs), 0, 60000);
    if (poll(fds.data(), fds.size(), static_cast<int>(waitMs)) > 0 && wakeRead >= 0 && (fds.back().revents & POLLIN))
        net::drainWake(wakeRead);

    IoLock io(*this);
    if (connection_.load() != attempt || !connecting_.load())
        return Success; // replaced or dropped meanwhile: the next step looks again
    int rc = Success;
    if (race_) {
        rc = stepRace(clock::nowMs(), false);
    } else if (lookup_ && lookup_->done()) {
        rc = connectFound();
    } else if (clock::now() - connectStartedAt_ >= kConnectTimeoutSeconds) {
        log(LogLevel::Warning, "Client %s: no address for %s within %lld s, giving the connect up", clientId_.c_str(),
            host_.c_str(), static_cast<long long>(kConnectTimeoutSeconds));
        lookup_.reset(); // it ends alone
        connecting_.store(false);
        rc = ConnectionLost;
    }
    if (rc != Success)
        pushEvent({Event::Kind::Disconnect, rc, nullptr, {}});
    return rc;
}

int Client::loop(int timeoutMs)
{
    if (sock_.load() < 0)
        return connecting_.load() ? waitForConnect(timeoutMs) : waitWithoutSocket(timeoutMs);
    int sock;
    bool wantWrite;
    {
        IoLock io(*this);
        sock = sock_.load();
        if (sock < 0)
            return NoConnection;
        wantWrite = hasPendingWrites();
    }

    // The wait holds no lock: other threads write at once meanwhile, and
    // whoever queues, closes or replaces wakes it through the socket pair.
    pollfd fds[2] = {};
    nfds_t count = 1;
    fds[0].fd = sock;
    fds[0].events = POLLIN | (wantWrite ? POLLOUT : 0);
    const int wakeRead = wakeRead_.load();
    if (wakeRead >= 0) {
        fds[1].fd = wakeRead;
        fds[1].events = POLLIN;
        count = 2;
    }
    const int ready = poll(fds, count, std::max(timeoutMs, 0));
    if (ready < 0)
        return errno == EINTR ? Success : SystemError;
    if (count == 2 && (fds[1].revents & POLLIN))
        net::drainWake(wakeRead);

    IoLock io(*this);
    if (sock_.load() != sock)
        return Success; // closed or replaced while waiting: the next step looks again

    if (connectEnd_ == 0) {
        if (const int rc = checkConnecting(clock::now(), fds[0].revents & (POLLHUP | POLLERR)))
            return rc;
    }
    const int maxPackets = static_cast<int>(std::max<size_t>(1, flow_.recordCount()));
    if (fds[0].revents & (POLLIN | POLLHUP | POLLERR)) {
        // Reading stops anyway when the socket runs dry; the larger bound
        // lets a burst of received messages reach the owner in one call.
        reading_ = true;
        const int rc = readPackets(std::max(maxPackets, kMaxPacketsPerRead));
        reading_ = false;
        if (rc) {
            closeConnection(rc);
            return rc;
        }
        // What the packets read called for (PUBACKs, released publishes).
        if (sock_.load() >= 0 && hasPendingWrites()) {
            if (const int rc = writeLocked(std::max(maxPackets, kMaxPacketsPerRead));
                rc != Success && rc != NoConnection) {
                closeConnection(rc);
                return rc;
            }
        }
    }
    // Whatever is queued (a wake-up, a callback's publish, a partly written
    // packet) goes out now; a full socket just leaves it for the next step.
    if (sock_.load() >= 0 && hasPendingWrites()) {
        if (const int rc = writeLocked(maxPackets); rc != Success && rc != NoConnection) {
            closeConnection(rc);
            return rc;
        }
    }
    return housekeeping();
}

int Client::housekeeping()
{
    if (sock_.load() < 0)
        return Success;
    const int64_t now = clock::now();
    if (connectEnd_ == 0)
        return checkConnecting(now, false);
    const int64_t keepAlive = keepAlive_.load();

    if (keepAlive > 0 && (now - lastOut_ >= keepAlive || now - lastIn_ >= keepAlive)) {
        if (state_.load() != State::Connected) {
            // Not connected within the keep-alive.
            closeConnection(1);
            return ConnectionLost;
        }
        if (answerWithin_ == 0) {
            if (const int rc = askForAnswer(keepAlive)) {
                closeConnection(rc);
                return rc;
            }
            lastOut_ = now;
        }
    }

    if (now - lastRetryCheck_ >= kRetryCheckSeconds) {
        lastRetryCheck_ = now;
        for (const MessageFlow::Send& send : flow_.takeMarkedForResend(now)) {
            if (const int rc = sendFor(send)) {
                closeConnection(rc);
                return rc;
            }
        }
    }

    if (const int rc = checkLinkForWaitingPublish(now))
        return rc;
    return checkSocket(now);
}

// Sends a PINGREQ unless one still waits for its answer, which is any byte
// read: whatever the broker sends proves the link alive. The answer is due
// `seconds` after the broker can have read the PINGREQ: on a slow link it
// waits behind what was written before it, in the socket (the link is judged
// by its draining meanwhile) or beyond it, in whatever took those bytes
// (they are given the time they need at the slowest rate kept).
int Client::askForAnswer(int64_t seconds)
{
    if (answerWithin_ != 0) {
        answerWithin_ = std::min(answerWithin_, seconds);
        return Success;
    }
    answerWithin_ = seconds;
    pingEnd_ = 0;
    pingWaitFrom_ = clock::now();
    return sendEmpty(packet::Pingreq, "PINGREQ");
}

// A connection under way (its CONNECT not written yet): closed when the
// system reports it failed, or when the broker's machine has not accepted it
// within the kit's own time-out.
int Client::checkConnecting(int64_t now, bool failed)
{
    const int error = failed ? net::connectError(sock_.load()) : 0;
    if (error != 0) {
        log(LogLevel::Warning, "Client %s: connecting to %s:%d failed: %s", clientId_.c_str(), host_.c_str(), port_,
            std::strerror(error));
    } else if (now - connectStartedAt_ >= kConnectTimeoutSeconds) {
        log(LogLevel::Warning, "Client %s: %s:%d did not accept the connection in %lld s, closing it",
            clientId_.c_str(), host_.c_str(), port_, static_cast<long long>(now - connectStartedAt_));
    } else {
        return Success;
    }
    closeConnection(ConnectionLost);
    return ConnectionLost;
}

// The link as the socket knows it. Bytes the peer's system stopped
// acknowledging mean a dead link, however much was queued; a slow link keeps
// draining. A PINGREQ the peer's system has is answered within its time, or
// the broker is taken for gone.
int Client::checkSocket(int64_t now)
{
    const net::SendState socket = net::sendState(sock_.load());
    // Without the system's word every byte taken counts as acknowledged.
    const uint64_t queued = socket.known ? std::min<uint64_t>(socket.queued, bytesWritten_) : 0;
    const uint64_t acked = bytesWritten_ - queued;
    const bool drained = acked > bytesAcked_;
    if (queued == 0 || drained)
        drainedAt_ = now;
    bytesAcked_ = std::max(bytesAcked_, acked);
    if (now - drainedAt_ >= kStalledSendSeconds) {
        log(LogLevel::Warning,
            "Client %s: %llu bytes on the link undrained for %lld s (the last acknowledgement %u ms ago, %u "
            "segments out, %u probes, %u retransmissions), closing it",
            clientId_.c_str(), static_cast<unsigned long long>(queued), static_cast<long long>(now - drainedAt_),
            socket.lastAckMs, socket.unackedSegments, socket.probes, socket.retransmits);
        closeConnection(ConnectionLost);
        return ConnectionLost;
    }
    if (answerWithin_ == 0)
        return Success;
    if (pingEnd_ == 0 || acked < pingEnd_) {
        // Not with the peer yet: its time runs from when the bytes ahead of
        // it last moved (or it went out).
        if (pingEnd_ == 0 || drained)
            pingWaitFrom_ = now;
        return Success;
    }
    // The broker may get the PINGREQ only once whatever took the bytes
    // ahead of it has passed them on, at the slowest rate kept.
    const int64_t readBy = std::max(pingWaitFrom_ * 1000, pace_.readBy(pingEnd_));
    if (clock::nowMs() - readBy < answerWithin_ * 1000)
        return Success;
    log(LogLevel::Warning,
        "Client %s: the link did not answer its PINGREQ in time (%llu bytes ahead of it unanswered, allowed "
        "%lld s once the link had it), closing it",
        clientId_.c_str(), static_cast<unsigned long long>(pingEnd_ - std::min(pingEnd_, pace_.answeredUpTo())),
        static_cast<long long>((readBy + 999) / 1000 + answerWithin_ - pingWaitFrom_));
    closeConnection(1);
    return ConnectionLost;
}

// The keep-alive stays as long as the CONNECT says, and messages go again
// only after a reconnection; but one that waits long for its
// acknowledgement has the link checked, and a link that does not answer is
// closed, so the owner connects anew and the message goes again (DUP).
int Client::checkLinkForWaitingPublish(int64_t now)
{
    if (state_.load() != State::Connected)
        return Success;
    const std::optional<int64_t> oldest = flow_.oldestUnacknowledgedSince();
    if (!oldest || now - *oldest < kAckWaitBeforeProbeSeconds
        || (probeAt_ != 0 && now - probeAt_ < kAckWaitBeforeProbeSeconds))
        return Success;
    log(LogLevel::Debug, "Client %s: a publish waited %lld s for its acknowledgement, checking the link",
        clientId_.c_str(), static_cast<long long>(now - *oldest));
    probeAt_ = now;
    if (const int rc = askForAnswer(kProbeAnswerSeconds)) {
        closeConnection(rc);
        return rc;
    }
    return Success;
}

int Client::readPackets(int maxPackets)
{
    for (int i = 0; i < maxPackets; ++i) {
        const PacketReader::Status status = reader_.readFrom(sock_.load());
        if (status.bytes > 0) {
            // Any byte is the link's answer, a long packet still arriving included.
            lastIn_ = clock::now();
            answerWithin_ = 0;
            pingEnd_ = 0;
        }
        if (status.unexpectedErrno)
            log(LogLevel::Error, "Unkwon Error: %d", status.unexpectedErrno);
        if (status.rc == ProtocolError)
            log(LogLevel::Error, "Error: malformed packet from the broker (first byte 0x%02x, %d length bytes)",
                reader_.command(), reader_.lengthBytes());
        if (status.rc)
            return status.rc;
        if (!status.complete)
            return Success;
        Packet packet = reader_.take();
        const int rc = handlePacket(packet);
        if (rc)
            return rc;
        if (sock_.load() < 0)
            return Success;
    }
    return Success;
}

// ---- incoming packets ----

int Client::handlePacket(Packet& packet)
{
    switch (packet.type()) {
    case packet::Connack:
        return handleConnack(packet);
    case packet::Publish:
        return handlePublish(packet);
    case packet::Puback:
    case packet::Pubcomp:
        return handlePubackOrPubcomp(packet);
    case packet::Pubrec:
        return handlePubrec(packet);
    case packet::Pubrel:
        return handlePubrel(packet);
    case packet::Suback:
        return handleSuback(packet);
    case packet::Unsuback:
        return handleUnsuback(packet);
    case packet::Pingreq:
        if (const int rc = codec::parseEmpty(packet))
            return rc;
        log(LogLevel::Debug, "Client %s received PINGREQ", clientId_.c_str());
        return sendEmpty(packet::Pingresp, "PINGRESP");
    case packet::Pingresp:
        if (const int rc = codec::parseEmpty(packet))
            return rc;
        log(LogLevel::Debug, "Client %s received PINGRESP", clientId_.c_str());
        if (!pingEnds_.empty()) {
            pace_.answered(pingEnds_.front(), clock::nowMs());
            pingEnds_.pop_front();
        }
        return Success;
    default:
        log(LogLevel::Error, "Error: Unrecognised command %d\n", packet.type());
        return ProtocolError;
    }
}

int Client::handleConnack(Packet& packet)
{
    log(LogLevel::Debug, "Client %s received CONNACK", clientId_.c_str());
    uint8_t code = 0;
    if (const int rc = codec::parseConnack(packet, code))
        return rc;
    // One CONNACK per connection: a second one is a broken broker, not a
    // second acceptance to report.
    if (connackSeen_) {
        log(LogLevel::Error, "Error: second CONNACK on one connection");
        return ProtocolError;
    }
    connackSeen_ = true;
    pace_.answered(connectEnd_, clock::nowMs());
    pushEvent({Event::Kind::Connect, code, nullptr, {}});
    if (code == 0) {
        state_.store(State::Connected);
        return Success;
    }
    return code <= 5 ? ConnectionRefused : ProtocolError;
}

int Client::handlePublish(Packet& packet)
{
    codec::ReceivedPublish publish;
    if (const int rc = codec::parsePublish(packet, publish))
        return rc;
    log(LogLevel::Debug, "Client %s received PUBLISH (d%d, q%d, r%d, m%d, '%s', ... (%ld bytes))", clientId_.c_str(),
        publish.dup ? 1 : 0, publish.qos, publish.retain ? 1 : 0, publish.mid, publish.topic.c_str(),
        static_cast<long>(publish.payloadLength));

    std::shared_ptr<Message> message;
    try {
        message = std::make_shared<Message>();
    } catch (const std::bad_alloc&) {
        return NoMemory;
    }
    message->mid = publish.mid;
    message->qos = publish.qos;
    message->retain = publish.retain;
    message->topic = std::move(publish.topic);
    message->storage = packet.sharedBuffer();
    message->payload = packet.data() ? packet.data() + publish.payloadOffset : nullptr;
    message->payloadLength = publish.payloadLength;
    message->connection = connection_.load();

    switch (publish.qos) {
    case 0:
        pushEvent({Event::Kind::Message, 0, std::move(message), {}});
        return Success;
    case 1: {
        const int rc = deferredAck_.load() ? Success : sendWithMid(packet::Puback, publish.mid, "PUBACK");
        pushEvent({Event::Kind::Message, 0, std::move(message), {}});
        return rc;
    }
    default: {
        const int rc = sendWithMid(packet::Pubrec, publish.mid, "PUBREC");
        flow_.addIncoming(std::move(message), clock::now());
        return rc;
    }
    }
}

int Client::handlePubackOrPubcomp(Packet& packet)
{
    uint16_t mid = 0;
    if (const int rc = codec::parseMessageId(packet, mid))
        return rc;
    log(LogLevel::Debug, "Client %s received %s (Mid: %d)", clientId_.c_str(),
        packet.type() == packet::Puback ? "PUBACK" : "PUBCOMP", mid);
    noteAnswered(mid);
    const MessageFlow::Completion completion = flow_.completeOutgoing(mid);
    if (!completion.found)
        return Success;
    for (const MessageFlow::Send& send : completion.released) {
        if (const int rc = sendFor(send))
            return rc;
    }
    pushEvent({Event::Kind::Publish, mid, nullptr, {}});
    return Success;
}

int Client::handlePubrec(Packet& packet)
{
    uint16_t mid = 0;
    if (const int rc = codec::parseMessageId(packet, mid))
        return rc;
    log(LogLevel::Debug, "Client %s received PUBREC (Mid: %d)", clientId_.c_str(), mid);
    noteAnswered(mid);
    const auto send = flow_.receivedPubrec(mid, clock::now());
    if (!send)
        return NotFound;
    return sendFor(*send);
}

int Client::handlePubrel(Packet& packet)
{
    uint16_t mid = 0;
    if (const int rc = codec::parseMessageId(packet, mid))
        return rc;
    log(LogLevel::Debug, "Client %s received PUBREL (Mid: %d)", clientId_.c_str(), mid);
    if (auto message = flow_.releaseIncoming(mid))
        pushEvent({Event::Kind::Message, 0, std::move(message), {}});
    return sendWithMid(packet::Pubcomp, mid, "PUBCOMP");
}

int Client::handleSuback(Packet& packet)
{
    log(LogLevel::Debug, "Client %s received SUBACK", clientId_.c_str());
    uint16_t mid = 0;
    std::vector<int> granted;
    if (const int rc = codec::parseSuback(packet, mid, granted))
        return rc;
    noteAnswered(mid);
    pushEvent({Event::Kind::Subscribe, mid, nullptr, std::move(granted)});
    return Success;
}

int Client::handleUnsuback(Packet& packet)
{
    log(LogLevel::Debug, "Client %s received UNSUBACK", clientId_.c_str());
    uint16_t mid = 0;
    if (const int rc = codec::parseMessageId(packet, mid))
        return rc;
    noteAnswered(mid);
    pushEvent({Event::Kind::Unsubscribe, mid, nullptr, {}});
    return Success;
}

} // namespace mqtt
