#include "tests/support/HttpStandIn.h"

#include "tests/support/AppTest.h"
#include "tests/support/SocketWrites.h"

#include "platform/net/HttpActivity.h"
#include "tests/support/Waits.h"

#include <httplib.h>

#include <QHash>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

namespace testsupport {

namespace {

// Scripted paths and expected paths both pass through here, so "api/x" and "/api/x" name the same
// resource; an empty path becomes "/".
QString normalisedPath(const QString& path)
{
    return path.startsWith('/') ? path : QLatin1Char('/') + path;
}

// The socket of one connection as httplib's Stream: it keeps a copy of every
// byte httplib reads (so the request's raw bytes can be recorded) and can
// swallow httplib's answer when the script wants a broken one instead.
class ConnectionStream : public httplib::Stream {
public:
    // Borrows the socket and the stop flag: process_and_close_socket closes the descriptor, and
    // the flag must outlive the stream.
    ConnectionStream(int fd, const std::atomic<bool>& stopping) : fd_(fd), stopping_(stopping) {}

    // Bytes already taken from the socket but not yet handed to httplib, for instance the start of
    // a second request that arrived together with the first.
    bool hasBuffered() const { return position_ < buffer_.size(); }

    // Waits for the next request on a kept-alive connection; false when the
    // peer closed it, it stayed idle too long or the server stops.
    bool waitForNextRequest()
    {
        // poll() knows nothing of bytes that already left the socket, so a request waiting in the
        // buffer has to be noticed first.
        if (hasBuffered())
            return true;
        // Up to 250 steps of 20 ms, 5 s in all, so a stop is noticed within about one step.
        for (int waited = 0; waited < 5000 && !stopping_; waited += 20) {
            pollfd p{fd_, POLLIN, 0};
            const int ready = ::poll(&p, 1, 20);
            if (ready < 0)
                return false;
            if (ready > 0) {
                char byte;
                // A closed connection also polls as readable; peeking tells the two apart (0 means
                // closed) and leaves the byte in the socket for read().
                return ::recv(fd_, &byte, 1, MSG_PEEK) > 0;
            }
        }
        return false;
    }

    // Resets what belongs to one request. The read buffer stays as it is, because it may already
    // hold bytes of the next one.
    void beginRequest()
    {
        captured_.clear();
        suppressWrites_ = false;
    }
    QByteArray captured() const { return captured_; }
    void suppressWrites() { suppressWrites_ = true; }

    bool sendAll(const char* data, size_t size) { return testsupport::sendAll(fd_, data, size); }

    bool is_readable() const override { return hasBuffered() || waitReadable(5000); }
    bool is_writable() const override
    {
        pollfd p{fd_, POLLOUT, 0};
        return ::poll(&p, 1, 5000) > 0;
    }

    // Hands out buffered bytes and refills from the socket only when none are left. Returns 0 when
    // the peer closed and -1 on a time-out or a stop; a failed recv() is passed on as its negative
    // result.
    ssize_t read(char* ptr, size_t size) override
    {
        if (!hasBuffered()) {
            if (!waitReadable(5000))
                return -1;
            buffer_.resize(16384);
            const ssize_t received = ::recv(fd_, buffer_.data(), buffer_.size(), 0);
            if (received <= 0) {
                // The buffer was just grown to its full size; left so, hasBuffered() would offer
                // 16384 bytes that never arrived.
                buffer_.clear();
                position_ = 0;
                return received;
            }
            buffer_.resize(size_t(received));
            position_ = 0;
        }
        const size_t n = std::min(size, buffer_.size() - position_);
        std::memcpy(ptr, buffer_.data() + position_, n);
        position_ += n;
        // Records only what httplib consumed, not what was received, so bytes of a following
        // request don't end up in this one's record.
        captured_.append(ptr, qsizetype(n));
        return ssize_t(n);
    }

