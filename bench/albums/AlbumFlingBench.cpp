// A fling through the class album grid of 1,000 photos whose thumbnails come
// from a slow loopback server (each answer waits 40 ms, as on a poor
// network), beside a plain Qt QListView that loads the same thumbnails with
// Qt's own transport for the rows it shows and drops those it scrolled past.
// Both start with nothing cached, move half a screen every 16 ms for 40
// frames, then stop; the figure is the time from the stop until every
// thumbnail on screen shows. Three rounds each, in turns, stopping at
// different places; the medians and their ratio are printed (goal: the
// grid within 1.2 times the list), with the load average.
// Run build/bench/albums/bench_album_fling.
#include "AlbumGridScreen.h"

#include "tests/support/AppTest.h"
#include "tests/support/ChildPeakMemory.h"
#include "tests/support/HttpStandIn.h"

#include "app/screens/basenavigationViewController.h"

#include "platform/foundation/AppFolders.h"
#include "platform/net/HttpActivity.h"
#include "platform/net/ImageDownloader.h"
#include "platform/ui/Application.h"
#include "platform/ui/RemoteImageView.h"
#include "platform/ui/Window.h"

#include <QElapsedTimer>
#include <QHash>
#include <QImageReader>
#include <QJsonDocument>
#include <QListView>
#include <QLoggingCategory>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPointer>
#include <QScrollBar>
#include <QStandardItemModel>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace {

constexpr int kPhotos = 1000;
// The upper limit of each single wait, not of the whole run.
constexpr int kWaitMs = 120000;
// 40 frames of 16 ms make a fling of about 640 ms.
constexpr int kFrames = 40;
constexpr int kFrameMs = 16;
constexpr int kServerDelayMs = 40;

// Set in main before either contestant loads anything; it points to a local of main that outlives
// both. PlainList::follow builds its addresses from it.
testsupport::HttpStandIn* server = nullptr;

// Takes a copy because it sorts. Of 30, 10 and 20 it returns index 1 of the sorted list, 20; an
// even count gives the upper of the two middle values, and an empty list gives 0.
double median(QList<double> values)
{
    std::sort(values.begin(), values.end());
    return values.isEmpty() ? 0 : values[values.size() / 2];
}

// Runs the event loop for one frame.
void frame()
{
    QElapsedTimer clock;
    clock.start();
    // processEvents returns as soon as the queue is empty, so it is called again until the full 16
    // ms have passed.
    while (clock.elapsed() < kFrameMs)
        QCoreApplication::processEvents(QEventLoop::AllEvents, kFrameMs);
}

// --- the grid -------------------------------------------------------------

struct Grid : albumbench::GridScreen {
    bool open() { return GridScreen::open(kWaitMs) && listAll(kPhotos, kWaitMs); }

    // From the top with nothing cached, a fling, then the wait.
    double fling(int stopFrame)
    {
        // Back at the top, the downloads still running are awaited before the caches are emptied;
        // one that ended later could fill them again. The wait after clearing keeps the loads of
        // the first screen out of the measured time.
        scroll()->setContentOffset(QPoint(0, 0));
        testsupport::waitUntil([] { return plat::pendingImageDownloads() == 0; }, kWaitMs);
        plat::ImageDownloader::shared().clearMemory();
        plat::ImageDownloader::shared().clearDisk();
        testsupport::waitUntil([&] { return inViewShown(); }, kWaitMs);
        const int step = scroll()->height() / 2;
        for (int i = 1; i <= stopFrame; ++i) {
            // With a view 480 high the step is 240, so frame 40 lies at 9600, or at the end of the
            // content if that comes sooner.
            scroll()->setContentOffset(QPoint(0, std::min(i * step, scroll()->maximumContentOffset().y())));
            frame();
        }
        // The clock starts after the last frame has run, so the first 16 ms at the final position
        // are not counted. PlainList::fling does the same, which keeps the two figures comparable.
        QElapsedTimer clock;
        clock.start();
        testsupport::waitUntil([&] { return inViewShown(); }, kWaitMs);
        return double(clock.nsecsElapsed()) / 1e6;
    }
};

