// What pictures from a server cost the app's memory when they are decoded:
// each case runs in a process of its own (the app's screens and picture
// downloader) against a loopback server, and the parent samples the child's
// peak resident memory (VmHWM) until it ends:
//
//   no picture:            the same process and libraries, no picture asked;
//   3 spoiled covers:      the class album list with three albums whose
//                          covers are PNGs of 5600x5600 pixels (about 100 kB
//                          each on the wire, 125 MB each decoded whole);
//   8 spoiled at once:     eight such pictures asked of the downloader at
//                          once, whole, as a photo browser asks;
//   3 normal covers:       the same list, covers of 640x480;
//   8 photos of 12 MP:     eight 4000x3000 PNGs asked at once, whole: large
//                          but within the bound, so decoded (scaled).
//
// Each case is tried three times, each time in a fresh process with a fresh
// home (no picture comes from a disk cache). Printed per case: what the
// screen or the downloader ended with and after how long (the last try),
// the lowest and highest peak memory of the tries, and the reference the
// highest must stay under (150 MB for the album list, 200 MB for eight at
// once). Also the load average before and after.
// Run build/bench/albums/bench_picture_memory.

#include "AlbumBenchService.h"
#include "albums/AlbumsClassViewController.h"
#include "albums/xiangceTableViewCell.h"

#include "tests/support/AppTest.h"
#include "tests/support/ChildPeakMemory.h"
#include "tests/support/HttpStandIn.h"
#include "tests/support/PicturesOfSize.h"

#include "app/screens/basenavigationViewController.h"

#include "platform/foundation/AppFolders.h"
#include "platform/net/ImageDownloader.h"
#include "platform/ui/Application.h"
#include "platform/ui/Image.h"
#include "platform/ui/RemoteImageView.h"
#include "platform/ui/TableView.h"
#include "platform/ui/Window.h"

#include <QElapsedTimer>
#include <QJsonDocument>
#include <QLoggingCategory>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cstdio>

namespace {

constexpr int kCapMs = 60000;
constexpr int kCovers = 3;
constexpr int kAtOnce = 8;
constexpr int kTries = 3;

void report(const QElapsedTimer& clock, const QString& outcome)
{
    std::printf("%s|%.1f\n", qPrintable(outcome), clock.elapsed() / 1000.0);
    std::fflush(stdout);
}

// The child: the album list with its covers, until every cover has loaded.
int showCovers(const QString& address)
{
    albumbench::signInTheTeacherAgainst(address);
    QElapsedTimer clock;
    clock.start();
    plat::Window window;
    auto* list = new AlbumsClassViewController();
    window.setRootViewController(new basenavigationViewController(list));
    window.makeKeyAndVisible();
    QList<xiangceTableViewCell*> rows;
    const bool loaded = testsupport::waitUntil(
        [&] {
            if (list->arrayList.size() < kCovers)
                return false;
            rows.clear();
            for (int row = 0; row < kCovers; ++row)
                rows << qobject_cast<xiangceTableViewCell*>(
                    list->tableView->cellForRowAtIndexPath(plat::IndexPath::forRow(row, 0)));
            return !rows.contains(nullptr)
                   && std::none_of(rows.begin(), rows.end(), [](auto* r) { return r->cover()->isLoading(); });
        },
        kCapMs);
    if (!loaded) {
        report(clock, QStringLiteral("covers still loading"));
        return 0;
    }
    const QImage folder = plat::Image::named(QStringLiteral("albumfolder")).toImage();
    int pictures = 0;
    for (xiangceTableViewCell* row : rows)
        pictures += row->cover()->image().toImage() != folder;
    report(clock, QStringLiteral("%1 covers, %2 folders").arg(pictures).arg(kCovers - pictures));
    return 0;
}

// The child: eight pictures asked of the downloader at once, whole.
int askAtOnce(const QString& base)
{
    QElapsedTimer clock;
    clock.start();
    int answered = 0;
    int pictures = 0;
    QSize largest;
    for (int i = 1; i <= kAtOnce; ++i)
        plat::ImageDownloader::shared().loadImage(QUrl(base + QString("big/%1.png").arg(i)),
                                                  [&](const QPixmap& picture) {
                                                      ++answered;
                                                      pictures += !picture.isNull();
                                                      largest = largest.expandedTo(picture.size());
                                                  });
    if (!testsupport::waitUntil([&] { return answered == kAtOnce; }, kCapMs)) {
        report(clock, QStringLiteral("%1 of %2 answered").arg(answered).arg(kAtOnce));
        return 0;
    }
    report(clock, QStringLiteral("%1 pictures (%2x%3), %4 none")
                      .arg(pictures)
                      .arg(largest.width())
                      .arg(largest.height())
                      .arg(kAtOnce - pictures));
    return 0;
}

// A server of three albums whose covers, and eight pictures, are `size`.
void serve(testsupport::HttpStandIn& server, QSize size)
{
    const QByteArray png = testsupport::pngOfSize(size, QColor(220, 120, 60));
    QVariantList albums;
    for (int i = 0; i < kCovers; ++i) {
        albums << QVariantMap{{"aid", 20 + i},
                              {"uid", "4711"},
                              {"name", "春游"},
                              {"username", "王老师"},
                              {"nickname", "王"},
                              {"userimage", ""},
                              {"create_time", "2024-04-01"},
                              {"size", 12},
                              {"url", server.baseUrl() + QString("cover/%1.png").arg(i)}};
        server.onPath(QString("/cover/%1.png").arg(i), testsupport::StandInReply::text(png, "image/png"));
    }
    for (int i = 1; i <= kAtOnce; ++i)
        server.onPath(QString("/big/%1.png").arg(i), testsupport::StandInReply::text(png, "image/png"));
    const QVariantMap reply{{"result", 1}, {"msglist", albums}};
    server.onCommand("getalbums",
                     testsupport::StandInReply::json(QJsonDocument::fromVariant(reply).toJson(QJsonDocument::Compact)));
}

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    plat::Application app(argc, argv);
    QLoggingCategory::setFilterRules(QStringLiteral("*.info=false\n*.debug=false\n*.warning=false"));
    const QStringList args = QCoreApplication::arguments();
    if (args.size() == 3 && args[1] == QLatin1String("--covers"))
        return showCovers(args[2]);
    if (args.size() == 3 && args[1] == QLatin1String("--at-once"))
        return askAtOnce(args[2]);
    if (args.size() == 2 && args[1] == QLatin1String("--idle")) {
        QTimer::singleShot(500, [] { QCoreApplication::exit(0); });
        std::printf("asked nothing|0.5\n");
        return QCoreApplication::exec();
    }