    ssize_t write(const char* ptr, size_t size) override
    {
        // Claims success, so httplib finishes the request as usual while nothing reaches the
        // client.
        if (suppressWrites_)
            return ssize_t(size);
        return sendAll(ptr, size) ? ssize_t(size) : -1;
    }

    void get_remote_ip_and_port(std::string& ip, int& port) const override { address(false, ip, port); }
    void get_local_ip_and_port(std::string& ip, int& port) const override { address(true, ip, port); }
    socket_t socket() const override { return fd_; }

private:
    // True also when the peer closed, since the following recv() reports that; false after `ms`,
    // on a poll error or when the server stops.
    bool waitReadable(int ms) const
    {
        for (int waited = 0; waited < ms && !stopping_; waited += 20) {
            pollfd p{fd_, POLLIN, 0};
            const int ready = ::poll(&p, 1, 20);
            if (ready != 0)
                return ready > 0;
        }
        return false;
    }

    // Leaves `ip` and `port` untouched when the socket has no such address. Reading it as IPv4
    // fits because the server binds to 127.0.0.1.
    void address(bool local, std::string& ip, int& port) const
    {
        sockaddr_in addr{};
        socklen_t length = sizeof(addr);
        const int rc = local ? ::getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &length)
                             : ::getpeername(fd_, reinterpret_cast<sockaddr*>(&addr), &length);
        if (rc != 0)
            return;
        char text[INET_ADDRSTRLEN] = {};
        ::inet_ntop(AF_INET, &addr.sin_addr, text, sizeof(text));
        ip = text;
        port = ntohs(addr.sin_port);
    }

