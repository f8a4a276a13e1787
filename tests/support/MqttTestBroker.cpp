/*
 * One thread runs a poll loop that accepts connections, cuts their byte streams into MQTT packets,
 * records each packet and then answers it as the test's switches say. Test threads change those
 * switches, read the records and write bytes of their own; mutex_ covers this shared state, and a
 * connection's writeMutex keeps two writers from mixing their bytes. Connections stay in the list
 * until the destructor, so pointers and indexes to them hold while the broker lives. The last part
 * runs a real mosquitto process: it writes a configuration, launches the program and tries to
 * connect until the port answers.
 */
#include "tests/support/MqttTestBroker.h"

#include "tests/support/AppTest.h"
#include "tests/support/ToolRun.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QStandardPaths>
#include <QThread>

#include <cerrno>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

namespace testsupport {

// Held by pointer, so its address stays the same when the list grows. `closed`, `clientId` and
// `raw` are read and written under the broker's mutex_; `pending` belongs to the broker thread
// alone and needs no lock.
struct MqttTestBroker::Connection {
    int fd = -1;
    int index = 0;
    bool closed = false;
    QByteArray clientId; // from its CONNECT
    QByteArray pending;  // read, not yet a whole packet
    QByteArray raw;
    std::mutex writeMutex;
};

namespace {

// Listens on 127.0.0.1 with a port the system picks.
int listenOnFreePort(quint16& port)
{
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return -1;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 makes the system choose, so the number is known only after bind() and is read back
    // with getsockname().
    address.sin_port = 0;
    socklen_t length = sizeof address;
    if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || listen(fd, 16) != 0
        || getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        close(fd);
        return -1;
    }
    port = ntohs(address.sin_port);
    return fd;
}

// Big-endian, as MQTT sends its numbers: 0x01 0x2C gives 300. A body too short for two bytes at
// `at` gives 0 instead of a read past its end.
quint16 readUint16(const QByteArray& bytes, int at)
{
    if (at + 2 > bytes.size())
        return 0;
    return static_cast<quint16>((quint8(bytes[at]) << 8) | quint8(bytes[at + 1]));
}

QByteArray uint16Bytes(quint16 value)
{
    QByteArray bytes;
    bytes.append(char(value >> 8));
    bytes.append(char(value & 0xFF));
    return bytes;
}

} // namespace

// In a PUBLISH the id follows the topic and its two length bytes, so with the 7-byte topic
// "u/m/b/a" it is read at offset 9. In the acknowledgements it is the first thing in the body.
quint16 MqttTestBroker::Packet::messageId() const
{
    if (type() == 0x30) {
        if (qos() == 0)
            return 0;
        return readUint16(body, 2 + readUint16(body, 0));
    }
    return readUint16(body, 0);
}

QByteArray MqttTestBroker::Packet::topic() const
{
    return body.mid(2, readUint16(body, 0));
}

// A message id sits before the payload only with QoS above 0: after a 7-byte topic the payload
// starts at 11, or at 9 with QoS 0.
QByteArray MqttTestBroker::Packet::payload() const
{
    return body.mid(2 + readUint16(body, 0) + (qos() > 0 ? 2 : 0));
}

MqttTestBroker::MqttTestBroker()
{
    listenFd_ = listenOnFreePort(port_);
    if (listenFd_ < 0 || pipe2(wakePipe_, O_CLOEXEC) != 0)
        return;
    // Started last, because run() uses both descriptors at once. If either could not be made there
    // is no thread, and the destructor checks for that.
    thread_ = std::thread([this] { run(); });
}

MqttTestBroker::~MqttTestBroker()
{
    // The order matters: set the flag, wake the thread, join it, and only then close the
    // descriptors it polls.
    stopping_ = true;
    if (wakePipe_[1] >= 0) {
        // The loop polls without a timeout, so the flag alone would go unseen until some socket
        // had traffic.
        const char byte = 0;
        [[maybe_unused]] ssize_t n = write(wakePipe_[1], &byte, 1);
    }
    if (thread_.joinable())
        thread_.join();
    for (auto& connection : connections_)
        close(connection->fd);
    if (listenFd_ >= 0)
        close(listenFd_);
    for (int fd : wakePipe_) {
        if (fd >= 0)
            close(fd);
    }
}