// --- the plain Qt list ----------------------------------------------------

struct PlainList {
    QWidget window;
    QListView* list = nullptr;
    QStandardItemModel model;
    QNetworkAccessManager network;
    // The replies delete themselves once finished, so the pointers are guarded and tested before
    // use.
    QHash<int, QPointer<QNetworkReply>> loading; // row -> its thumbnail's reply
    // Rows whose thumbnail has been set in this round. They stay here when scrolled away and are
    // not loaded again until the next fling clears the set.
    QSet<int> shown;

    void open(QSize cell)
    {
        window.resize(plat::screenBounds().size());
        list = new QListView(&window);
        list->setGeometry(window.rect());
        list->setViewMode(QListView::IconMode);
        list->setResizeMode(QListView::Adjust);
        list->setUniformItemSizes(true);
        // Leaves 20 of the cell's height for the caption: a cell of 100 x 120 gets an icon of 100
        // x 100.
        list->setIconSize(cell - QSize(0, 20));
        list->setGridSize(cell);
        list->setModel(&model);
        // Row 0 holds photo 1000 and row 999 photo 1. follow turns this round with kPhotos - row,
        // so row 3 loads photo 997.
        for (int pid = kPhotos; pid >= 1; --pid)
            model.appendRow(new QStandardItem(QString("第%1张").arg(pid)));
        // Each change of the scroll position runs follow at once, inside setValue; this is how the
        // fling starts and drops loads.
        QObject::connect(list->verticalScrollBar(), &QScrollBar::valueChanged, list, [this] { follow(); });
        window.show();
        QCoreApplication::processEvents();
    }

    // Tests every row, and one that is only partly on screen counts as visible.
    QList<int> visibleRows() const
    {
        QList<int> rows;
        const QRect seen = list->viewport()->rect();
        for (int row = 0; row < model.rowCount(); ++row) {
            if (list->visualRect(model.index(row, 0)).intersects(seen))
                rows << row;
        }
        return rows;
    }

    // Loads what is on screen; drops what went off it.
    void follow()
    {
        const QList<int> rows = visibleRows();
        for (auto it = loading.begin(); it != loading.end();) {
            if (!rows.contains(it.key())) {
                if (it.value())
                    it.value()->abort();
                // erase returns the next entry, so the iterator is advanced by hand only in the
                // other branch.
                it = loading.erase(it);
            } else {
                ++it;
            }
        }
        for (int row : rows) {
            if (shown.contains(row) || loading.contains(row))
                continue;
            QNetworkReply* reply = network.get(QNetworkRequest(QUrl(albumbench::thumbnailUrl(*server, kPhotos - row))));
            loading.insert(row, reply);
            // The list is the context object, so the connection ends with it.
            QObject::connect(reply, &QNetworkReply::finished, list, [this, reply, row] {
                reply->deleteLater();
                // abort() emits finished at once, while follow or fling is still walking through
                // loading. This path must therefore leave the hash alone; the code that aborts
                // removes the entry.
                if (reply->error() != QNetworkReply::NoError)
                    return;
                QImageReader reader(reply);
                const QSize size = list->iconSize();
                const QSize full = reader.size();
                // A picture larger than the icon both ways is scaled while decoding, to the
                // smallest size that covers the icon: 400 x 300 for an icon of 100 x 100 becomes
                // 133 x 100. Others are read at their own size.
                if (full.width() > size.width() && full.height() > size.height())
                    reader.setScaledSize(full.scaled(size, Qt::KeepAspectRatioByExpanding));
                model.item(row)->setIcon(QIcon(QPixmap::fromImage(reader.read())));
                loading.remove(row);
                shown.insert(row);
            });
        }
    }

    // Also true when no row is visible, as all_of holds for an empty list.
    bool inViewShown() const
    {
        const QList<int> rows = visibleRows();
        return std::all_of(rows.begin(), rows.end(), [&](int row) { return shown.contains(row); });
    }