    int fd_;
    const std::atomic<bool>& stopping_;
    std::vector<char> buffer_;
    size_t position_ = 0;
    QByteArray captured_;
    bool suppressWrites_ = false;
};

// What to do with the connection once httplib has handled a request.
struct AfterRequest {
    // Stays Answer unless Impl::handle says otherwise, which also covers requests httplib turns
    // down before any handler runs.
    StandInReply::Kind kind = StandInReply::Kind::Answer;
    StandInReply reply;   // RawBytes and Stream: what to write
    bool handled = false; // a request reached the handler and was recorded
};

// Writes without blocking for long, so a client that stops reading cannot
// hold the server when it stops; false once the client is gone.
bool sendWhileOpen(int fd, const char* data, size_t size, const std::atomic<bool>& stopping)
{
    // Each round waits at most 20 ms for room and then sends what fits. A partial send moves
    // `data` on, and a full socket buffer leads back to the stop check instead of blocking.
    while (size > 0) {
        if (stopping)
            return false;
        pollfd p{fd, POLLOUT, 0};
        const int ready = ::poll(&p, 1, 20);
        if (ready < 0 || (ready > 0 && (p.revents & (POLLERR | POLLHUP))))
            return false;
        if (ready == 0)
            continue;
        // MSG_NOSIGNAL turns a write to a closed connection into an error; without it SIGPIPE
        // would end the whole test process.
        const ssize_t sent = ::send(fd, data, size, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (sent < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
            continue;
        if (sent <= 0)
            return false;
        data += sent;
        size -= size_t(sent);
    }
    return true;
}

// Waits up to `ms` for the client to close the connection; true when it did.
bool closedWithin(int fd, int ms, const std::atomic<bool>& stopping)
{
    // The last wait is cut to what remains: for 50 ms the polls last 20, 20 and 10 ms. A poll
    // lasts at least 1 ms, so 40 ms takes 20, 20 and 1.
    for (int waited = 0; waited <= ms && !stopping; waited += 20) {
        pollfd p{fd, POLLIN | POLLRDHUP, 0};
        if (::poll(&p, 1, std::min(20, std::max(1, ms - waited))) == 0)
            continue;
        // Whatever the client still sends is read and dropped, because the end of its stream only
        // shows once the bytes ahead of it are gone.
        char scratch[4096];
        const ssize_t read = ::recv(fd, scratch, sizeof(scratch), MSG_DONTWAIT);
        if (read == 0 || (read < 0 && errno != EAGAIN && errno != EWOULDBLOCK))
            return true;
    }
    // A stop counts as closed, so streamBody() leaves its loop instead of waiting for a client
    // that may never go.
    return stopping;
}

// A Stream reply's body; the bytes written before the client closed.
// `streamed` counts them as they go out.
qint64 streamBody(int fd, const StandInReply& reply, const std::atomic<bool>& stopping, std::atomic<qint64>& streamed)
{
    // Counts body bytes only, without the head, and only in whole writes: a chunk broken off
    // midway adds nothing here or to `streamed`.
    qint64 sent = 0;
    if (!sendWhileOpen(fd, reply.raw.constData(), size_t(reply.raw.size()), stopping))
        return sent;
    for (;;) {
        // The limit is reached, so the connection stays open and silent, checked in waits of 1 s
        // until the client closes or the server stops. A limit of 0 sends the head alone; a
        // negative one never gets here.
        if (reply.streamBytes >= 0 && sent >= reply.streamBytes) {
            if (closedWithin(fd, 1000, stopping))
                return sent;
            continue;
        }
        // The pause between chunks doubles as the watch for a closing client. The first
        // `burstBytes` go out without pauses; with 0 of them the first chunk waits too.
        if (reply.everyMs > 0 && sent >= reply.burstBytes && closedWithin(fd, reply.everyMs, stopping))
            return sent;
        // The last chunk is cut to hit the limit exactly. With chunks of 65545 bytes and a limit
        // of 67108864, 1023 go out whole and the next is cut to 56329 bytes.
        const qint64 size =
            reply.streamBytes < 0 ? reply.chunk.size() : std::min<qint64>(reply.chunk.size(), reply.streamBytes - sent);
        if (size <= 0 || !sendWhileOpen(fd, reply.chunk.constData(), size_t(size), stopping))
            return sent;
        sent += size;
        streamed += size;
    }
}

// The way from httplib's handler back to the connection it runs for, since the handler only gets
// the request and the response. It works because process_request() calls the handler on the same
// thread; both are null outside that call.
thread_local ConnectionStream* tConnection = nullptr;
thread_local AfterRequest* tAfter = nullptr;

// httplib's server with our own connection loop, so every request is read
// through ConnectionStream.
class Engine : public httplib::Server {
public:
    // Keeps references to the flag and the counters, so their owner must declare them before the
    // engine. `streamEnded` is called on a worker thread and has to do its own locking.
    Engine(const std::atomic<bool>& stopping, std::atomic<int>& replies, std::atomic<qint64>& streamed,
           std::function<void(qint64)> streamEnded)
        : stopping_(stopping)
        , replies_(replies)
        , streamed_(streamed)
        , streamEnded_(std::move(streamEnded))
    {
        // Every open connection holds a worker while it idles between
        // requests (up to 5 s); a client whose next request goes out before
        // the last reply was read opens another one. The library's few
        // workers (8 here) then leave a new connection waiting that long.
        new_task_queue = [] { return new httplib::ThreadPool(32); };
    }

private:
    // Serves one connection on a worker thread from its first request until it is closed. Only an
    // ordinary answer can keep it open for another request; raw bytes, streams and closing without
    // an answer end it.
    bool process_and_close_socket(socket_t sock) override
    {
        ConnectionStream stream(sock, stopping_);
        // A request whose answer is the connection closing counts as
        // replied once the socket is closed.
        bool repliedOnClose = false;
        while (!stopping_ && stream.waitForNextRequest()) {
            AfterRequest after;
            tConnection = &stream;
            tAfter = &after;
            stream.beginRequest();
            bool closed = false;
            const bool ok = process_request(stream, false, closed, {});
            tConnection = nullptr;
            tAfter = nullptr;
            // Written only now, after process_request() has returned, so the scripted bytes follow
            // the whole exchange with httplib, whose own answer was swallowed.
            if (after.kind == StandInReply::Kind::RawBytes)
                stream.sendAll(after.reply.raw.constData(), size_t(after.reply.raw.size()));
            if (after.kind == StandInReply::Kind::Stream) {
                const qint64 sent = streamBody(sock, after.reply, stopping_, streamed_);
                // A stream cut off by stop() is not reported, so the list of ended streams shows
                // what clients did rather than the shutdown.
                if (!stopping_)
                    streamEnded_(sent);
            }
            const bool keepOpen = after.kind == StandInReply::Kind::Answer && ok && !closed;
            // Requests that never reached the handler are not counted, which keeps the number of
            // replies comparable with the number of recorded requests.
            if (after.handled && keepOpen)
                ++replies_;
            if (!keepOpen) {
                repliedOnClose = after.handled;
                break;
            }
        }
        ::shutdown(sock, SHUT_RDWR);
        ::close(sock);
        // Counted after close(), so a test that waits for this reply knows the connection is
        // already gone on the server's side.
        if (repliedOnClose)
            ++replies_;
        return true;
    }

    const std::atomic<bool>& stopping_;
    std::atomic<int>& replies_;
    std::atomic<qint64>& streamed_;
    std::function<void(qint64)> streamEnded_;
};

QString fromStd(const std::string& text)
{
    return QString::fromUtf8(text.data(), qsizetype(text.size()));
}

StandInHeaders headersFromHead(const QByteArray& head)
{
    StandInHeaders headers;
    const QList<QByteArray> lines = head.split('\n');
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QByteArray line = lines[i].trimmed();
        const int colon = line.indexOf(':');
        if (colon > 0)
            headers.append({line.left(colon).trimmed(), line.mid(colon + 1).trimmed()});
    }
    return headers;
}

} // namespace

// Keeps order and repeated names. "a=1+2%2B3&b" gives a = "1 2+3" and b = "".
StandInFields decodeUrlEncoded(const QByteArray& text)
{
    StandInFields fields;
    for (const QByteArray& pair : text.split('&')) {
        if (pair.isEmpty())
            continue;
        const int equals = pair.indexOf('=');
        QByteArray name = equals < 0 ? pair : pair.left(equals);
        QByteArray value = equals < 0 ? QByteArray() : pair.mid(equals + 1);
        // Must come before the percent decoding, or a plus sent as %2B would turn into a blank as
        // well.
        name.replace('+', ' ');
        value.replace('+', ' ');
        fields.append({QString::fromUtf8(QByteArray::fromPercentEncoding(name)),
                       QString::fromUtf8(QByteArray::fromPercentEncoding(value))});
    }
    return fields;
}

// The first header of that name wins. A missing header and an empty one look the same to the
// caller.
QByteArray StandInRequest::header(const QByteArray& name) const
{
    for (const auto& [key, value] : headers) {
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            return value;
    }
    return {};
}

// Looks in the urlencoded form first, then in the multipart parts without a file name, then in the
// query; the first hit wins. Empty when nothing is found, so use fieldNames() or hasQueryItem() to
// tell a missing field from an empty one.
QString StandInRequest::field(const QString& name) const
{
    for (const auto& [key, value] : formFields) {
        if (key == name)
            return value;
    }
    for (const StandInPart& part : parts) {
        if (part.name == name && part.fileName.isEmpty())
            return QString::fromUtf8(part.data);
    }
    for (const auto& [key, value] : queryItems) {
        if (key == name)
            return value;
    }
    return {};
}

// Names file parts too, though field() skips their content, and leaves query items out.
QStringList StandInRequest::fieldNames() const
{
    QStringList names;
    for (const auto& field : formFields)
        names.append(field.first);
    for (const StandInPart& part : parts)
        names.append(part.name);
    return names;
}

StandInReply StandInReply::json(const QByteArray& body, int status)
{
    StandInReply reply;
    reply.body = body;
    reply.status = status;
    return reply;
}

// With an empty `contentType` the answer carries no Content-Type that was set here; see the end of
// Impl::handle.
StandInReply StandInReply::text(const QByteArray& body, const QByteArray& contentType, int status)
{
    StandInReply reply;
    reply.body = body;
    reply.contentType = contentType;
    reply.status = status;
    return reply;
}

// The request is still recorded, and it counts as replied once the connection is closed.
StandInReply StandInReply::closeWithoutAnswer()
{
    StandInReply reply;
    reply.kind = Kind::CloseWithoutAnswer;
    return reply;
}

StandInReply StandInReply::rawBytes(const QByteArray& raw)
{
    StandInReply reply;
    reply.kind = Kind::RawBytes;
    reply.raw = raw;
    return reply;
}

// `head` goes out once and unchanged, so it must bring its own status line and closing blank line.
// `chunk` is then repeated up to `streamBytes` bytes, or without limit when that is negative,
// `everyMs` apart.
StandInReply StandInReply::stream(const QByteArray& head, const QByteArray& chunk, qint64 streamBytes, int everyMs)
{
    StandInReply reply;
    reply.kind = Kind::Stream;
    reply.raw = head;
    reply.chunk = chunk;
    reply.streamBytes = streamBytes;
    reply.everyMs = everyMs;
    return reply;
}

StandInReply StandInReply::delayed(int ms) const
{
    StandInReply reply = *this;
    reply.delayMs = ms;
    return reply;
}

// Returns a copy, as delayed() does, so the two can be chained. The hold comes first and the delay
// starts after the release.
StandInReply StandInReply::heldBack() const
{
    StandInReply reply = *this;
    reply.held = true;
    return reply;
}

struct HttpStandIn::Impl {
    std::atomic<bool> stopping{false};
    std::atomic<int> replies{0};
    std::atomic<qint64> streamed{0};
    // Declared after the three atomics it refers to. The callback also uses members declared
    // further down, which are destroyed before the engine, so the threads must have ended by then;
    // the destructor of HttpStandIn sees to that through stop().
    Engine server{stopping, replies, streamed, [this](qint64 sent) {
                      std::lock_guard lock(mutex);
                      endedStreams.append(sent);
                  }};
    std::thread thread;
    int port = 0;

