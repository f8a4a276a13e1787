#pragma once

#include "platform/net/HttpError.h"

#include <QObject>
#include <QUrl>

#include <functional>
#include <optional>

namespace plat {

// A GET whose body streams into a file, with resumption: what has arrived is
// kept in the temporary folder under a name made from the address, with the
// server's validator of the file (ETag, else Last-Modified) beside it, and a
// later download of the same address asks only for the rest ("Range" from
// the kept length, "If-Range" with the validator). When the file changed in
// between (a whole answer, or a part whose validator differs) the kept part
// is dropped and the download starts over, so two versions are never
// joined. A part the server gave no validator for is not kept: nothing
// could tell a changed file from the same one, so the next download starts
// over. The complete file is moved to the target path at the end; a
// download that fails, is cut short or is paused leaves nothing at the
// target, so a file there is always whole.
//
// One address is downloaded once at a time in the process: a download
// started while another of the same address into the same target runs
// joins it (it gets the same progress and the one result, and the transfer
// goes on while any download that joined it does), and one that would write
// the same part or the same target otherwise is refused. So nothing but
// the one transfer writes a part, and only a part it completed and checked
// is moved into place.
//
// It is driven from the thread that made it (the main thread for screens),
// where progress and the completion arrive; the head is judged on the
// transport's thread and the body written by a file worker as it is read
// from the socket (one callback at a time, none after pause()), so memory
// stays small whatever the file's size and however the server frames it. The completion runs
// once, unless the download is paused.
class FileDownload : public QObject {
    Q_OBJECT
public:
    // Bytes of the file so far and of the whole file, both counting a part
    // kept from an earlier download; `expected` is -1 when the server gives
    // no length.
    using Progress = std::function<void(qint64 soFar, qint64 expected)>;
    // No error: the file is at the target path.
    using Completion = std::function<void(const std::optional<HttpError>& error)>;

    FileDownload(const QUrl& url, const QString& targetPath, bool shouldResume, QObject* parent = nullptr);
    ~FileDownload() override;

    QUrl url() const { return url_; }
    QString targetPath() const { return targetPath_; }
    // An idle time-out: it fires when no byte moved for that long. A file
    // may rightly take long on a slow network, so there is no deadline.
    void setTimeoutInterval(int ms) { timeoutMs_ = ms; }
    void setProgress(Progress progress) { progress_ = std::move(progress); }
    void setCompletion(Completion completion) { completion_ = std::move(completion); }
    // The file's length as known from elsewhere (a list entry); 0 unknown.
    // A body without a length of its own that ends shorter is taken as cut
    // short, not as the file, and the progress counts against it.
    void setKnownLength(qint64 bytes) { knownLength_ = bytes; }

    void start();
    // Stops the transfer and keeps what arrived for a later download of the
    // same address; no completion follows. When other downloads share the
    // transfer, only this one lets go: the transfer goes on for them.
    void pause();

    bool isRunning() const;
    bool isPaused() const { return paused_; }
    bool isFinished() const { return finished_; }
    // Bytes taken over from an earlier download when this one started.
    qint64 resumedFrom() const;

    // Where the kept part of a download of `url` lies, and its validator.
    static QString temporaryPathForUrl(const QUrl& url);
    static QString validatorPathForUrl(const QUrl& url);

private:
    // The transfer of one address into one target, shared by the downloads
    // that asked for it.
    class Job;
    void end(const std::optional<HttpError>& error, qint64 resumedFrom);
    void failSoon(const HttpError& error);

    const QUrl url_;
    const QString targetPath_;
    const bool shouldResume_;
    int timeoutMs_ = 3600 * 1000;
    Progress progress_;
    Completion completion_;
    qint64 knownLength_ = 0;

    Job* job_ = nullptr; // while it runs (or joined one that runs)
    qint64 resumedFrom_ = 0;
    bool paused_ = false;
    bool finished_ = false;
};

} // namespace plat
