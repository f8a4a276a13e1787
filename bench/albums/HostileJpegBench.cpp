// JPEGs that declare far more than their bytes hold (a 16x16 picture whose
// frame header says 20,000 or 39,000 pixels a side, progressive or coded
// scan by scan, behind a segment of a short length, or with hundreds or
// thousands of scans), and real photos beside them (made by cjpeg of a
// generated picture: 12 MP baseline and progressive, 30 MP 4:4:4, 40 MP 4:2:2
// and 48 MP 4:4:4 progressive), each decoded to a 200x200 thumbnail through
// the app's picture decoder as the image downloader asks for one, each in a
// process of its own: what came of it, the decode's time and the process's
// peak memory (its growth over a process that decoded a 16x16 picture).
// Beside each, the JPEG library's own program on the same file, at the
// decoder's bounds (djpeg -maxmemory 320M -maxscans 300) and the scale the
// decoder reads such a picture at (-scale 1/8). A process is stopped after
// 60 s and may take at most 8 GB of address space; peaks are read by GNU
// time. What each process writes on its error output (djpeg's warnings) is
// kept and listed under the table, not mixed into it. Also the load average
// before and after. Then PNGs, GIFs and JPEGs within every declared bound
// whose data makes a decoder work on (image data past the picture, codes
// past a frame, arithmetic coding over zeros or over blocks whose last
// coefficient alone is nonzero, runs of empty blocks scan after scan, zeros
// after each scan) and a 4800x4800 interlaced PNG: the decoder's processor time
// and peak, beside djpeg for a JPEG and QImageReader (to 200x200) for the
// others. Run build/bench/albums/bench_hostile_jpeg [--costly] (only those).
#include "tests/support/ArithmeticJpegs.h"
#include "tests/support/BenchFigures.h"
#include "tests/support/ChildPeakMemory.h"
#include "tests/support/HostileJpegs.h"
#include "tests/support/HostilePictures.h"
#include "tests/support/RealPhotos.h"

#include "platform/graphics/PictureDecoder.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QImageReader>
#include <QLoggingCategory>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <vector>

extern char** environ;