    mutable std::mutex mutex;
    std::condition_variable heldChanged; // with mutex
    // Stays true after a release, so later held replies pass straight through until holdAgain().
    bool released = false;
    int held = 0;
    QList<StandInRequest> requests;
    QList<qint64> endedStreams;
    QHash<QString, std::deque<StandInReply>> byCommand;
    QHash<QString, std::deque<StandInReply>> byMethodAndPath;
    QHash<QString, std::deque<StandInReply>> byPath;
    StandInReply fallback = StandInReply::json("{}", 404);

    // The last reply is never removed and answers all further requests: a script of A, B gives A,
    // B, B and so on. The queue must not be empty, and the caller holds the mutex.
    static StandInReply take(std::deque<StandInReply>& queue)
    {
        StandInReply reply = queue.front();
        if (queue.size() > 1)
            queue.pop_front();
        return reply;
    }

    // The most specific script wins: command, then method with path, then path alone, then the
    // fallback. An empty list of replies counts as no script, so the search moves on to the next
    // table.
    StandInReply choose(const StandInRequest& request)
    {
        std::lock_guard lock(mutex);
        const QString command = request.field(QStringLiteral("commandtype"));
        if (!command.isEmpty()) {
            if (auto it = byCommand.find(command); it != byCommand.end() && !it->empty())
                return take(*it);
        }
        if (auto it = byMethodAndPath.find(request.method + QLatin1Char(' ') + request.path);
            it != byMethodAndPath.end() && !it->empty())
            return take(*it);
        if (auto it = byPath.find(request.path); it != byPath.end() && !it->empty())
            return take(*it);
        return fallback;
    }

