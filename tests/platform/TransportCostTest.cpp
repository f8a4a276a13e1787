// What the transport's work costs the app beside curl doing the same on the
// same machine: counted in page faults and processor time, not the clock.
#include "platform/net/FileWork.h"
#include "platform/net/HttpClient.h"
#include "platform/net/MultipartForm.h"
#include "tests/support/AppTest.h"
#include "tests/support/CostWatch.h"
#include "tests/support/HostileReplies.h"
#include "tests/support/ToolRun.h"
#include "tests/support/UploadSink.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>

#include <sys/resource.h>

using plat::HttpClient;
using testsupport::waitUntil;

namespace {

struct Usage {
    qint64 cpuMs = 0;
    qint64 minorFaults = 0;
};

Usage usageOf(int who)
{
    rusage usage{};
    getrusage(who, &usage);
    const auto ms = [](const timeval& t) { return qint64(t.tv_sec) * 1000 + t.tv_usec / 1000; };
    return {ms(usage.ru_utime) + ms(usage.ru_stime), qint64(usage.ru_minflt)};
}

class TransportCostTest : public testsupport::AppTest {};

// `file` sent through `client` as the net disk sends it (a folder's field,
// then the file from its path); true once the sink has answered it.
bool postFile(HttpClient& client, const testsupport::UploadSink& sink, const QString& file)
{
    plat::MultipartForm form;
    form.addField(QStringLiteral("folder_id"), QStringLiteral("0"));
    form.addFileFromPath(QStringLiteral("fileupload"), file);
    plat::HttpRequestOptions options;
    options.operation = std::make_shared<plat::HttpRequestOperation>();
    auto done = std::make_shared<std::optional<bool>>();
    client.postMultipart(
        sink.url(), form, [done](const plat::HttpResponse&, const QVariant&) { *done = true; },
        [done](const plat::HttpResponse&, const plat::HttpError&) { *done = false; }, options);
    return waitUntil([&] { return done->has_value(); }, 120000) && **done;
}

} // namespace

// A large file uploaded as the net disk sends it, from its path: the app
// reads it into the one buffer curl sends from, so it faults in no fresh
// memory as it goes and costs about what `curl -F` of the same file costs
// (the sink that reads both uploads runs in this process, counted in both).
TEST_F(TransportCostTest, AFileUploadFaultsInNoFreshMemoryAndCostsAboutWhatCurlDoes)
{
    constexpr qint64 FileBytes = 96LL * 1024 * 1024;
    QTemporaryDir folder;
    const QString file = folder.filePath(QStringLiteral("clip.mp4"));
    {
        QFile out(file);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        const QByteArray block(1024 * 1024, 'u');
        for (qint64 i = 0; i < FileBytes / block.size(); ++i)
            ASSERT_EQ(out.write(block), block.size());
    }
    testsupport::UploadSink sink;
    ASSERT_NE(sink.port(), 0);

    const Usage curlSelf = usageOf(RUSAGE_SELF);
    const Usage curlChild = usageOf(RUSAGE_CHILDREN);
    const testsupport::ToolRun curl =
        testsupport::runTool(QStringLiteral("curl"),
                             {QStringLiteral("-s"), QStringLiteral("-o"), QStringLiteral("/dev/null"),
                              QStringLiteral("-F"), QStringLiteral("fileupload=@") + file, sink.url()},
                             {}, 120000);
    ASSERT_TRUE(curl.finished);
    ASSERT_EQ(curl.exitCode, 0) << curl.err.toStdString();
    const qint64 curlCpuMs =
        usageOf(RUSAGE_SELF).cpuMs - curlSelf.cpuMs + usageOf(RUSAGE_CHILDREN).cpuMs - curlChild.cpuMs;
    ASSERT_GE(sink.bodyBytes(), FileBytes);

    HttpClient client;
    const qint64 sunk = sink.bodyBytes();
    const Usage before = usageOf(RUSAGE_SELF);
    ASSERT_TRUE(postFile(client, sink, file));
    const Usage after = usageOf(RUSAGE_SELF);
    EXPECT_GE(sink.bodyBytes() - sunk, FileBytes);

    const qint64 faults = after.minorFaults - before.minorFaults;
    const qint64 cpuMs = after.cpuMs - before.cpuMs;
    // Faulting in every page of the file again would be 24,576 faults. A
    // sanitizer's shadow memory faults in pages of its own as the app's are
    // touched: there the count says nothing of the app.
    if (testsupport::kSanitizerSlowdown == 1) {
        EXPECT_LT(faults, FileBytes / 4096 / 8) << "the upload faulted in fresh memory as it went";
    }
    EXPECT_LT(cpuMs, testsupport::cpuAllowanceMs(3 * curlCpuMs + 100))
        << "the app's upload took " << cpuMs << " ms of processor time, curl -F " << curlCpuMs << " ms";
}