void MqttTestBroker::run()
{
    while (!stopping_) {
        // The first two slots are fixed, so polled[i] belongs to fds[i + 2].
        std::vector<pollfd> fds{{listenFd_, POLLIN, 0}, {wakePipe_[0], POLLIN, 0}};
        std::vector<Connection*> polled;
        {
            std::lock_guard lock(mutex_);
            for (auto& connection : connections_) {
                // An ended connection keeps its descriptor, which would report end of stream on
                // every poll and make the loop spin.
                if (connection->closed)
                    continue;
                fds.push_back({connection->fd, POLLIN, 0});
                polled.push_back(connection.get());
            }
        }
        if (poll(fds.data(), fds.size(), -1) < 0) {
            if (errno == EINTR)
                continue;
            return;
        }
        if (fds[1].revents)
            return;
        if (fds[0].revents & POLLIN)
            acceptOne();
        for (size_t i = 0; i < polled.size(); ++i) {
            // Hang-ups and errors count as well as data, since it is the failing recv() that marks
            // the connection closed.
            if (fds[i + 2].revents)
                readFrom(*polled[i]);
        }
    }
}

void MqttTestBroker::acceptOne()
{
    const int fd = accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0)
        return;
    auto connection = std::make_unique<Connection>();
    connection->fd = fd;
    std::lock_guard lock(mutex_);
    // Nothing is removed from the list, so the index is also the position that rawBytes() and
    // isClosed() look up.
    connection->index = static_cast<int>(connections_.size());
    connections_.push_back(std::move(connection));
}

void MqttTestBroker::readFrom(Connection& connection)
{
    char buffer[65536];
    // The socket is a blocking one; without MSG_DONTWAIT a read that finds nothing would hold up
    // every other connection.
    const ssize_t n = recv(connection.fd, buffer, sizeof buffer, MSG_DONTWAIT);
    if (n < 0 && (errno == EAGAIN || errno == EINTR))
        return;
    if (n <= 0) {
        // The descriptor stays open until the broker ends, so a test's
        // send() never writes to a number the system gave to someone else.
        std::lock_guard lock(mutex_);
        connection.closed = true;
        return;
    }
    {
        std::lock_guard lock(mutex_);
        connection.raw.append(buffer, n);
    }
    connection.pending.append(buffer, n);

    // One read can bring several packets or a piece of one. Whole packets are cut off the front
    // one by one, and the rest waits in `pending` for the next read.
    for (;;) {
        const QByteArray& p = connection.pending;
        if (p.size() < 2)
            return;
        quint32 length = 0;
        quint32 multiplier = 1;
        int at = 1;
        bool whole = false;
        // The remaining length comes in up to four bytes, the lowest seven bits first, with the
        // high bit set while more follow: 0xC1 0x02 gives 65 + 2 * 128 = 321.
        while (at < p.size() && at <= 4) {
            const quint8 byte = quint8(p[at++]);
            length += (byte & 0x7F) * multiplier;
            multiplier *= 128;
            if (!(byte & 0x80)) {
                whole = true;
                break;
            }
        }
        if (!whole) {
            if (at > 4) { // a fifth length byte: not MQTT
                shutdown(connection.fd, SHUT_RDWR);
            }
            return;
        }
        if (quint32(p.size() - at) < length)
            return;
        // Header and body are taken out before remove(), because `p` refers to the buffer that it
        // shortens.
        const quint8 header = quint8(p[0]);
        const QByteArray body = p.mid(at, length);
        connection.pending.remove(0, at + int(length));
        handle(connection, header, body);
    }
}

