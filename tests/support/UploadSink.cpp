#include "tests/support/UploadSink.h"

#include <QByteArray>
#include <QList>

#include <ctime>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace testsupport {

namespace {
// The longest the accept loop sleeps before it looks at `stopping_` again, and so about what the
// destructor waits for it.
constexpr int kTickMs = 20;
} // namespace

// The port left at 0 lets the kernel choose a free one, which getsockname reads back. When a step
// fails, port() stays 0 and no thread starts.
UploadSink::UploadSink()
{
    listenFd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (listenFd_ < 0 || ::bind(listenFd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0
        || ::listen(listenFd_, 32) != 0
        || ::getsockname(listenFd_, reinterpret_cast<sockaddr*>(&address), &length) != 0)
        return;
    port_ = ntohs(address.sin_port);
    acceptor_ = std::thread([this] { acceptLoop(); });
}

UploadSink::~UploadSink()
{
    stopping_ = true;
    if (acceptor_.joinable())
        acceptor_.join();
    std::lock_guard lock(mutex_);
    // The shutdown wakes a thread blocked in read, so the join can end. The close comes after it,
    // so the number is not reused while that thread still has it.
    for (Connection& connection : connections_) {
        ::shutdown(connection.fd, SHUT_RDWR);
        connection.thread.join();
        ::close(connection.fd);
    }
    if (listenFd_ >= 0)
        ::close(listenFd_);
}

QString UploadSink::url(const QString& path) const
{
    return QStringLiteral("http://127.0.0.1:%1/%2").arg(port_).arg(path);
}

void UploadSink::acceptLoop()
{
    while (!stopping_) {
        pollfd in{listenFd_, POLLIN, 0};
        if (::poll(&in, 1, kTickMs) <= 0)
            continue;
        const int client = ::accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
        if (client < 0)
            continue;
        std::lock_guard lock(mutex_);
        reapEnded();
        // Shared with the thread because the Connection itself moves when the vector grows or
        // shrinks.
        auto ended = std::make_shared<std::atomic<bool>>(false);
        connections_.push_back({client, std::thread([this, client, ended] {
                                    serve(client);
                                    *ended = true;
                                }),
                                ended});
    }
}

void UploadSink::reapEnded()
{
    std::erase_if(connections_, [](Connection& connection) {
        // The flag is the thread's last step, so the join below hardly waits.
        if (!*connection.ended)
            return false;
        connection.thread.join();
        ::close(connection.fd);
        return true;
    });
}

void UploadSink::serve(int client)
{
    static constexpr size_t BufferBytes = 256 * 1024;
    std::unique_ptr<char[]> buffer(new char[BufferBytes]);
    QByteArray head;
    // A read may bring part of the body along with the headers; that part is counted below.
    while (!head.contains("\r\n\r\n")) {
        const ssize_t n = ::read(client, buffer.get(), BufferBytes);
        if (n <= 0)
            return;
        head.append(buffer.get(), n);
    }
    const qsizetype end = head.indexOf("\r\n\r\n") + 4;
    qint64 length = 0;
    for (const QByteArray& line : head.left(end).split('\n')) {
        // "content-length:" has 15 characters, so "Content-Length: 12" leaves " 12", which reads
        // as 12. Without this header the body counts as empty.
        if (line.toLower().startsWith("content-length:"))
            length = line.mid(15).trimmed().toLongLong();
    }
    if (head.toLower().contains("expect: 100-continue")) {
        static const char goOn[] = "HTTP/1.1 100 Continue\r\n\r\n";
        (void)!::write(client, goOn, sizeof goOn - 1);
    }
    bodyBytes_ += head.size() - end;
    // With a length of 1000 and 300 body bytes already in `head`, 700 are left to read.
    qint64 left = length - (head.size() - end);
    while (left > 0) {
        const ssize_t n = ::read(client, buffer.get(), size_t(std::min<qint64>(left, BufferBytes)));
        if (n <= 0)
            return;
        left -= n;
        bodyBytes_ += n;
    }
    timespec spent{}; // a thread of its own for each request
    // This clock starts with the thread, so one reading is the cost of the whole request up to
    // here.
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &spent);
    servingCpuNs_ += qint64(spent.tv_sec) * 1'000'000'000 + spent.tv_nsec;
    static const char answer[] = "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: 12\r\n"
                                 "Connection: close\r\n\r\n{\"result\":1}";
    (void)!::write(client, answer, sizeof answer - 1);
    ::shutdown(client, SHUT_WR);
}

} // namespace testsupport