    QTemporaryDir parentHome;
    plat::AppFolders::setHome(parentHome.path());
    testsupport::HttpStandIn spoiled;
    testsupport::HttpStandIn normal;
    testsupport::HttpStandIn photos;
    serve(spoiled, QSize(5600, 5600));
    serve(normal, QSize(640, 480));
    serve(photos, QSize(4000, 3000));

    struct Case {
        const char* name;
        QStringList args;
        double referenceMb; // 0: none
    };
    const Case cases[] = {
        {"no picture", {"--idle"}, 0},
        {"3 spoiled covers", {"--covers", spoiled.serverAddress()}, 150},
        {"8 spoiled at once", {"--at-once", spoiled.baseUrl()}, 200},
        {"3 normal covers", {"--covers", normal.serverAddress()}, 150},
        {"8 photos of 12 MP", {"--at-once", photos.baseUrl()}, 200},
    };
    std::printf("load average before: %s\n", qPrintable(testsupport::loadAverage()));
    std::printf("%-20s %-36s %8s %5s %17s %13s\n", "case", "outcome", "seconds", "tries", "peak MB (lo-hi)",
                "reference MB");
    for (const Case& c : cases) {
        QList<QByteArray> said;
        double lowest = 0;
        double highest = 0;
        for (int attempt = 0; attempt < kTries; ++attempt) {
            QTemporaryDir home;
            qputenv("VARI_ZIDU_HOME", home.path().toUtf8());
            const testsupport::ChildRun run = testsupport::runChildForPeakMemory(c.args, kCapMs + 20000);
            if (!run.started)
                return 1;
            said = run.output.trimmed().split('|');
            lowest = attempt == 0 ? run.peakMb : std::min(lowest, run.peakMb);
            highest = std::max(highest, run.peakMb);
        }
        const QString range = QString::asprintf("%.1f-%.1f", lowest, highest);
        if (c.referenceMb == 0)
            std::printf("%-20s %-36s %8s %5d %17s %13s\n", c.name, said.value(0).left(36).constData(),
                        said.value(1, "?").constData(), kTries, qPrintable(range), "-");
        else
            std::printf("%-20s %-36s %8s %5d %17s %8s%5.0f %s\n", c.name, said.value(0).left(36).constData(),
                        said.value(1, "?").constData(), kTries, qPrintable(range), "< ", c.referenceMb,
                        highest < c.referenceMb ? "" : "OVER");
        std::fflush(stdout);
    }
    std::printf("load average after: %s\n", qPrintable(testsupport::loadAverage()));
    return 0;
}