// Records the packet before answering it, so a test that has seen the answer also finds the packet
// in packets(). The switches are copied under the lock, so one packet is handled under one set of
// them and the replies go out without mutex_ held.
void MqttTestBroker::handle(Connection& connection, quint8 header, const QByteArray& body)
{
    int connackCode;
    bool answerConnect;
    bool holdPubacks;
    bool silent;
    {
        std::lock_guard lock(mutex_);
        packets_.append({connection.index, header, body});
        connackCode = connackCode_;
        answerConnect = answerConnect_;
        holdPubacks = holdPubacks_;
        silent = silent_;
    }
    // Silence stops only the answers: the packet has been recorded by now.
    if (silent)
        return;

    const Packet packet{connection.index, header, body};
    switch (packet.type()) {
    case 0x10: {
        if (!answerConnect)
            return;
        const QByteArray name = body.mid(2, readUint16(body, 0));
        // After the name: level, flags and keep-alive, then the client id.
        const int idAt = 2 + name.size() + 4;
        {
            std::lock_guard lock(mutex_);
            connection.clientId = body.mid(idAt + 2, readUint16(body, idAt));
        }
        // Another protocol name is refused with code 1 (unacceptable protocol version), whatever
        // code the test has set.
        const int code = (name == "ZUZ" || name == "MQIsdp") ? connackCode : 1;
        // The explicit size keeps the zero byte, which would otherwise end the literal and leave
        // an empty array.
        reply(connection, frame(0x20, QByteArray("\x00", 1) + char(code)));
        return;
    }
    case 0x30:
        if (packet.qos() == 1 && !holdPubacks)
            reply(connection, withMessageId(0x40, packet.messageId()));
        else if (packet.qos() == 2)
            reply(connection, withMessageId(0x50, packet.messageId()));
        if (packet.qos() == 0 || (packet.qos() == 1 && !holdPubacks))
            route(packet);
        return;
    case 0x60:
        reply(connection, withMessageId(0x70, packet.messageId()));
        return;
    case 0x80:
        // For a request with one topic filter the last byte is the QoS asked for, and it is
        // granted unchanged.
        reply(connection, frame(0x90, uint16Bytes(packet.messageId()) + body.right(1)));
        return;
    case 0xA0:
        reply(connection, withMessageId(0xB0, packet.messageId()));
        return;
    case 0xC0:
        reply(connection, frame(0xD0, {}));
        return;
    case 0xE0:
        // A broker closes the connection on a DISCONNECT (the descriptor
        // stays open, see readFrom).
        shutdown(connection.fd, SHUT_RDWR);
        return;
    default:
        return;
    }
}