    double fling(int stopFrame)
    {
        list->verticalScrollBar()->setValue(0);
        // Ends the loads of the former round, so that none can mark a row as shown after the sets
        // are cleared.
        for (auto& reply : loading) {
            if (reply)
                reply->abort();
        }
        loading.clear();
        shown.clear();
        for (int row = 0; row < model.rowCount(); ++row)
            model.item(row)->setIcon(QIcon());
        // Drops the connections kept open as well, so each round has to connect anew.
        network.clearAccessCache();
        // Needed explicitly: at the top already, setValue(0) changes nothing and emits no signal,
        // and clearing the sets does not load anything by itself.
        follow();
        testsupport::waitUntil([&] { return inViewShown(); }, kWaitMs);
        const int step = list->viewport()->height() / 2;
        for (int i = 1; i <= stopFrame; ++i) {
            // The scroll bar limits the value to its own range, so no std::min is needed as in the
            // grid.
            list->verticalScrollBar()->setValue(i * step);
            frame();
        }
        QElapsedTimer clock;
        clock.start();
        testsupport::waitUntil([&] { return inViewShown(); }, kWaitMs);
        return double(clock.nsecsElapsed()) / 1e6;
    }
};

} // namespace

int main(int argc, char** argv)
{
    // Must precede the application object, which picks its platform plugin when constructed.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    plat::Application app(argc, argv);
    QLoggingCategory::setFilterRules(QStringLiteral("*.info=false\n*.debug=false\n*.warning=false"));
    QTemporaryDir home;
    // A fresh temporary folder as home starts the run without files from an earlier one;
    // QTemporaryDir removes it at the end.
    plat::AppFolders::setHome(home.path());
    testsupport::HttpStandIn loopback;
    server = &loopback;
    albumbench::signInTheTeacherAgainst(loopback);
    albumbench::serveAlbum(loopback, kPhotos, kServerDelayMs);
    std::printf("load average at start: %s\n", qPrintable(testsupport::loadAverage()));

    Grid grid;
    if (!grid.open()) {
        std::printf("the grid did not list the album\n");
        return 1;
    }
    PlainList list;
    // The list takes its cell size from the grid's first cell, so the grid has to be open by now.
    list.open(grid.screen->gridView->cells().first()->size());
    QList<double> gridMs;
    QList<double> listMs;
    // 40, 34 and 46 frames at half a screen each: the flings stop 20, 17 and 23 screens down,
    // unless the content ends before.
    const int stops[] = {kFrames, kFrames - 6, kFrames + 6};
    for (int round = 0; round < 3; ++round) {
        const int stop = stops[round];
        // The grid goes first in rounds 1 and 3 and the list in round 2, so that neither always
        // runs on the machine as the other left it.
        if (round % 2 == 0) {
            gridMs << grid.fling(stop);
            listMs << list.fling(stop);
        } else {
            listMs << list.fling(stop);
            gridMs << grid.fling(stop);
        }
        std::printf("round %d (stop after %d frames): grid %.0f ms, plain QListView %.0f ms until the thumbnails on "
                    "screen show (load %s)\n",
                    round + 1, stop, gridMs.last(), listMs.last(), qPrintable(testsupport::loadAverage()));
        std::fflush(stdout);
    }
    // A list median of 0 gives ratio 0 instead of a division by zero.
    const double ratio = median(listMs) > 0 ? median(gridMs) / median(listMs) : 0;
    std::printf("after a fling, thumbnails on screen shown in: grid median %.0f ms, plain QListView median %.0f ms, "
                "ratio %.2f (goal <= 1.2); load average at end: %s\n",
                median(gridMs), median(listMs), ratio, qPrintable(testsupport::loadAverage()));
    // The goal is only printed: a ratio above 1.2 still exits with 0, and 1 is returned only when
    // the grid could not list the album.
    return 0;
}
