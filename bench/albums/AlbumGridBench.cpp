// The class album grid at 1,000 photos served from a loopback server, beside
// a plain Qt QListView of the same 1,000 labelled thumbnails, measured in
// the same run:
// - a scroll page: the grid (every photo listed, the thumbnails cached) is
//   moved on by one screen and painted, the same for the list; the two are
//   timed in turns, page after page through the whole album, and the
//   medians printed (with the median time until the page's thumbnails show);
// - resident memory once the whole album is loaded and every thumbnail was
//   shown: each measured in a process of its own (this program started
//   again), grid and list in turns, three times each, medians printed.
// Run build/bench/albums/bench_album_grid; it prints the load average too.
#include "AlbumGridScreen.h"

#include "tests/support/AppTest.h"
#include "tests/support/ChildPeakMemory.h"
#include "tests/support/HttpStandIn.h"
#include "tests/support/ToolRun.h"

#include "app/base/LoginUserUtil.h"
#include "app/base/ServerConstants.h"
#include "app/base/globinfo.h"
#include "app/screens/basenavigationViewController.h"

#include "platform/foundation/AppFolders.h"
#include "platform/ui/Application.h"
#include "platform/ui/RemoteImageView.h"
#include "platform/ui/Window.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QJsonDocument>
#include <QListView>
#include <QLoggingCategory>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPainter>
#include <QScrollBar>
#include <QStandardItemModel>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace {

constexpr int kPhotos = 1000;
constexpr int kWaitMs = 60000;

testsupport::HttpStandIn* server = nullptr;

