#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

namespace testsupport {

using StandInHeaders = QList<QPair<QByteArray, QByteArray>>;
using StandInFields = QList<QPair<QString, QString>>;

// One part of a multipart/form-data request, as the server's multipart
// parser split it.
struct StandInPart {
    QString name;
    QString fileName;
    QString contentType;
    QByteArray data;
};

// One request as the server received it.
struct StandInRequest {
    QString method;
    QString path;               // decoded, without the query
    QString query;              // as sent, without "?"
    StandInFields queryItems;   // the query decoded, in order
    StandInFields serverParams; // the query as cpp-httplib decoded it (sorted by name)
    StandInHeaders headers;     // in the order sent
    QByteArray body;            // the body's bytes as sent
    StandInFields formFields;   // an urlencoded body decoded, in order
    QList<StandInPart> parts;   // a multipart body's parts, in order
    qint64 receivedMs = 0;      // when the server read it, on a steady clock (ms)

    QByteArray header(const QByteArray& name) const; // names compared without case
    // First form field, text part or query item of that name; empty when none.
    QString field(const QString& name) const;
    QStringList fieldNames() const; // form fields, or the parts' names, in order
    bool hasQueryItem(const QString& name) const;
    // To `path` (empty: any path), with every one of `fields` present with
    // that value (form field, text part or query item).
    bool matches(const QString& path, const StandInFields& fields) const;
};

// A scripted answer.
struct StandInReply {
    enum class Kind { Answer, CloseWithoutAnswer, RawBytes, Stream };
    Kind kind = Kind::Answer;
    int status = 200;
    QByteArray contentType = "application/json"; // empty: the server's default (text/plain) for a body
    QByteArray body;
    StandInHeaders headers;
    int delayMs = 0;   // wait this long before answering (or closing)
    bool held = false; // answered only once the test calls releaseHeld()
    QByteArray raw;    // RawBytes: written to the socket as they are, then the connection closes
    // Stream: `raw` (the status line and headers) goes out, then `chunk`
    // again and again, one every `everyMs`, until `streamBytes` of body went
    // out (-1: without end); the connection then stays open and silent
    // until the client closes it.
    QByteArray chunk;
    int everyMs = 0;
    qint64 streamBytes = -1;
    // Stream: the first this many bytes of the body go out at once, the
    // rest at the pace above (a host that fills its room, then trickles).
    qint64 burstBytes = 0;

    static StandInReply json(const QByteArray& body, int status = 200);
    static StandInReply text(const QByteArray& body, const QByteArray& contentType, int status = 200);
    static StandInReply closeWithoutAnswer();
    static StandInReply rawBytes(const QByteArray& raw);
    // A hostile answer: the head, then the body as Stream says.
    static StandInReply stream(const QByteArray& head, const QByteArray& chunk, qint64 streamBytes = -1,
                               int everyMs = 0);
    StandInReply delayed(int ms) const;
    // The same reply, kept back until the test calls releaseHeld(): a state
    // that lasts only until the answer comes can then be looked at.
    StandInReply heldBack() const;
};

// A loopback HTTP server for tests, on cpp-httplib: it listens on 127.0.0.1
// on a free port from construction to destruction, answers on its own
// threads with scripted replies and records every request.
//
// A reply is chosen, in this order, by the request's `commandtype` field
// (form field, text part or query item), by method and path, by path alone,
// else the fallback (404 with an empty JSON object unless set). Scripting a
// key again replaces its reply; given a list, the key answers its requests
// with the list's replies in turn, the last one staying for every later one.
class HttpStandIn {
public:
    HttpStandIn();
    ~HttpStandIn();
    HttpStandIn(const HttpStandIn&) = delete;
    HttpStandIn& operator=(const HttpStandIn&) = delete;

    // Stops listening, as a stopped service does: later requests to the port
    // are refused; what was recorded stays readable.
    void stop();

    quint16 port() const;
    QString baseUrl() const; // "http://127.0.0.1:PORT/"
    // The same without the closing "/": a server address as the app's
    // configuration takes it (VARI_ZIDU_TERMINAL_URL and its siblings).
    QString serverAddress() const;

    void onCommand(const QString& commandtype, const QList<StandInReply>& replies);
    void on(const QString& method, const QString& path, const QList<StandInReply>& replies);
    void onPath(const QString& path, const QList<StandInReply>& replies);
    void onCommand(const QString& commandtype, const StandInReply& reply) { onCommand(commandtype, QList{reply}); }
    void on(const QString& method, const QString& path, const StandInReply& reply) { on(method, path, QList{reply}); }
    void onPath(const QString& path, const StandInReply& reply) { onPath(path, QList{reply}); }
    void setFallback(const StandInReply& reply);
    // Lets every held reply go, now and from now on.
    void releaseHeld();
    // Held replies wait again from now on, until the next releaseHeld();
    // called once none waits.
    void holdAgain();
    // Requests whose held reply waits.
    int heldCount() const;

    QList<StandInRequest> requests() const;
    // The requests of one `commandtype`, in arrival order.
    QList<StandInRequest> requestsOf(const QString& commandtype) const;
    int requestCount() const;
    // The newest request. Only where a single request can be outstanding:
    // when requests may race, find the one meant by path and fields.
    StandInRequest lastRequest() const;
    // Forgets the requests and the replies counted so far.
    void clearRequests();
    // Runs the Qt event loop (clients on the main thread need it) until at
    // least n requests arrived or the time is up.
    bool waitForRequests(int n, int timeoutMs = 5000) const;

    // The requests to `path` (empty: any) carrying every one of `fields`
    // (form field, text part or query item; "commandtype" finds a command),
    // in arrival order.
    QList<StandInRequest> requestsTo(const QString& path, const StandInFields& fields = {}) const;
    // Runs the event loop until such a request arrived: the first of them,
    // or nothing when none came in time.
    std::optional<StandInRequest> waitForRequest(const QString& path, const StandInFields& fields = {},
                                                 int timeoutMs = 10000) const;

    // For each streamed answer whose client closed the connection, the
    // bytes of body it had written by then, in the order they ended.
    QList<qint64> endedStreams() const;
    // The bytes of body all streamed answers have written so far (any
    // thread; it grows while they run).
    qint64 streamedBytes() const;

    // Replies written (an answer, or the connection closed as scripted)
    // since the start or the last clearRequests().
    int replyCount() const;
    // Runs the event loop until n replies were written, the app's HTTP
    // clients have run the callback of every request to this server, and
    // the main queue has drained; false when that did not happen in time.
    // After it, what a reply changes on screen or on disk has happened.
    bool waitForReplies(int n, int timeoutMs = 10000) const;
    // Runs the event loop until n requests to `path` with `fields` arrived
    // and every request the server got by then was replied to and handled
    // as waitForReplies says.
    bool waitForHandled(const QString& path, const StandInFields& fields, int n = 1, int timeoutMs = 10000) const;
    // The same for n requests of one `commandtype`.
    bool waitForCommandHandled(const QString& commandtype, int n = 1, int timeoutMs = 10000) const
    {
        return waitForHandled({}, {{QStringLiteral("commandtype"), commandtype}}, n, timeoutMs);
    }

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

// Decodes an application/x-www-form-urlencoded text in order ("+" is a blank).
StandInFields decodeUrlEncoded(const QByteArray& text);

} // namespace testsupport
