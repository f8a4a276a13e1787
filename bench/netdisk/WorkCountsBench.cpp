// The work each of the app's heavy paths does, counted in instructions
// under valgrind's callgrind, beside a peer doing the same work counted the
// same way:
//
//   download  a file downloaded through plat::FileDownload, beside `curl -o`
//   upload    a file uploaded as the net disk uploads it, beside `curl -F`
//   decode    a 12 MP phone photo to the 2,048 px view through the app's
//             decoder, beside QImageReader
//
// Times move with the machine: a busy one (other programs, a slower clock,
// caches shared) moves the app and its peer by different amounts, so a
// ratio of times cannot tell a path grown half as costly again from a busy
// afternoon. Instructions do not move with the machine: the same binary
// given the same bytes counts the same to within a few percent, quiet or
// beside a busy loop on every core, so the app's count against its own
// recorded count sees a small regression in every run. What they do not see
// is time spent waiting (a sleep, a lost wake-up) or in the kernel; the
// timed pairs of bench_netdisk watch those.
//
// The servers run natively in processes of their own (Python's http.server
// over sparse files, bench_upload_sink), so their work is nobody's count.
// The app's side runs as this program again (--side=...), whose section is
// counted alone: the counters are zeroed once a first small transfer or
// decode has warmed it, and written when the measured one ended. curl is
// counted whole at two sizes and the difference taken, which leaves out its
// start and end.
//
// Prints, per pair, the app's and the peer's instructions per MB (per
// decode) and their ratio x_peer_ir; the gate judges that ratio against
// the one recorded in bench/gate-counts.
//
// Usage: bench_work_counts [--mb=N] (default 24) [--only=download|upload|decode]
//   Needs valgrind. Without it, prints so and exits 2.

#include "NetDiskBenchPeers.h"
#include "tests/support/PicturesOfSize.h"
#include "tests/support/QtReader.h"
#include "tests/support/ToolRun.h"

#include "platform/foundation/AppFolders.h"
#include "platform/graphics/PictureDecoder.h"
#include "platform/net/FileDownload.h"
#include "platform/net/HttpClient.h"
#include "platform/net/MultipartForm.h"

#include <QApplication>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>
#include <QUrl>

#include <valgrind/callgrind.h>

#include <cstdio>
#include <optional>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

constexpr qint64 kMb = 1024 * 1024;
constexpr qint64 kWarmMb = 2; // the warming transfer, and curl's smaller run

// ---- the app's side, run under callgrind --------------------------------

bool downloadOnce(const QString& address, const QString& target)
{
    QFile::remove(target);
    QFile::remove(plat::FileDownload::temporaryPathForUrl(QUrl(address)));
    QFile::remove(plat::FileDownload::validatorPathForUrl(QUrl(address)));
    QEventLoop loop;
    bool ok = false;
    plat::FileDownload download(QUrl(address), target, false);
    download.setCompletion([&](const std::optional<plat::HttpError>& error) {
        ok = !error;
        loop.quit();
    });
    download.start();
    loop.exec();
    return ok;
}

bool uploadOnce(const QString& address, const QString& file)
{
    plat::HttpClient client;
    plat::MultipartForm form(QByteArrayLiteral("7cd4a6d158c"));
    netdiskbench::fillUploadForm(form, file);
    QEventLoop loop;
    bool ok = false;
    client.postMultipart(
        address, form,
        [&](const plat::HttpResponse&, const QVariant&) {
            ok = true;
            loop.quit();
        },
        [&](const plat::HttpResponse&, const plat::HttpError&) { loop.quit(); }, netdiskbench::uploadOptions());
    loop.exec();
    return ok;
}

// Runs `warm` then, counted alone, `measured`; the exit status says whether
// both did their work.
template <typename Warm, typename Measured>
int counted(Warm&& warm, Measured&& measured)
{
    if (!warm())
        return 3;
    CALLGRIND_ZERO_STATS;
    const bool ok = measured();
    CALLGRIND_DUMP_STATS_AT("measured");
    return ok ? 0 : 4;
}