    // Runs on the worker thread of the connection. `reader` is null for the routes that take no
    // body; otherwise the body is still unread and has to be fetched here.
    void handle(const httplib::Request& req, httplib::Response& res, const httplib::ContentReader* reader)
    {
        StandInRequest request;
        request.receivedMs =
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
                .count();
        request.method = fromStd(req.method);
        request.path = fromStd(req.path);
        const std::string::size_type question = req.target.find('?');
        if (question != std::string::npos) {
            request.query = fromStd(req.target.substr(question + 1));
            request.queryItems = decodeUrlEncoded(request.query.toUtf8());
        }
        for (const auto& [name, value] : req.params)
            request.serverParams.append({fromStd(name), fromStd(value)});

        QByteArray decodedBody;
        if (reader && req.is_multipart_form_data()) {
            (*reader)(
                [&](const httplib::MultipartFormData& file) {
                    request.parts.append(
                        StandInPart{fromStd(file.name), fromStd(file.filename), fromStd(file.content_type), {}});
                    return true;
                },
                [&](const char* data, size_t size) {
                    // Content follows the header callback of its part, so last() is the part it
                    // belongs to. One part may come in several pieces.
                    request.parts.last().data.append(data, qsizetype(size));
                    return true;
                });
        } else if (reader) {
            (*reader)([&](const char* data, size_t size) {
                decodedBody.append(data, qsizetype(size));
                return true;
            });
        } else {
            decodedBody = QByteArray(req.body.data(), qsizetype(req.body.size()));
        }

        // Taken only after the body was read, because the stream records bytes as httplib consumes
        // them; earlier it would hold little more than the head.
        const QByteArray raw = tConnection ? tConnection->captured() : QByteArray();
        const qsizetype headEnd = raw.indexOf("\r\n\r\n");
        request.headers = headersFromHead(headEnd < 0 ? raw : raw.left(headEnd));
        // The body exactly as it came, except a chunked one, which is kept decoded.
        request.body = req.is_multipart_form_data() && headEnd >= 0 ? raw.mid(headEnd + 4) : decodedBody;
        // Only the start is compared, since a charset may follow the type.
        if (request.header("Content-Type").toLower().startsWith("application/x-www-form-urlencoded"))
            request.formFields = decodeUrlEncoded(decodedBody);

        // Chosen before the request is recorded: once a test can see the request, scripting new
        // replies no longer changes the answer to it. choose() locks the mutex itself, so it must
        // not be held here.
        const StandInReply reply = choose(request);
        {
            std::lock_guard lock(mutex);
            requests.append(request);
        }
        if (tAfter)
            tAfter->handled = true;
        if (reply.held) {
            std::unique_lock lock(mutex);
            // The request is already recorded at this point, so a test that needs it to be waiting
            // here should check heldCount(). stop() sets its flag without a notify; the 20 ms
            // time-out is what lets this loop see it.
            ++held;
            while (!released && !stopping)
                heldChanged.wait_for(lock, std::chrono::milliseconds(20));
            --held;
        }
        for (int waited = 0; waited < reply.delayMs && !stopping; waited += 5)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));