namespace {

constexpr int kCapSeconds = 60;

constexpr rlim_t kMostAddressSpace = rlim_t(8) << 30;

struct Run {
    QString outcome;
    double ms = 0;
    double peakMb = 0;
    QStringList said; // what it wrote on its error output, line by line
};

// Runs `program` with `arguments` to its end (or kCapSeconds): its exit,
// the time it took, its peak resident memory and its error output (kept in
// `errorFile`, so that its warnings do not break the table). The peak is the
// kernel's account as GNU time reads it: a process started from this one
// would count this one's memory too (its account carries over the start).
Run spawnAndWait(const QString& program, const QStringList& arguments, const QString& peakFile,
                 const QString& errorFile)
{
    std::vector<QByteArray> owned{QByteArray("/usr/bin/time"), QByteArray("-f"),     QByteArray("%M"), QByteArray("-o"),
                                  peakFile.toLocal8Bit(),      program.toLocal8Bit()};
    for (const QString& argument : arguments)
        owned.push_back(argument.toLocal8Bit());
    std::vector<char*> argv;
    for (QByteArray& a : owned)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    Run run;
    QElapsedTimer clock;
    clock.start();
    // A group of its own, so that a stop reaches the program under time.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
    posix_spawnattr_setpgroup(&attributes, 0);
    posix_spawn_file_actions_t files;
    posix_spawn_file_actions_init(&files);
    const QByteArray errorPath = errorFile.toLocal8Bit();
    posix_spawn_file_actions_addopen(&files, STDERR_FILENO, errorPath.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, argv[0], &files, &attributes, argv.data(), environ);
    posix_spawn_file_actions_destroy(&files);
    posix_spawnattr_destroy(&attributes);
    if (spawned != 0) {
        run.outcome = QStringLiteral("not started");
        return run;
    }
    int status = 0;
    rusage usage{};
    while (wait4(pid, &status, WNOHANG, &usage) == 0) {
        if (clock.elapsed() > kCapSeconds * 1000) {
            kill(-pid, SIGKILL);
            wait4(pid, &status, 0, &usage);
            run.outcome = QStringLiteral("stopped at %1 s").arg(kCapSeconds);
            break;
        }
        usleep(2000);
    }
    run.ms = clock.nsecsElapsed() / 1e6;
    QFile peak(peakFile);
    if (peak.open(QIODevice::ReadOnly)) {
        // The last line; a child ended by a signal has a line about it first.
        const QList<QByteArray> lines = peak.readAll().trimmed().split('\n');
        run.peakMb = lines.last().trimmed().toDouble() / 1024.0;
    }
    QFile errors(errorFile);
    if (errors.open(QIODevice::ReadOnly))
        for (const QByteArray& line : errors.readAll().split('\n'))
            if (!line.trimmed().isEmpty())
                run.said << QString::fromLocal8Bit(line.trimmed());
    if (run.outcome.isEmpty())
        run.outcome = WIFEXITED(status)     ? QStringLiteral("exit %1").arg(WEXITSTATUS(status))
                      : WIFSIGNALED(status) ? QStringLiteral("signal %1").arg(WTERMSIG(status))
                                            : QStringLiteral("?");
    return run;
}

// The child: decodes the file to a 200x200 thumbnail and writes what came
// of it and how long the decode took to `report`.
int decodeChild(const QString& path, const QString& report)
{
    const rlimit space{kMostAddressSpace, kMostAddressSpace};
    setrlimit(RLIMIT_AS, &space);
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return 1;
    const QByteArray bytes = file.readAll();
    QElapsedTimer clock;
    clock.start();
    const double cpu = testsupport::benchCpuMs();
    plat::PictureDecoder::Refusal refusal = plat::PictureDecoder::Refusal::None;
    const QImage image = plat::PictureDecoder::decode(bytes, path, {QSize(200, 200)}, &refusal);
    const double ms = clock.nsecsElapsed() / 1e6;
    const QString outcome = !image.isNull() ? QStringLiteral("%1x%2").arg(image.width()).arg(image.height())
                            : refusal == plat::PictureDecoder::Refusal::TooLarge ? QStringLiteral("refused: too large")
                                                                                 : QStringLiteral("refused/none");
    QFile out(report);
    if (!out.open(QIODevice::WriteOnly))
        return 1;
    out.write(QStringLiteral("%1|%2|%3")
                  .arg(outcome)
                  .arg(ms, 0, 'f', 1)
                  .arg(testsupport::benchCpuMs() - cpu, 0, 'f', 1)
                  .toUtf8());
    return 0;
}

// The same by QImageReader, scaled to cover 200x200 as it reads.
int qtChild(const QString& path, const QString& report)
{
    const rlimit space{kMostAddressSpace, kMostAddressSpace};
    setrlimit(RLIMIT_AS, &space);
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return 1;
    QElapsedTimer clock;
    clock.start();
    const double cpu = testsupport::benchCpuMs();
    QImageReader reader(&file);
    const QSize full = reader.size();
    if (full.isValid()) {
        const double scale = std::min(1.0, std::max(200.0 / full.width(), 200.0 / full.height()));
        reader.setScaledSize(QSize(std::max(1, int(full.width() * scale)), std::max(1, int(full.height() * scale))));
    }
    const QImage image = reader.read();
    QFile out(report);
    if (!out.open(QIODevice::WriteOnly))
        return 1;
    out.write(QStringLiteral("%1|%2|%3")
                  .arg(image.isNull() ? QStringLiteral("none")
                                      : QStringLiteral("%1x%2").arg(image.width()).arg(image.height()))
                  .arg(clock.nsecsElapsed() / 1e6, 0, 'f', 1)
                  .arg(testsupport::benchCpuMs() - cpu, 0, 'f', 1)
                  .toUtf8());
    return 0;
}

// The costly files, each decoded by the app's decoder and by its peer.
int costlyTable(QTemporaryDir& folder)
{
    std::printf("%-34s %9s | %-20s %8s %8s %8s | %-14s %8s %8s %8s\n", "file", "bytes", "decoder", "ms", "cpu ms",
                "peak MB", "peer", "ms", "cpu ms", "peak MB");
    QList<testsupport::HostilePicture> files = testsupport::costlyPictures();
    QImage banded(4800, 4800, QImage::Format_ARGB32);
    banded.fill(QColor(70, 130, 180));
    files << testsupport::HostilePicture{"interlaced-4800.png", testsupport::interlacedPng(banded)};
    for (const testsupport::ArithmeticJpeg& jpeg : testsupport::arithmeticZeroRuns())
        files << testsupport::HostilePicture{jpeg.name, jpeg.bytes};
    files << testsupport::HostilePicture{"progressive12400-zeros-after-each.jpg",
                                         testsupport::emptyScansThenZeros(QSize(12400, 12400), 15, false, 135'000, -1)};
    const QString djpeg = QStandardPaths::findExecutable(QStringLiteral("djpeg"));
    for (const testsupport::HostilePicture& picture : files) {
        const QString name = QString::fromLatin1(picture.name);
        const QString path = folder.filePath(name);
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(picture.bytes) != picture.bytes.size())
            return 1;
        file.close();
        const auto child = [&](const QString& mode, const QString& tag) {
            const QString report = path + tag + QStringLiteral(".out");
            const Run run = spawnAndWait(QCoreApplication::applicationFilePath(), {mode, path, report},
                                         path + tag + QStringLiteral(".peak"), path + tag + QStringLiteral(".err"));
            QFile out(report);
            QList<QByteArray> said = out.open(QIODevice::ReadOnly) ? out.readAll().split('|') : QList<QByteArray>{};
            if (said.isEmpty())
                said = {run.outcome.toUtf8(), QByteArray::number(run.ms, 'f', 1), "-"};
            said << QByteArray::number(run.peakMb, 'f', 1);
            return said;
        };
        const QList<QByteArray> ours = child(QStringLiteral("--decode"), QStringLiteral(".ours"));
        QList<QByteArray> peer;
        if (name.endsWith(QLatin1String(".jpg")) && !djpeg.isEmpty()) {
            const Run run = spawnAndWait(djpeg,
                                         {QStringLiteral("-scale"), QStringLiteral("1/8"), QStringLiteral("-outfile"),
                                          QStringLiteral("/dev/null"), path},
                                         path + QStringLiteral(".djpeg"), path + QStringLiteral(".djpeg.err"));
            peer = {"djpeg " + run.outcome.toUtf8(), QByteArray::number(run.ms, 'f', 1), "-",
                    QByteArray::number(run.peakMb, 'f', 1)};
        } else {
            peer = child(QStringLiteral("--qt"), QStringLiteral(".qt"));
            peer[0].prepend("Qt ");
        }
        std::printf("%-34s %9lld | %-20s %8s %8s %8s | %-14s %8s %8s %8s\n", qPrintable(name),
                    qlonglong(picture.bytes.size()), ours.value(0).left(20).constData(), ours.value(1).constData(),
                    ours.value(2).constData(), ours.value(3).constData(), peer.value(0).left(14).constData(),
                    peer.value(1).constData(), peer.value(2).constData(), peer.value(3).constData());
        std::fflush(stdout);
    }
    std::printf("(peak MB: the process's whole peak; djpeg at 1/8 without bounds, stopped after %d s)\n", kCapSeconds);
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    QLoggingCategory::setFilterRules(QStringLiteral("*.debug=false\n*.warning=false\nqt.gui.imageio*=false"));
    const QStringList args = QCoreApplication::arguments();
    if (args.size() == 4 && args[1] == QLatin1String("--decode"))
        return decodeChild(args[2], args[3]);
    if (args.size() == 4 && args[1] == QLatin1String("--qt"))
        return qtChild(args[2], args[3]);

    QTemporaryDir folder;
    if (args.contains(QLatin1String("--costly"))) {
        std::printf("load average before: %s\n", qPrintable(testsupport::loadAverage()));
        const int status = costlyTable(folder);
        std::printf("load average after: %s\n", qPrintable(testsupport::loadAverage()));
        return status;
    }
    struct Case {
        QString name;
        QByteArray bytes;
    };
    QList<Case> cases{{QStringLiteral("small16.jpg"), testsupport::smallJpeg(true, false)}};
    for (const testsupport::HostileJpeg& jpeg : testsupport::hostileJpegs())
        cases << Case{QString::fromLatin1(jpeg.name), jpeg.bytes};
    cases << Case{QStringLiteral("colour420-39000.jpg"),
                  testsupport::declaringSize(testsupport::smallJpeg(true, false), QSize(39000, 39000))};
    cases << Case{QStringLiteral("manyscans4800-20000.jpg"), testsupport::manyScans(QSize(4800, 4800), 3334)};
    QList<testsupport::RealPhoto> photos{{QSize(4000, 3000), "2x2", false}, {QSize(4000, 3000), "2x2", true}};
    photos += testsupport::largeRealPhotos();
    for (const testsupport::RealPhoto& photo : photos)
        cases << Case{testsupport::realPhotoName(photo), testsupport::realPhotoBytes(photo)};

    const QString djpeg = QStandardPaths::findExecutable(QStringLiteral("djpeg"));
    std::printf("load average before: %s\n", qPrintable(testsupport::loadAverage()));
    std::printf("%-36s %9s | %-20s %9s %9s | %-14s %8s %8s %5s\n", "file", "bytes", "decoder", "ms", "peak MB", "djpeg",
                "ms", "peak MB", "lines");
    double idleMb = 0;
    QStringList startup; // what the decoder process of small16.jpg wrote as it started
    QStringList notes;   // what the decoder and djpeg (its first line) wrote on their error output
    for (const Case& c : cases) {
        const QString path = folder.filePath(c.name);
        const QString report = path + QStringLiteral(".out");
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(c.bytes) != c.bytes.size())
            return 1;
        file.close();
        const Run child =
            spawnAndWait(QCoreApplication::applicationFilePath(), {QStringLiteral("--decode"), path, report},
                         path + QStringLiteral(".peak"), path + QStringLiteral(".err"));
        QFile out(report);
        const QList<QByteArray> said =
            out.open(QIODevice::ReadOnly) ? out.readAll().split('|') : QList<QByteArray>{child.outcome.toUtf8()};
        if (c.name == QLatin1String("small16.jpg"))
            idleMb = child.peakMb;
        Run reference;
        reference.outcome = QStringLiteral("(no djpeg)");
        if (!djpeg.isEmpty())
            reference = spawnAndWait(
                djpeg,
                {QStringLiteral("-maxmemory"), QStringLiteral("%1M").arg(plat::DecodeLimits::MostJpegBytes / 1'000'000),
                 QStringLiteral("-maxscans"), QString::number(plat::DecodeLimits::MostScans), QStringLiteral("-scale"),
                 QStringLiteral("1/8"), QStringLiteral("-outfile"), QStringLiteral("/dev/null"), path},
                path + QStringLiteral(".djpeg"), path + QStringLiteral(".djpeg.err"));
        std::printf("%-36s %9lld | %-20s %9s %9s | %-14s %8.1f %8.1f %5lld\n", qPrintable(c.name),
                    qlonglong(c.bytes.size()), said.value(0).left(20).constData(), said.value(1, "-").constData(),
                    qPrintable(QString::asprintf("%+.1f", child.peakMb - idleMb)), qPrintable(reference.outcome),
                    reference.ms, reference.peakMb, qlonglong(reference.said.size()));
        std::fflush(stdout);
        // What every decoder process says as it starts is told once.
        if (c.name == QLatin1String("small16.jpg"))
            startup = child.said;
        for (const QString& line : child.said)
            if (c.name == QLatin1String("small16.jpg") || !startup.contains(line))
                notes << QStringLiteral("%1, decoder: %2").arg(c.name, line);
        if (!reference.said.isEmpty())
            notes << QStringLiteral("%1, djpeg: %2").arg(c.name, reference.said.first());
    }
    std::printf("(decoder peak MB: growth over the process that decoded small16.jpg, %.1f MB; djpeg exit 1: "
                "refused, 2: decoded with warnings; lines: what djpeg wrote on its error output)\n",
                idleMb);
    for (const QString& note : notes)
        std::printf("  %s\n", qPrintable(note));
    std::printf("load average after: %s\n", qPrintable(testsupport::loadAverage()));
    return 0;
}