// A file the system holds in memory (just written, as a recorded clip or a
// picture is) goes out read straight into curl's buffer on the transport's
// thread: a file worker opens it and reads its first block, and no block
// of the rest is read on another thread and handed over (each such turn is
// two thread switches and a copy). A file the disk has yet to give is the
// worker's, so a slow disk still holds back only its own transfer.
TEST_F(TransportCostTest, AFileTheSystemHoldsIsReadWhereItIsSentWithoutAHandOverPerBlock)
{
    constexpr qint64 FileBytes = 32LL * 1024 * 1024;
    QTemporaryDir folder;
    const QString file = folder.filePath(QStringLiteral("clip.mp4"));
    const QByteArray bytes = testsupport::incompressible(int(FileBytes));
    {
        QFile out(file);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        ASSERT_EQ(out.write(bytes), bytes.size());
    }
    testsupport::UploadSink sink;
    ASSERT_NE(sink.port(), 0);
    HttpClient client;
    const qint64 sunk = sink.bodyBytes();
    const quint64 blocksBefore = plat::detail::BodySource::blocksReadByWorkers();
    ASSERT_TRUE(postFile(client, sink, file));
    EXPECT_GE(sink.bodyBytes() - sunk, FileBytes);
    // The form's head, the file's opening block, and its end: 128 blocks
    // when every block of the file was handed over.
    EXPECT_LE(plat::detail::BodySource::blocksReadByWorkers() - blocksBefore, 4u)
        << "the file's blocks were read on a worker and handed over";
}

// A download's bytes wait between the socket and the file in blocks that
// are filled again once written, not made anew: a spool that fills to its
// bound behind a disk that holds its writes, then drains, round after
// round, faults in no fresh memory after the first round (each fresh block
// is 64 pages faulted in as the bytes are copied into it).
TEST_F(TransportCostTest, ADownloadsBufferBehindASlowDiskIsFilledAgainWithoutFreshMemory)
{
    constexpr qsizetype SpoolBytes = 4 * 1024 * 1024;
    std::mutex gateMutex;
    std::condition_variable gateMoved;
    bool gateOpen = false;
    std::atomic<qint64> written{0};
    auto spool = std::make_shared<plat::detail::BodySpool>(
        [&](const char*, qsizetype size) {
            std::unique_lock lock(gateMutex);
            gateMoved.wait(lock, [&] { return gateOpen; });
            written += size;
            return true;
        },
        SpoolBytes);
    spool->setWake([] {});
    const QByteArray piece(64 * 1024, 'd');
    qint64 offered = 0;
    qint64 laterFaults = 0;
    for (int round = 0; round < 6; ++round) {
        {
            std::lock_guard lock(gateMutex);
            gateOpen = false;
        }
        rusage before{};
        getrusage(RUSAGE_THREAD, &before);
        while (!spool->full()) {
            spool->offer(piece.constData(), piece.size());
            offered += piece.size();
        }
        rusage after{};
        getrusage(RUSAGE_THREAD, &after);
        if (round > 0)
            laterFaults += after.ru_minflt - before.ru_minflt;
        {
            std::lock_guard lock(gateMutex);
            gateOpen = true;
        }
        gateMoved.notify_all();
        ASSERT_TRUE(waitUntil([&] { return spool->drained(); }, 60000));
    }
    spool->detach();
    EXPECT_EQ(written.load(), offered);
    if (testsupport::kSanitizerSlowdown == 1) {
        // Five rounds of 4 MB in fresh blocks: over 5000 faults.
        EXPECT_LT(laterFaults, 256) << "the buffer was filled in fresh memory";
    }
}

// Small requests one after the other to the upload sink, which closes each
// connection after its answer (as a bench's API requests use it for the
// whole of a download): what the sink keeps, and so what is counted in
// this process beside the client's own memory, does not grow with the
// number of requests. A thread that ended but was never joined keeps its
// stack mapped (8 MB of address room, its touched pages resident), and a
// connection never closed keeps its socket.
TEST_F(TransportCostTest, TheUploadSinkKeepsNothingOfAConnectionThatEnded)
{
    const auto mappedMb = [] {
        QFile status(QStringLiteral("/proc/self/status"));
        if (!status.open(QIODevice::ReadOnly))
            return qint64(-1);
        for (const QByteArray& line : status.readAll().split('\n')) {
            if (line.startsWith("VmSize:"))
                return line.mid(7).trimmed().split(' ').value(0).toLongLong() / 1024;
        }
        return qint64(-1);
    };
    const auto openFiles = [] { return QDir(QStringLiteral("/proc/self/fd")).count(); };
    testsupport::UploadSink sink;
    ASSERT_NE(sink.port(), 0);
    HttpClient client;
    const auto request = [&] {
        auto done = std::make_shared<std::optional<bool>>();
        client.get(
            sink.url(QStringLiteral("api/ping")), {},
            [done](const plat::HttpResponse&, const QVariant&) { *done = true; },
            [done](const plat::HttpResponse&, const plat::HttpError&) { *done = false; });
        return waitUntil([&] { return done->has_value(); }) && **done;
    };
    // The first ones start what later ones reuse (the transport's thread,
    // the pools').
    for (int i = 0; i < 10; ++i)
        ASSERT_TRUE(request());
    const qint64 mappedBefore = mappedMb();
    const uint filesBefore = openFiles();
    constexpr int Requests = 100;
    for (int i = 0; i < Requests; ++i)
        ASSERT_TRUE(request()) << "request " << i;
    EXPECT_LT(openFiles() - filesBefore, 10u) << "files open after " << Requests << " requests";
    EXPECT_LT(mappedMb() - mappedBefore, 100) << "MB of address room mapped after " << Requests << " requests";
}
