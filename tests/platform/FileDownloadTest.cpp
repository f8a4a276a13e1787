// The resumable file download: a cut transfer keeps its part and the next
// download of the address asks only for the rest; the target file appears
// only whole.
#include "platform/net/FileDownload.h"
#include "platform/net/HttpClient.h"
#include "tests/support/AppTest.h"
#include "tests/support/CostWatch.h"
#include "tests/support/FileReplies.h"
#include "tests/support/HttpStandIn.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QPointer>
#include <QScopeGuard>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <functional>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using plat::FileDownload;
using plat::HttpError;
using testsupport::cutAfter;
using testsupport::fileBytes;
using testsupport::HttpStandIn;
using testsupport::restFrom;
using testsupport::StandInReply;
using testsupport::waitUntil;
using testsupport::whole200;

namespace {

// The file's version, as the servers below name it: only a part kept with
// one is resumed.
const QByteArray kVersion = "ETag: \"v1\"\r\n";

class FileDownloadTest : public testsupport::AppTest {
protected:
    struct Run {
        std::optional<HttpError> error;
        bool done = false;
        qint64 firstProgress = -1;
        qint64 lastProgress = -1;
        qint64 expected = -2;
    };

    // Downloads `path` of the server to the target and waits for the end.
    Run download(const QString& path)
    {
        Run run;
        FileDownload download(QUrl(server.baseUrl() + path), target(), true);
        download.setProgress([&](qint64 soFar, qint64 expected) {
            if (run.firstProgress < 0)
                run.firstProgress = soFar;
            run.lastProgress = soFar;
            run.expected = expected;
        });
        download.setCompletion([&](const std::optional<HttpError>& error) {
            run.error = error;
            run.done = true;
        });
        download.start();
        EXPECT_TRUE(waitUntil([&] { return run.done; }, 10000));
        return run;
    }
    QString target() const { return homePath() + "/Documents/download/file.bin"; }
    QByteArray targetBytes() const
    {
        QFile file(target());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    HttpStandIn server;
};

} // namespace

TEST_F(FileDownloadTest, ACutDownloadLeavesNoFileAndTheNextAsksOnlyForTheRest)
{
    const QByteArray whole = fileBytes(100000);
    server.onPath("/f.bin", {cutAfter(whole, 40000, kVersion), restFrom(whole, 40000, kVersion)});

    Run first = download("f.bin");
    ASSERT_TRUE(first.error.has_value()) << "a body shorter than its length is a failure";
    EXPECT_FALSE(QFile::exists(target())) << "nothing that could pass for the file";
    EXPECT_EQ(first.expected, 100000);

    Run second = download("f.bin");
    ASSERT_FALSE(second.error.has_value()) << second.error->description.toStdString();
    const QList<testsupport::StandInRequest> asked = server.requests();
    ASSERT_EQ(asked.size(), 2);
    EXPECT_EQ(asked[0].header("Range"), QByteArray());
    EXPECT_EQ(asked[1].header("Range"), "bytes=40000-");
    EXPECT_GE(second.firstProgress, 40000) << "the bar starts where the kept part ends";
    EXPECT_EQ(second.lastProgress, 100000);
    EXPECT_EQ(second.expected, 100000);
    EXPECT_EQ(targetBytes(), whole);
    EXPECT_FALSE(QFile::exists(FileDownload::temporaryPathForUrl(QUrl(server.baseUrl() + "f.bin"))));
}

// A large file's progress reaches the bar's thread once 4 MB or 40 ms
// have passed since it was last told (each call wakes that thread; a
// bar is redrawn no faster), never going back, and ends on the whole file
// before the completion. Told at every read of the socket it was a call
// per 64 kB.
TEST_F(FileDownloadTest, ALargeDownloadTellsItsProgressAtABarsPaceAndEndsOnTheWholeFile)
{
    const QByteArray whole = fileBytes(48 * 1024 * 1024);
    server.onPath("/big.bin", {whole200(whole, kVersion)});
    int calls = 0;
    qint64 last = -1;
    bool wentBack = false;
    bool endedWhole = false;
    bool done = false;
    FileDownload download(QUrl(server.baseUrl() + "big.bin"), target(), true);
    download.setProgress([&](qint64 soFar, qint64) {
        ++calls;
        wentBack = wentBack || soFar < last;
        last = soFar;
    });
    download.setCompletion([&](const std::optional<HttpError>& error) {
        EXPECT_FALSE(error.has_value());
        endedWhole = last == whole.size();
        done = true;
    });
    QElapsedTimer clock;
    clock.start();
    download.start();
    ASSERT_TRUE(waitUntil([&] { return done; }, 120000));
    const qint64 tookMs = clock.elapsed();
    EXPECT_TRUE(endedWhole) << "the bar ended at " << last;
    EXPECT_FALSE(wentBack);
    EXPECT_GE(calls, 1);
    EXPECT_LE(calls, whole.size() / (4 * 1024 * 1024) + tookMs / 40 + 3)
        << calls << " progress calls in " << tookMs << " ms";
    EXPECT_TRUE(targetBytes() == whole);
}

TEST_F(FileDownloadTest, AServerThatIgnoresTheRangeOrRefusesItGivesTheWholeFileAgain)
{
    const QByteArray whole = fileBytes(50000);
    // Ignores the range: answers 200 with everything.
    server.onPath("/a.bin", {cutAfter(whole, 20000, kVersion), whole200(whole, kVersion)});
    ASSERT_TRUE(download("a.bin").error.has_value());
    ASSERT_FALSE(download("a.bin").error.has_value());
    EXPECT_EQ(targetBytes(), whole);

    // Refuses the range (the file changed): one fresh download.
    QFile::remove(target());
    const StandInReply refused = StandInReply::rawBytes(
        "HTTP/1.1 416 Range Not Satisfiable\r\nContent-Range: bytes */50000\r\nContent-Length: 0\r\n"
        "Connection: close\r\n\r\n");
    server.clearRequests();
    server.onPath("/b.bin", {cutAfter(whole, 30000, kVersion), refused, whole200(whole, kVersion)});
    ASSERT_TRUE(download("b.bin").error.has_value());
    Run again = download("b.bin");
    ASSERT_FALSE(again.error.has_value());
    EXPECT_EQ(targetBytes(), whole);
    const QList<testsupport::StandInRequest> asked = server.requests();
    ASSERT_EQ(asked.size(), 3);
    EXPECT_EQ(asked[1].header("Range"), "bytes=30000-");
    EXPECT_EQ(asked[2].header("Range"), QByteArray());
}

TEST_F(FileDownloadTest, FailuresNeverLeaveOrReplaceAFile)
{
    server.onPath("/missing.bin", StandInReply::text("not found", "text/plain", 404));
    EXPECT_EQ(download("missing.bin").error->code, HttpError::BadServerResponse);
    EXPECT_FALSE(QFile::exists(target()));

    // An address that is no web address.
    Run bad;
    FileDownload wrong(QUrl(QStringLiteral("not an address")), target(), true);
    wrong.setCompletion([&](const std::optional<HttpError>& error) {
        bad.error = error;
        bad.done = true;
    });
    wrong.start();
    ASSERT_TRUE(waitUntil([&] { return bad.done; }));
    EXPECT_EQ(bad.error->code, HttpError::BadURL);

    // A file already at the target stays as it was.
    QDir().mkpath(QFileInfo(target()).absolutePath());
    QFile existing(target());
    ASSERT_TRUE(existing.open(QIODevice::WriteOnly));
    existing.write("mine");
    existing.close();
    server.onPath("/other.bin", StandInReply::text(fileBytes(1000), "application/octet-stream"));
    EXPECT_TRUE(download("other.bin").error.has_value());
    EXPECT_EQ(targetBytes(), "mine");
}

// A download says who asks, as the app's HTTP client does: some servers and
// CDNs refuse a request without a User-Agent.
TEST_F(FileDownloadTest, ADownloadCarriesTheAppsUserAgent)
{
    server.onPath("/who.bin", whole200(fileBytes(1000), kVersion));
    ASSERT_FALSE(download("who.bin").error.has_value());
    const QList<testsupport::StandInRequest> asked = server.requestsTo("/who.bin");
    ASSERT_EQ(asked.size(), 1);
    const QByteArray app = plat::HttpClient().defaultHeader("User-Agent");
    ASSERT_FALSE(app.isEmpty());
    EXPECT_EQ(asked[0].header("User-Agent").toStdString(), app.toStdString());
}

namespace {

// A file of pieces of an odd size, so a byte written at a wrong place shows.
constexpr int kPiece = 65521;
constexpr int kPieces = 48;

QByteArray slowFileBytes()
{
    return fileBytes(kPiece).repeated(kPieces);
}

// Every request answered with the whole file, one piece every 40 ms (2 s
// in all): a download still runs when the test acts (and a second one,
// ranged or not, runs on after the first).
StandInReply slowly(const QByteArray& piece, qint64 whole)
{
    return StandInReply::stream("HTTP/1.1 200 OK\r\nContent-Type: application/octet-stream\r\n" + kVersion
                                    + "Content-Length: " + QByteArray::number(whole) + "\r\n\r\n",
                                piece, whole, 40);
}

// One download, as a screen keeps it: made on the heap, watched until its end.
struct Watched {
    QPointer<FileDownload> download;
    int completions = 0;
    std::optional<HttpError> error;
    qint64 lastProgress = -1;
    qint64 expected = -2;