double median(QList<double> values)
{
    std::sort(values.begin(), values.end());
    const qsizetype n = values.size();
    return n == 0 ? 0 : n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

double residentMb()
{
    QFile status("/proc/self/status");
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').first().toDouble() / 1024;
    return 0;
}

// --- the grid -------------------------------------------------------------

struct Grid : albumbench::GridScreen {
    int pages() const { return scroll()->maximumContentOffset().y() / scroll()->height() + 1; }

    // One screen on, painted; then (not in the first figure) until the
    // page's thumbnails show.
    std::pair<double, double> showPage(int page)
    {
        QElapsedTimer clock;
        clock.start();
        scroll()->setContentOffset(
            QPoint(0, std::min(page * scroll()->height(), scroll()->maximumContentOffset().y())));
        window.grab();
        const double painted = double(clock.nsecsElapsed()) / 1e6;
        testsupport::waitUntil([&] { return inViewShown(); }, kWaitMs);
        window.grab();
        return {painted, double(clock.nsecsElapsed()) / 1e6};
    }
};

// --- the plain Qt list ----------------------------------------------------

struct PlainList {
    QWidget window;
    QListView* list = nullptr;
    QStandardItemModel model;
    QNetworkAccessManager network;

    // The same 1,000 labelled thumbnails, fetched from the same server and
    // decoded at the size shown.
    bool open(QSize cell)
    {
        window.resize(plat::screenBounds().size());
        list = new QListView(&window);
        list->setGeometry(window.rect());
        list->setViewMode(QListView::IconMode);
        list->setResizeMode(QListView::Adjust);
        list->setUniformItemSizes(true);
        list->setIconSize(cell - QSize(0, 20));
        list->setGridSize(cell + QSize(20, 20));
        list->setModel(&model);
        int pending = kPhotos;
        for (int pid = kPhotos; pid >= 1; --pid) {
            auto* item = new QStandardItem(QString("第%1张").arg(pid));
            model.appendRow(item);
            QNetworkReply* reply = network.get(QNetworkRequest(QUrl(albumbench::thumbnailUrl(*server, pid))));
            QObject::connect(reply, &QNetworkReply::finished, list, [reply, item, size = list->iconSize(), &pending] {
                reply->deleteLater();
                QImageReader reader(reply);
                const QSize full = reader.size();
                if (full.width() > size.width() && full.height() > size.height())
                    reader.setScaledSize(full.scaled(size, Qt::KeepAspectRatioByExpanding));
                item->setIcon(QIcon(QPixmap::fromImage(reader.read())));
                --pending;
            });
        }
        window.show();
        return testsupport::waitUntil([&] { return pending == 0; }, kWaitMs);
    }

    int pages() const { return list->verticalScrollBar()->maximum() / list->viewport()->height() + 1; }

    double showPage(int page)
    {
        QElapsedTimer clock;
        clock.start();
        list->verticalScrollBar()->setValue(page * list->viewport()->height());
        window.grab();
        return double(clock.nsecsElapsed()) / 1e6;
    }
};

// The size of the grid's cells, which the list's thumbnails take too.
QSize cellSize;

// --- the runs -------------------------------------------------------------

int scrollPages()
{
    Grid grid;
    if (!grid.open(kWaitMs) || !grid.listAll(kPhotos, kWaitMs)) {
        std::printf("the grid did not list the album\n");
        return 1;
    }
    // A first pass caches every thumbnail, as a user who scrolled through once.
    for (int page = 0; page < grid.pages(); ++page)
        grid.showPage(page);
    cellSize = grid.screen->gridView->cells().first()->size();
    PlainList list;
    if (!list.open(cellSize)) {
        std::printf("the list did not load its thumbnails\n");
        return 1;
    }
    grid.showPage(0);
    list.showPage(0);
    QList<double> gridPainted;
    QList<double> gridShown;
    QList<double> listPainted;
    const int pages = std::min(grid.pages(), list.pages());
    for (int page = 1; page < pages; ++page) {
        const bool gridFirst = page % 2 == 1;
        if (!gridFirst)
            listPainted << list.showPage(page);
        const auto [painted, shown] = grid.showPage(page);
        gridPainted << painted;
        gridShown << shown;
        if (gridFirst)
            listPainted << list.showPage(page);
    }
    std::printf("scroll page (ms, median of %d pages, interleaved): grid %.2f (thumbnails shown %.2f), plain "
                "QListView %.2f\n",
                int(gridPainted.size()), median(gridPainted), median(gridShown), median(listPainted));
    return 0;
}

// In a process of its own: the resident memory once everything is loaded.
int memoryChild(const QString& which)
{
    const double atStart = residentMb();
    double loaded = 0;
    if (which == "grid") {
        Grid grid;
        if (!grid.open(kWaitMs) || !grid.listAll(kPhotos, kWaitMs))
            return 1;
        for (int page = 0; page < grid.pages(); ++page)
            grid.showPage(page);
        loaded = residentMb();
    } else {
        PlainList list;
        if (!list.open(QSize(which.section(':', 1).section('x', 0, 0).toInt(), which.section('x', 1).toInt())))
            return 1;
        for (int page = 0; page < list.pages(); ++page)
            list.showPage(page);
        loaded = residentMb();
    }
    std::printf("%.1f %.1f\n", atStart, loaded);
    return 0;
}

int memory(const QString& program)
{
    QList<double> grid;
    QList<double> list;
    QList<double> start;
    for (int round = 0; round < 6; ++round) {
        const QString which =
            round % 2 == 0 ? "grid" : QString("list:%1x%2").arg(cellSize.width()).arg(cellSize.height());
        const testsupport::ToolRun child = testsupport::runTool(program, {"--memory-of=" + which}, {}, 600000);
        if (!child.finished || child.exitCode != 0) {
            std::printf("the %s process failed\n", qPrintable(which));
            return 1;
        }
        const QList<QByteArray> figures = child.out.trimmed().split(' ');
        start << figures.value(0).toDouble();
        (round % 2 == 0 ? grid : list) << figures.value(1).toDouble();
    }
    std::printf("resident memory with the whole album loaded (MB, median of 3 processes each, interleaved): grid "
                "%.1f, plain QListView %.1f (at start %.1f)\n",
                median(grid), median(list), median(start));
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    plat::Application app(argc, argv);
    QLoggingCategory::setFilterRules(QStringLiteral("*.info=false\n*.debug=false\n*.warning=false"));
    QTemporaryDir home;
    plat::AppFolders::setHome(home.path());
    testsupport::HttpStandIn loopback;
    server = &loopback;
    albumbench::signInTheTeacherAgainst(loopback);
    albumbench::serveAlbum(loopback, kPhotos);

    const QStringList arguments = QCoreApplication::arguments();
    for (const QString& argument : arguments)
        if (argument.startsWith("--memory-of="))
            return memoryChild(argument.section('=', 1));
    std::printf("load average at start: %s\n", qPrintable(testsupport::loadAverage()));
    int failed = scrollPages();
    if (!failed)
        failed = memory(arguments.first());
    std::printf("load average at end: %s\n", qPrintable(testsupport::loadAverage()));
    return failed;
}