int runSide(const QString& side, const QStringList& values)
{
    QTemporaryDir home;
    plat::AppFolders::setHome(home.path());
    if (side == QLatin1String("download") && values.size() == 3)
        return counted([&] { return downloadOnce(values[0], values[2]); },
                       [&] { return downloadOnce(values[1], values[2]); });
    if (side == QLatin1String("upload") && values.size() == 3)
        return counted([&] { return uploadOnce(values[0], values[1]); },
                       [&] { return uploadOnce(values[0], values[2]); });
    if (side == QLatin1String("decoder") || side == QLatin1String("reader")) {
        const QByteArray photo = testsupport::photoOfSize(QSize(4000, 3000), "JPEG", 90, 24);
        QSize shown = plat::PictureDecoder::decode(photo, QStringLiteral("a phone photo")).size();
        const auto decode = [&] {
            if (side == QLatin1String("decoder"))
                return !plat::PictureDecoder::decode(photo, QStringLiteral("a phone photo")).isNull();
            return !testsupport::readWithQt(photo, "jpeg", shown).isNull();
        };
        return counted(decode, decode);
    }
    std::fprintf(stderr, "unknown side %s\n", qPrintable(side));
    return 2;
}

// ---- the parent: servers, valgrind runs, figures --------------------------

QString self;
QString work; // the temporary folder of the counts and files

// Runs `program arguments` under callgrind, its output dropped; the
// instructions it counted (of its last written part: the measured section
// of a side, the whole run of curl), or -1.
double countedRun(const QString& name, const QString& program, const QStringList& arguments)
{
    const QString out = work + QStringLiteral("/") + name + QStringLiteral(".cg");
    QStringList args = {QStringLiteral("--tool=callgrind"),      QStringLiteral("--callgrind-out-file=") + out,
                        QStringLiteral("--dump-instr=no"),       QStringLiteral("--dump-line=no"),
                        QStringLiteral("--compress-strings=no"), QStringLiteral("--compress-pos=no")};
    args << program << arguments;
    const int nothing = ::open("/dev/null", O_RDWR | O_CLOEXEC);
    testsupport::ChildSetup setup;
    setup.environment = {QStringLiteral("QT_QPA_PLATFORM=offscreen")};
    const pid_t pid = testsupport::startChild(QStringLiteral("valgrind"), args, nothing, nothing, nothing, setup);
    ::close(nothing);
    int status = 0;
    if (pid < 0 || ::waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::fprintf(stderr, "%s did not run through under valgrind (status %d)\n", qPrintable(name), status);
        return -1;
    }
    // A side's measured part is written as "<out>.1"; curl's whole run as
    // "<out>".
    QFile file(QFile::exists(out + QStringLiteral(".1")) ? out + QStringLiteral(".1") : out);
    if (!file.open(QIODevice::ReadOnly))
        return -1;
    static const QRegularExpression totals(QStringLiteral("^(?:totals|summary): *([0-9]+)"),
                                           QRegularExpression::MultilineOption);
    const QRegularExpressionMatch match = totals.match(QString::fromLatin1(file.readAll()));
    return match.hasMatch() ? match.captured(1).toDouble() : -1;
}

// curl's instructions for `bigMb - kWarmMb` megabytes: its run at the big
// size less its run at the small one.
double curlDifference(const QString& name, const QStringList& small, const QStringList& big)
{
    const double a = countedRun(name + QStringLiteral("-small"), QStringLiteral("curl"), small);
    const double b = countedRun(name + QStringLiteral("-big"), QStringLiteral("curl"), big);
    return a < 0 || b < 0 || b <= a ? -1 : b - a;
}

void printPair(const char* what, const char* unit, double app, const char* peer, double theirs)
{
    if (app <= 0 || theirs <= 0) {
        std::printf("work counts: %s: no figure\n", what);
        return;
    }
    std::printf("work counts: %s: app %.0f instructions %s, %s %.0f, x_peer_ir %.3f\n", what, app, unit, peer, theirs,
                app / theirs);
}

