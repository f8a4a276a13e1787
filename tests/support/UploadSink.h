#pragma once

#include <QString>
#include <QtGlobal>

#include <atomic>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace testsupport {

// A loopback server on a free port that takes uploads as fast as it can:
// it reads each request's body and drops it (says "100 Continue" to a
// client that waits for it), then answers {"result":1} and closes. It
// reads into one fixed buffer per connection, so what it costs does not
// depend on the sizes the client sends, nor on how many requests it took.
class UploadSink {
public:
    UploadSink();
    ~UploadSink();
    UploadSink(const UploadSink&) = delete;
    UploadSink& operator=(const UploadSink&) = delete;

    quint16 port() const { return port_; }
    QString url(const QString& path = QStringLiteral("upload")) const;
    // Bytes of body read so far, over every request.
    qint64 bodyBytes() const { return bodyBytes_.load(); }
    // The processor time its threads spent serving requests so far (each
    // request's counted before it is answered), in seconds: what a client
    // in the same process does not spend itself.
    double servingCpuSeconds() const { return double(servingCpuNs_.load()) / 1e9; }

private:
    // A connection and the thread that serves it; `ended` once it answered.
    struct Connection {
        int fd = -1;
        std::thread thread;
        std::shared_ptr<std::atomic<bool>> ended;
    };

    void acceptLoop();
    void serve(int client);
    // Joins the threads of the connections that ended and closes them: a
    // client that opens one per request (the sink closes each after its
    // answer) would otherwise leave a thread's stack and a socket behind
    // for every request, which a bench counts as the client's memory.
    void reapEnded(); // under mutex_

    int listenFd_ = -1;
    quint16 port_ = 0;
    std::atomic<bool> stopping_{false};
    std::atomic<qint64> bodyBytes_{0};
    std::atomic<qint64> servingCpuNs_{0};
    std::thread acceptor_;
    std::mutex mutex_;
    std::vector<Connection> connections_;
};

} // namespace testsupport
