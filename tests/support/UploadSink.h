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
// depend on the sizes the client sends.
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

private:
    void acceptLoop();
    void serve(int client);

    int listenFd_ = -1;
    quint16 port_ = 0;
    std::atomic<bool> stopping_{false};
    std::atomic<qint64> bodyBytes_{0};
    std::thread acceptor_;
    std::mutex mutex_;
    std::vector<std::pair<int, std::thread>> connections_;
};

} // namespace testsupport
