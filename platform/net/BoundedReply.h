#pragma once

#include "platform/net/HttpError.h"

#include <QByteArray>
#include <QObject>
#include <QTimer>

#include <optional>

class QNetworkReply;

namespace plat {

// What one reply may take of the app: the bytes its body may hold in memory
// and the time it may last. Whatever a server sends, a reply held in memory
// costs at most its bound and one read buffer.
struct ReplyLimits {
    // A reply read into memory: a phone screen's list or text.
    static constexpr qint64 ReplyBytes = 10 * 1024 * 1024;
    // A picture: the largest photo a phone takes, with room to spare.
    static constexpr qint64 PictureBytes = 20 * 1024 * 1024;
    static constexpr int DefaultIdleMs = 60000;
    static constexpr int DefaultDeadlineMs = 90000;

    // The body is kept in memory up to this many bytes; -1 when the caller
    // reads the body itself as it arrives (a file streamed to disk).
    qint64 maxBodyBytes = -1;
    // Ends the reply when no byte moved for this long; 0: never.
    int idleMs = DefaultIdleMs;
    // Ends the reply when its answer has not come whole this long after the
    // request went out (its upload finished); 0: never.
    int deadlineMs = 0;

    // The deadline of every request whose answer is read into memory, for
    // the whole process. A test shortens it rather than waiting minutes; 0
    // or less restores the default.
    static int requestDeadlineMs();
    static void setRequestDeadlineMs(int ms);
};

// Reads one reply within its limits, on the reply's thread. A body held in
// memory is read as it arrives and counted: a length announced beyond the
// bound is refused before any of the body is read, and the transfer is
// aborted as soon as the bytes pass the bound. Idle time and the deadline
// abort it too. The owner looks at stopped() when the reply has finished.
class BoundedReply : public QObject {
public:
    enum class Stop { None, TooLarge, TimedOut };

    // Made right after the request went out, as a child of the reply.
    BoundedReply(QNetworkReply* reply, const ReplyLimits& limits);

    Stop stopped() const { return stop_; }
    // Once the reply has finished: the body read into memory (empty for a
    // streamed one); a body that went past its bound is given as empty.
    QByteArray takeBody();
    // The failure a stop stands for; none when the reply ran its course.
    std::optional<HttpError> error(const QUrl& url) const;

private:
    void takeHead();
    void readAvailable();
    void stop(Stop why);

    QNetworkReply* reply_;
    const ReplyLimits limits_;
    QTimer idle_;
    QTimer deadline_;
    QByteArray body_;
    qint64 announced_ = -1;
    Stop stop_ = Stop::None;
};

} // namespace plat