int runPairs(qint64 mb, const QString& only)
{
    if (QStandardPaths::findExecutable(QStringLiteral("valgrind")).isEmpty()) {
        std::printf("work counts: valgrind is not installed\n");
        return 2;
    }
    QTemporaryDir dir;
    work = dir.path();
    const auto want = [&](const char* pair) { return only.isEmpty() || only == QLatin1String(pair); };
    const double bigMb = double(mb);
    const double extraMb = double(mb - kWarmMb);

    if (want("download")) {
        QDir(work).mkpath(QStringLiteral("served"));
        for (const auto& [name, size] : {std::pair{"small.bin", kWarmMb}, std::pair{"big.bin", mb}}) {
            QFile sparse(work + QStringLiteral("/served/") + QLatin1String(name));
            if (!sparse.open(QIODevice::WriteOnly) || !sparse.resize(size * kMb))
                return 1;
        }
        testsupport::ChildProcess server;
        const QString base = netdiskbench::startFileServer(server, work + QStringLiteral("/served"));
        if (base.isEmpty()) {
            std::fprintf(stderr, "the file server did not start:\n%s\n", server.errors().constData());
            return 1;
        }
        const QString target = work + QStringLiteral("/downloaded.bin");
        const double app = countedRun(QStringLiteral("download"), self,
                                      {QStringLiteral("--side=download"), base + QStringLiteral("small.bin"),
                                       base + QStringLiteral("big.bin"), target});
        const bool whole = QFileInfo(target).size() == mb * kMb;
        const double curl =
            curlDifference(QStringLiteral("curl-o"),
                           {QStringLiteral("-s"), QStringLiteral("-o"), target, base + QStringLiteral("small.bin")},
                           {QStringLiteral("-s"), QStringLiteral("-o"), target, base + QStringLiteral("big.bin")});
        printPair("download (a file to disk)", "per MB", whole && app > 0 ? app / bigMb : -1, "curl -o",
                  curl > 0 ? curl / extraMb : -1);
    }

    if (want("upload")) {
        const QString small = work + QStringLiteral("/small-upload.bin");
        const QString big = work + QStringLiteral("/big-upload.bin");
        for (const auto& [path, size] : {std::pair{small, kWarmMb}, std::pair{big, mb}}) {
            QFile file(path);
            if (!file.open(QIODevice::WriteOnly))
                return 1;
            // Bytes that do not repeat, as a video's.
            QByteArray block(int(kMb), Qt::Uninitialized);
            quint32 state = 2463534242u;
            for (qint64 i = 0; i < size; ++i) {
                for (char& c : block) {
                    state ^= state << 13;
                    state ^= state >> 17;
                    state ^= state << 5;
                    c = char(state);
                }
                file.write(block);
            }
        }
        testsupport::ChildProcess sink;
        const QString address = netdiskbench::startUploadSink(sink, QStringLiteral(VZ_UPLOAD_SINK));
        if (address.isEmpty()) {
            std::fprintf(stderr, "the upload sink did not start:\n%s\n", sink.errors().constData());
            return 1;
        }
        const double app =
            countedRun(QStringLiteral("upload"), self, {QStringLiteral("--side=upload"), address, small, big});
        const double curl = curlDifference(QStringLiteral("curl-F"), netdiskbench::curlUploadArguments(small, address),
                                           netdiskbench::curlUploadArguments(big, address));
        printPair("upload (a multipart form of a file)", "per MB", app > 0 ? app / bigMb : -1, "curl -F",
                  curl > 0 ? curl / extraMb : -1);
    }

    if (want("decode")) {
        const double app = countedRun(QStringLiteral("decoder"), self, {QStringLiteral("--side=decoder")});
        const double reader = countedRun(QStringLiteral("reader"), self, {QStringLiteral("--side=reader")});
        printPair("decode (a 12 MP photo to 2,048 px)", "per decode", app, "QImageReader", reader);
    }
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QLoggingCategory::setFilterRules(QStringLiteral("*.info=false"));
    self = QCoreApplication::applicationFilePath();
    qint64 mb = 24;
    QString only;
    QString side;
    QStringList values;
    for (const QString& argument : QCoreApplication::arguments().mid(1)) {
        if (argument.startsWith(QLatin1String("--mb=")))
            mb = std::max<qint64>(kWarmMb + 1, argument.section(QLatin1Char('='), 1).toLongLong());
        else if (argument.startsWith(QLatin1String("--only=")))
            only = argument.section(QLatin1Char('='), 1);
        else if (argument.startsWith(QLatin1String("--side=")))
            side = argument.section(QLatin1Char('='), 1);
        else
            values << argument;
    }
    if (!side.isEmpty())
        return runSide(side, values);
    return runPairs(mb, only);
}