void MqttTestBroker::reply(Connection& connection, const QByteArray& bytes)
{
    // Held for the whole loop: send() may take only part of the bytes, and the broker thread and a
    // test may write to the same connection.
    std::lock_guard lock(connection.writeMutex);
    qsizetype done = 0;
    while (done < bytes.size()) {
        // MSG_NOSIGNAL turns a write to a closed peer into an error; the default SIGPIPE would end
        // the test process.
        const ssize_t n = ::send(connection.fd, bytes.constData() + done, size_t(bytes.size() - done), MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return;
        done += n;
    }
}

void MqttTestBroker::route(const Packet& packet)
{
    const QByteArray topic = packet.topic();
    // "u/m/bob/alice" gives four parts, with the recipient "bob" in parts[2]. A topic of another
    // shape goes nowhere.
    const QList<QByteArray> parts = topic.split('/');
    if (parts.size() != 4 || parts[0] != "u" || parts[1] != "m")
        return;
    Connection* target = nullptr;
    quint16 mid = 0;
    {
        std::lock_guard lock(mutex_);
        if (!routing_)
            return;
        // Newest first, so a client that reconnected under the same id gets the message on its
        // latest connection.
        for (auto it = connections_.rbegin(); it != connections_.rend() && !target; ++it) {
            if (!(*it)->closed && (*it)->clientId == parts[2])
                target = it->get();
        }
        if (!target)
            return; // nobody of that id is connected: a clean session drops it
        // MQTT allows no message id of 0, so after 65535 the count goes on with 1.
        if (++routedMid_ == 0)
            ++routedMid_;
        mid = routedMid_;
    }
    // Sent after mutex_ is released, because a full socket can block here and would then hold up
    // each call that needs the lock.
    reply(*target, publish(topic, packet.payload(), 1, mid));
}

// The last accepted connection, even if it has ended, or null before the first. The pointer can be
// used after the lock is gone because connections live as long as the broker.
MqttTestBroker::Connection* MqttTestBroker::newest() const
{
    std::lock_guard lock(mutex_);
    return connections_.empty() ? nullptr : connections_.back().get();
}

// As with the setters below, a change counts from the next packet handled; one already being
// handled keeps the values it copied.
void MqttTestBroker::setConnackCode(int code)
{
    std::lock_guard lock(mutex_);
    connackCode_ = code;
}

void MqttTestBroker::setRouting(bool routing)
{
    std::lock_guard lock(mutex_);
    routing_ = routing;
}

void MqttTestBroker::setAnswerConnect(bool answer)
{
    std::lock_guard lock(mutex_);
    answerConnect_ = answer;
}

void MqttTestBroker::setHoldPubacks(bool hold)
{
    std::lock_guard lock(mutex_);
    holdPubacks_ = hold;
}

void MqttTestBroker::setSilent(bool silent)
{
    std::lock_guard lock(mutex_);
    silent_ = silent;
}

void MqttTestBroker::send(const QByteArray& bytes)
{
    if (Connection* connection = newest())
        reply(*connection, bytes);
}

void MqttTestBroker::closeConnection()
{
    // Only shuts the socket down. The broker thread then reads the end of stream and marks the
    // connection, so isClosed() turns true a little later.
    if (Connection* connection = newest())
        shutdown(connection->fd, SHUT_RDWR);
}

void MqttTestBroker::closeConnection(const QByteArray& clientId)
{
    std::lock_guard lock(mutex_);
    for (auto it = connections_.rbegin(); it != connections_.rend(); ++it) {
        if (!(*it)->closed && (*it)->clientId == clientId) {
            shutdown((*it)->fd, SHUT_RDWR);
            return;
        }
    }
}

QList<MqttTestBroker::Packet> MqttTestBroker::packets() const
{
    std::lock_guard lock(mutex_);
    return ownCopy(packets_);
}

// Works on a copy of the records. The type is compared without its flag bits, so 0x30 finds each
// PUBLISH whatever its QoS.
QList<MqttTestBroker::Packet> MqttTestBroker::packets(quint8 type) const
{
    QList<Packet> matching;
    for (const Packet& packet : packets()) {
        if (packet.type() == type)
            matching.append(packet);
    }
    return matching;
}

QList<MqttTestBroker::Packet> MqttTestBroker::packets(quint8 type, int connection) const
{
    QList<Packet> matching;
    for (const Packet& packet : packets(type)) {
        if (packet.connection == connection)
            matching.append(packet);
    }
    return matching;
}

QByteArray MqttTestBroker::rawBytes(int connection) const
{
    std::lock_guard lock(mutex_);
    if (connection < 0 || connection >= int(connections_.size()))
        return {};
    return connections_[size_t(connection)]->raw;
}

int MqttTestBroker::connectionCount() const
{
    std::lock_guard lock(mutex_);
    return int(connections_.size());
}

bool MqttTestBroker::isClosed(int connection) const
{
    std::lock_guard lock(mutex_);
    // An index not accepted yet counts as not closed, so a test can ask before the client
    // connects.
    if (connection < 0 || connection >= int(connections_.size()))
        return false;
    return connections_[size_t(connection)]->closed;
}

QByteArray MqttTestBroker::frame(quint8 header, const QByteArray& body)
{
    QByteArray bytes(1, char(header));
    quint32 length = quint32(body.size());
    // Writes the length as readFrom() reads it: 321 becomes 0xC1 0x02. The body runs at least
    // once, because an empty packet still needs its one zero length byte.
    do {
        quint8 digit = length % 128;
        length /= 128;
        if (length > 0)
            digit |= 0x80;
        bytes.append(char(digit));
    } while (length > 0);
    return bytes + body;
}

QByteArray MqttTestBroker::publish(const QByteArray& topic, const QByteArray& payload, int qos, quint16 mid, bool dup)
{
    QByteArray body = uint16Bytes(quint16(topic.size())) + topic;
    if (qos > 0)
        body += uint16Bytes(mid);
    body += payload;
    // QoS sits in bits 1 and 2 and the repeat flag in bit 3: QoS 1 gives 0x32, and 0x3A when `dup`
    // is set. With QoS 0 `mid` is not sent.
    return frame(quint8(0x30 | (qos << 1) | (dup ? 0x08 : 0)), body);
}

QByteArray MqttTestBroker::withMessageId(quint8 header, quint16 mid)
{
    return frame(header, uint16Bytes(mid));
}

// ---- the Debian broker ----

QString MosquittoProcess::executable()
{
    QString path = QStandardPaths::findExecutable("mosquitto");
    // The sbin directories are often missing from an ordinary user's PATH, so they are searched by
    // name.
    if (path.isEmpty())
        path = QStandardPaths::findExecutable("mosquitto", {"/usr/sbin", "/usr/local/sbin"});
    return path;
}

MosquittoProcess::MosquittoProcess() = default;

MosquittoProcess::~MosquittoProcess()
{
    stop();
}

bool MosquittoProcess::running()
{
    if (pid_ <= 0)
        return false;
    int status = 0;
    // 0 means the child still runs. Otherwise it has been reaped and its number may be reused, so
    // pid_ is cleared before stop() could signal a stranger.
    if (waitpid(pid_, &status, WNOHANG) == 0)
        return true;
    pid_ = -1;
    return false;
}

// Waits up to `ms` for the broker to end.
bool MosquittoProcess::ended(int ms)
{
    QDeadlineTimer deadline(ms);
    while (running() && !deadline.hasExpired())
        QThread::msleep(5);
    return !running();
}

void MosquittoProcess::stop()
{
    if (!running())
        return;
    kill(pid_, SIGTERM);
    // Three seconds to end by itself, then SIGKILL; the second wait also reaps the child.
    if (!ended(3000)) {
        kill(pid_, SIGKILL);
        ended(3000);
    }
}

// Started by startChild(), not QProcess: see there why.
bool MosquittoProcess::launch(const QString& program, const QString& config)
{
    const int null = open("/dev/null", O_RDWR | O_CLOEXEC);
    if (null < 0)
        return false;
    const pid_t pid = startChild(program, {QStringLiteral("-c"), config}, null, null, null);
    ::close(null);
    if (pid < 0)
        return false;
    pid_ = pid;
    return true;
}

bool MosquittoProcess::start(QString* error)
{
    const QString program = executable();
    if (program.isEmpty()) {
        if (error)
            *error = "mosquitto is not installed";
        return false;
    }
    // A port picked free may be taken by someone else before the broker
    // binds it; then the broker ends at once and another port is tried.
    for (int attempt = 0; attempt < 5; ++attempt) {
        quint16 port = 0;
        const int probe = listenOnFreePort(port);
        if (probe < 0)
            continue;
        // The probe only finds a number; it must let go of the port before the broker can bind it.
        close(probe);

        const QString config = dir_.filePath(QString("mosquitto-%1.conf").arg(port));
        QFile file(config);
        if (!file.open(QIODevice::WriteOnly))
            break;
        file.write(QString("listener %1 127.0.0.1\nallow_anonymous true\npersistence false\nlog_dest none\n")
                       .arg(port)
                       .toUtf8());
        file.write(extraConfiguration_.toUtf8());
        // Closing writes out the buffered text, which must be on disk before the broker reads it.
        file.close();

        if (!launch(program, config))
            continue;
        QDeadlineTimer deadline(5000);
        // running() ends the wait early when the broker has quit, for example over a taken port.
        while (!deadline.hasExpired() && running()) {
            const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
            sockaddr_in address{};
            address.sin_family = AF_INET;
            address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            address.sin_port = htons(port);
            const bool accepted = ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
            close(fd);
            if (accepted) {
                port_ = port;
                return true;
            }
            // Serves as the pause between two tries, cut short if the broker ends.
            ended(20);
        }
        // A broker that runs but never accepted is ended here, so the next try does not leave it
        // behind.
        stop();
    }
    if (error)
        *error = "mosquitto did not start on a loopback port";
    return false;
}

} // namespace testsupport