    void start(const QUrl& url, const QString& target)
    {
        download = new FileDownload(url, target, true);
        download->setProgress([this](qint64 soFar, qint64 whole) {
            lastProgress = soFar;
            expected = whole;
        });
        download->setCompletion([this](const std::optional<HttpError>& failure) {
            ++completions;
            error = failure;
        });
        download->start();
    }
    ~Watched() { delete download; }
};

} // namespace

// A second download of an address whose first still runs (the net disk's
// row tapped again after its panel was closed) joins the first: one
// transfer, both told its progress and its one result, and the file stored
// whole; when either of the two stops, the other still gets the whole file.
TEST_F(FileDownloadTest, ASecondDownloadOfARunningAddressJoinsItAndTheFileIsStoredWhole)
{
    const QByteArray whole = slowFileBytes();
    enum class Stop { Neither, FirstPauses, SecondPauses, FirstIsDeleted };
    const QList<std::pair<const char*, Stop>> cases{{"neither stops", Stop::Neither},
                                                    {"the first pauses", Stop::FirstPauses},
                                                    {"the second pauses", Stop::SecondPauses},
                                                    {"the first is deleted", Stop::FirstIsDeleted}};
    int round = 0;
    for (const auto& [name, stop] : cases) {
        SCOPED_TRACE(name);
        const QString path = QStringLiteral("/joined-%1.bin").arg(++round);
        server.onPath(path, slowly(fileBytes(kPiece), whole.size()));
        const QUrl url(server.baseUrl() + path.mid(1));
        QFile::remove(target());

        Watched first;
        first.start(url, target());
        ASSERT_TRUE(waitUntil([&] { return first.lastProgress > 0; }, 10000));
        ASSERT_TRUE(first.download->isRunning());
        Watched second;
        second.start(url, target());
        EXPECT_TRUE(second.download->isRunning());
        ASSERT_TRUE(waitUntil([&] { return second.lastProgress > 0; }, 10000)) << "the second sees the progress";
        if (stop == Stop::FirstPauses)
            first.download->pause();
        if (stop == Stop::SecondPauses)
            second.download->pause();
        if (stop == Stop::FirstIsDeleted)
            delete first.download;

        Watched& waiting = stop == Stop::SecondPauses ? first : second;
        ASSERT_TRUE(waitUntil([&] { return waiting.completions > 0; }, 20000));
        EXPECT_FALSE(waiting.error.has_value()) << waiting.error->description.toStdString();
        EXPECT_EQ(waiting.lastProgress, whole.size());
        EXPECT_EQ(waiting.expected, whole.size());
        if (stop == Stop::Neither) {
            ASSERT_TRUE(waitUntil([&] { return first.completions > 0; }, 20000));
            EXPECT_FALSE(first.error.has_value()) << first.error->description.toStdString();
        }
        QCoreApplication::processEvents();
        EXPECT_EQ(first.completions + second.completions, stop == Stop::Neither ? 2 : 1) << "one result each";
        const QByteArray stored = targetBytes();
        EXPECT_EQ(stored.size(), whole.size());
        EXPECT_TRUE(stored == whole) << "the file whole, byte for byte";
        EXPECT_EQ(server.requestsTo(path).size(), 1) << "one transfer";
        EXPECT_FALSE(QFile::exists(FileDownload::temporaryPathForUrl(url)));
    }
}

// A download that would write the part or the target of a running one
// under another name (the same address to another file, another address
// to the same file) is refused and says so; the running one ends whole.
TEST_F(FileDownloadTest, ADownloadThatWouldWriteARunningOnesPartOrFileIsRefused)
{
    const QByteArray whole = slowFileBytes();
    server.onPath("/running.bin", slowly(fileBytes(kPiece), whole.size()));
    server.onPath("/other.bin", whole200(fileBytes(1000), kVersion));
    const QUrl running(server.baseUrl() + "running.bin");
    const QString elsewhere = homePath() + "/Documents/download/elsewhere.bin";

    Watched first;
    first.start(running, target());
    ASSERT_TRUE(waitUntil([&] { return first.lastProgress > 0; }, 10000));
    Watched sameAddress;
    sameAddress.start(running, elsewhere);
    Watched sameFile;
    sameFile.start(QUrl(server.baseUrl() + "other.bin"), target());
    for (Watched* refused : {&sameAddress, &sameFile}) {
        ASSERT_TRUE(waitUntil([&] { return refused->completions > 0; }, 10000));
        ASSERT_TRUE(refused->error.has_value());
        EXPECT_EQ(refused->error->code, HttpError::CannotWriteToFile);
        EXPECT_FALSE(refused->error->userInfo.value(HttpError::DetailKey).toString().isEmpty());
    }
    EXPECT_TRUE(first.download->isRunning()) << "the running one goes on";
    ASSERT_TRUE(waitUntil([&] { return first.completions > 0; }, 20000));
    ASSERT_FALSE(first.error.has_value()) << first.error->description.toStdString();
    EXPECT_TRUE(targetBytes() == whole);
    EXPECT_FALSE(QFile::exists(elsewhere));
    EXPECT_EQ(server.requestsTo("/running.bin").size(), 1);
    EXPECT_EQ(server.requestsTo("/other.bin").size(), 0);
}

// Only the part the transfer wrote and completed goes to the target: one
// that something else put in its place meanwhile (another process of the
// app, a cleaner) is never taken for the file.
TEST_F(FileDownloadTest, APartReplacedUnderARunningDownloadIsNeverMovedIntoPlace)
{
    const QByteArray whole = slowFileBytes();
    server.onPath("/replaced.bin", slowly(fileBytes(kPiece), whole.size()));
    const QUrl url(server.baseUrl() + "replaced.bin");
    Watched download;
    download.start(url, target());
    ASSERT_TRUE(waitUntil([&] { return download.lastProgress > 0; }, 10000));
    const QString part = FileDownload::temporaryPathForUrl(url);
    ASSERT_TRUE(QFile::rename(part, part + ".elsewhere"));
    QFile stranger(part);
    ASSERT_TRUE(stranger.open(QIODevice::WriteOnly));
    stranger.write(whole.left(65536));
    stranger.close();

    ASSERT_TRUE(waitUntil([&] { return download.completions > 0; }, 20000));
    EXPECT_TRUE(download.error.has_value()) << "a part that is not the one written is no file";
    EXPECT_FALSE(QFile::exists(target()));
}

// A download whose part is a pipe that nobody drains yet (a disk that has
// stopped, a network home folder that hangs): its file work waits on a
// worker of its own, the transfer pauses, and every other request of the
// app is answered meanwhile; once the pipe drains the download goes on.
TEST_F(FileDownloadTest, ADiskThatStopsHoldsBackOnlyItsOwnDownload)
{
    const QByteArray whole = fileBytes(8 * 1024 * 1024);
    server.onPath("/big.bin", whole200(whole, kVersion));
    const QUrl address(server.baseUrl() + "big.bin");
    const QString part = FileDownload::temporaryPathForUrl(address);
    ASSERT_TRUE(QDir().mkpath(QFileInfo(part).absolutePath()));
    ASSERT_EQ(::mkfifo(QFile::encodeName(part).constData(), 0600), 0);
    bool done = false;
    FileDownload download(address, target(), true);
    download.setCompletion([&](const std::optional<HttpError>&) { done = true; });
    download.start(); // the part is open for writing from here
    // The pipe's reader: it takes nothing until the test lets it, then all
    // until the download lets go of the pipe.
    std::atomic<bool> drain = false;
    std::atomic<qint64> drained = 0;
    const int fd = ::open(QFile::encodeName(part).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    ::fcntl(fd, F_SETFL, 0);
    std::thread reader([&] {
        while (!drain)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        char buffer[64 * 1024];
        for (ssize_t n; (n = ::read(fd, buffer, sizeof buffer)) > 0;)
            drained += n;
    });
    const auto letGo = qScopeGuard([&] {
        drain = true;
        download.pause();
        reader.join();
        ::close(fd);
    });
    ASSERT_TRUE(waitUntil([&] { return server.requestsTo(QStringLiteral("/big.bin")).size() == 1; }));

    HttpStandIn api;
    api.setFallback(StandInReply::json(R"({"result":1})"));
    plat::HttpClient client{QUrl(api.baseUrl())};
    int answered = 0;
    for (int i = 0; i < 20; ++i) {
        bool ok = false;
        client.get(
            QStringLiteral("list%1").arg(i), {}, [&](const plat::HttpResponse&, const QVariant&) { ok = true; },
            [&](const plat::HttpResponse&, const HttpError&) { ok = true; });
        if (!waitUntil([&] { return ok; }, 10000))
            break;
        ++answered;
    }
    EXPECT_EQ(answered, 20) << "the app's requests waited for the download's disk";
    EXPECT_FALSE(done);
    EXPECT_EQ(drained.load(), 0);

    drain = true;
    ASSERT_TRUE(waitUntil([&] { return done; }, 30000));
    EXPECT_EQ(drained.load(), whole.size()) << "the download did not go on once its disk did";
}

namespace {

// How long `call` held the calling thread: its time on the clock less the
// time it waited for a processor (a loaded machine's share), so what is
// left is the time it ran or was blocked (on a lock, on a disk).
qint64 heldMs(const std::function<void()>& call)
{
    const auto runQueueNs = [] {
        QFile stat(QStringLiteral("/proc/thread-self/schedstat"));
        return stat.open(QIODevice::ReadOnly) ? stat.readAll().split(' ').value(1).toLongLong() : 0;
    };
    const qint64 waitedBefore = runQueueNs();
    const auto start = std::chrono::steady_clock::now();
    call();
    const qint64 wallNs =
        std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - start).count();
    return (wallNs - (runQueueNs() - waitedBefore)) / 1'000'000;
}

} // namespace

// A pause or a cancel of a download whose disk is slow (a pipe drained at
// 16 kB/s, as a slow card writes) returns at once: the main thread never
// waits for a write under way, which ends on its worker, and nothing more
// is written after it.
TEST_F(FileDownloadTest, APauseOrACancelNeverWaitsForASlowDisk)
{
    for (const bool cancel : {false, true}) {
        SCOPED_TRACE(cancel ? "cancel" : "pause");
        const QString path = cancel ? QStringLiteral("/cancelled.bin") : QStringLiteral("/paused.bin");
        server.onPath(path, whole200(fileBytes(8 * 1024 * 1024), kVersion));
        const QUrl address(server.baseUrl() + path.mid(1));
        const QString part = FileDownload::temporaryPathForUrl(address);
        ASSERT_TRUE(QDir().mkpath(QFileInfo(part).absolutePath()));
        ASSERT_EQ(::mkfifo(QFile::encodeName(part).constData(), 0600), 0);
        auto download = std::make_unique<FileDownload>(address, target(), true);
        bool done = false;
        download->setCompletion([&](const std::optional<HttpError>&) { done = true; });
        download->start();
        // The slow disk: 4 kB every quarter second until the test stops it,
        // then all that comes, until the download lets go of the pipe.
        std::atomic<bool> stop = false;
        std::atomic<bool> closed = false;
        std::atomic<qint64> drained = 0;
        const int fd = ::open(QFile::encodeName(part).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        ASSERT_GE(fd, 0);
        ::fcntl(fd, F_SETFL, 0);
        std::thread disk([&] {
            char buffer[64 * 1024];
            while (!stop) {
                const ssize_t n = ::read(fd, buffer, 4096);
                if (n <= 0)
                    return;
                drained += n;
                std::this_thread::sleep_for(std::chrono::milliseconds(250));
            }
            for (ssize_t n; (n = ::read(fd, buffer, sizeof buffer)) > 0;)
                drained += n;
            closed = true;
        });
        auto letGo = qScopeGuard([&] {
            stop = true;
            download.reset();
            disk.join();
            ::close(fd);
        });
        // Writes are under way: the pipe took its fill and the disk some.
        ASSERT_TRUE(waitUntil([&] { return drained >= 8 * 1024; }, 20000));

        const qint64 held = heldMs([&] {
            if (cancel)
                download.reset();
            else
                download->pause();
        });
        std::printf("%s held the main thread %lld ms\n", cancel ? "cancel" : "pause", static_cast<long long>(held));
        EXPECT_LE(held, testsupport::cpuAllowanceMs(50)) << "the main thread waited for the disk";
        if (!cancel) {
            EXPECT_TRUE(download->isPaused());
        }
        EXPECT_FALSE(done);
        // The download lets go of the pipe once the write under way ended.
        stop = true;
        EXPECT_TRUE(waitUntil([&] { return closed.load(); }, 20000));
        disk.join();
        letGo.dismiss();
        // The worker dropped the rest: far less than the file went to disk.
        EXPECT_LT(drained.load(), 8 * 1024 * 1024);
        download.reset();
        ::close(fd);
        QFile::remove(part);
        QFile::remove(FileDownload::validatorPathForUrl(address));
    }
}