        // httplib completes its own answer after the return, so its writes are silenced first. The
        // reply is copied into tAfter for process_and_close_socket(), which acts on it once
        // httplib is done.
        if (reply.kind != StandInReply::Kind::Answer) {
            if (tConnection)
                tConnection->suppressWrites();
            if (tAfter) {
                tAfter->kind = reply.kind;
                tAfter->reply = reply;
            }
            return;
        }
        res.status = reply.status;
        for (const auto& [name, value] : reply.headers)
            res.set_header(name.toStdString(), value.toStdString());
        // set_content() would add a Content-Type header; assigning the body directly sends the
        // bytes without naming a type.
        if (reply.contentType.isEmpty())
            res.body.assign(reply.body.constData(), size_t(reply.body.size()));
        else
            res.set_content(reply.body.constData(), size_t(reply.body.size()), reply.contentType.toStdString());
    }
};

HttpStandIn::HttpStandIn() : d(std::make_unique<Impl>())
{
    // Both handlers capture `this` and run on worker threads, so the server must be stopped before
    // the object goes away.
    auto plain = [this](const httplib::Request& req, httplib::Response& res) { d->handle(req, res, nullptr); };
    auto reading = [this](const httplib::Request& req, httplib::Response& res, const httplib::ContentReader& reader) {
        d->handle(req, res, &reader);
    };
    d->server.Get(".*", plain);
    d->server.Options(".*", plain);
    d->server.Post(".*", reading);
    d->server.Put(".*", reading);
    d->server.Patch(".*", reading);
    d->server.Delete(".*", reading);
    d->port = d->server.bind_to_any_port("127.0.0.1");
    // Without a port no thread is started; stop() copes with that by asking joinable().
    if (d->port <= 0)
        return;
    d->thread = std::thread([this] { d->server.listen_after_bind(); });
    // stop() only reaches a server that is already running.
    for (int waited = 0; waited < 5000 && !d->server.is_running(); ++waited)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

HttpStandIn::~HttpStandIn()
{
    stop();
}

// May be called more than once. The flag comes first: it frees workers that hold, delay or stream
// a reply, and the join would otherwise wait for them. The recorded requests stay readable
// afterwards.
void HttpStandIn::stop()
{
    d->stopping = true;
    d->server.stop();
    if (d->thread.joinable())
        d->thread.join();
}

quint16 HttpStandIn::port() const
{
    return quint16(d->port);
}

QString HttpStandIn::baseUrl() const
{
    return QStringLiteral("http://127.0.0.1:%1/").arg(d->port);
}

QString HttpStandIn::serverAddress() const
{
    return QStringLiteral("http://127.0.0.1:%1").arg(d->port);
}

// Replaces the earlier script of this command, including replies not yet used. The command is what
// field() finds as "commandtype", so it may come from a form, a part or the query.
void HttpStandIn::onCommand(const QString& commandtype, const QList<StandInReply>& replies)
{
    std::lock_guard lock(d->mutex);
    d->byCommand[commandtype] = std::deque<StandInReply>(replies.begin(), replies.end());
}

// The key has to be built just as choose() builds it, for example "GET /api/x".
void HttpStandIn::on(const QString& method, const QString& path, const QList<StandInReply>& replies)
{
    std::lock_guard lock(d->mutex);
    d->byMethodAndPath[method.toUpper() + QLatin1Char(' ') + normalisedPath(path)] =
        std::deque<StandInReply>(replies.begin(), replies.end());
}

void HttpStandIn::onPath(const QString& path, const QList<StandInReply>& replies)
{
    std::lock_guard lock(d->mutex);
    d->byPath[normalisedPath(path)] = std::deque<StandInReply>(replies.begin(), replies.end());
}

void HttpStandIn::setFallback(const StandInReply& reply)
{
    std::lock_guard lock(d->mutex);
    d->fallback = reply;
}

// Lets the waiting requests go, and later ones too until holdAgain(). They leave as their threads
// wake, so wait for heldCount() to reach 0 before holding again.
void HttpStandIn::releaseHeld()
{
    {
        std::lock_guard lock(d->mutex);
        d->released = true;
    }
    d->heldChanged.notify_all();
}

void HttpStandIn::holdAgain()
{
    std::lock_guard lock(d->mutex);
    d->released = false;
}

int HttpStandIn::heldCount() const
{
    std::lock_guard lock(d->mutex);
    return d->held;
}

QList<StandInRequest> HttpStandIn::requests() const
{
    std::lock_guard lock(d->mutex);
    return ownCopy(d->requests);
}

// Filters a snapshot: requests() takes the mutex, which cannot be locked twice by one thread, so
// none of the filters here lock it themselves.
QList<StandInRequest> HttpStandIn::requestsOf(const QString& commandtype) const
{
    QList<StandInRequest> found;
    for (const StandInRequest& request : requests())
        if (request.field(QStringLiteral("commandtype")) == commandtype)
            found << request;
    return found;
}

int HttpStandIn::requestCount() const
{
    std::lock_guard lock(d->mutex);
    return int(d->requests.size());
}

StandInRequest HttpStandIn::lastRequest() const
{
    std::lock_guard lock(d->mutex);
    return d->requests.isEmpty() ? StandInRequest() : d->requests.last();
}

// Restarts the reply count together with the records, so let replies under way finish first or
// they add to the new count. The totals of streamed bytes and ended streams carry on, and so do
// the scripts.
void HttpStandIn::clearRequests()
{
    std::lock_guard lock(d->mutex);
    d->requests.clear();
    d->replies = 0;
}

// Tells that requests were recorded, not that they were answered; waitForReplies() covers that.
bool HttpStandIn::waitForRequests(int n, int timeoutMs) const
{
    return waitUntil([&] { return requestCount() >= n; }, timeoutMs);
}

// An empty `path` accepts any. Fields not listed are ignored, while a listed one must be present
// and equal, so expecting "" does not match a missing field. An uploaded file part matches with
// "", as field() does not return its content.
bool StandInRequest::matches(const QString& path, const StandInFields& fields) const
{
    if (!path.isEmpty() && this->path != normalisedPath(path))
        return false;
    for (const auto& [name, value] : fields) {
        if (!fieldNames().contains(name) && !hasQueryItem(name))
            return false;
        if (field(name) != value)
            return false;
    }
    return true;
}

bool StandInRequest::hasQueryItem(const QString& name) const
{
    for (const auto& item : queryItems)
        if (item.first == name)
            return true;
    return false;
}

QList<StandInRequest> HttpStandIn::requestsTo(const QString& path, const StandInFields& fields) const
{
    QList<StandInRequest> found;
    for (const StandInRequest& request : requests())
        if (request.matches(path, fields))
            found << request;
    return found;
}

// Also finds a request recorded before the call, and returns the earliest match. Empty after the
// time-out.
std::optional<StandInRequest> HttpStandIn::waitForRequest(const QString& path, const StandInFields& fields,
                                                          int timeoutMs) const
{
    std::optional<StandInRequest> found;
    waitUntil(
        [&] {
            const QList<StandInRequest> matching = requestsTo(path, fields);
            if (!matching.isEmpty())
                found = matching.first();
            return found.has_value();
        },
        timeoutMs);
    return found;
}

// Replies are not counted by path, so once `n` requests match, this waits for as many replies as
// there are requests on record: with one match among three, for three. A reply still held back
// makes it time out. Each step gets the full `timeoutMs`.
bool HttpStandIn::waitForHandled(const QString& path, const StandInFields& fields, int n, int timeoutMs) const
{
    if (!waitUntil([&] { return requestsTo(path, fields).size() >= n; }, timeoutMs))
        return false;
    return waitForReplies(requestCount(), timeoutMs);
}

// Body bytes of each finished stream, in the order they ended; streams still running are not in
// it.
QList<qint64> HttpStandIn::endedStreams() const
{
    std::lock_guard lock(d->mutex);
    return d->endedStreams;
}

// The total over all streams since the start. It is never reset, so compare it with an earlier
// reading.
qint64 HttpStandIn::streamedBytes() const
{
    return d->streamed;
}

int HttpStandIn::replyCount() const
{
    return d->replies;
}

// The count alone only says what the server has done, so the wait also requires that no request to
// this origin is undelivered on the app's side, and then drains the main queue. `n` counts from
// the last clearRequests().
bool HttpStandIn::waitForReplies(int n, int timeoutMs) const
{
    const QString origin = QStringLiteral("127.0.0.1:%1").arg(d->port);
    if (!waitUntil([&] { return d->replies >= n && plat::undeliveredHttpRequests(origin) == 0; }, timeoutMs))
        return false;
    return drainMainQueue(timeoutMs);
}

} // namespace testsupport
