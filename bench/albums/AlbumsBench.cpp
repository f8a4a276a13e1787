// An album of 1,000 photos served from a loopback server, 25 a page:
// - the grid's first screen: time until the photos in view show their
//   thumbnails, and how many thumbnails were fetched by then (only those
//   near the screen, not the album);
// - paging through the whole album in the grid and then in the browser:
//   the process's peak resident memory after the grid's first tenth, after
//   the whole grid and after the browser showed every photo in full, which
//   stay close when pictures are let go as they leave.
#include "AlbumBenchService.h"
#include "albums/AlbumsClassDetailViewController.h"
#include "albums/QubPhotoBrowser.h"
#include "albums/YeltGridViewDefaultCell.h"

#include "tests/support/AppTest.h"
#include "tests/support/HttpStandIn.h"

#include "app/base/LoginUserUtil.h"
#include "app/base/ServerConstants.h"
#include "app/base/globinfo.h"
#include "app/screens/basenavigationViewController.h"

#include "platform/foundation/AppFolders.h"
#include "platform/net/ImageDownloader.h"
#include "platform/ui/Application.h"
#include "platform/ui/RemoteImageView.h"
#include "platform/ui/Window.h"

#include <QBuffer>
#include <QElapsedTimer>
#include <QImage>
#include <QJsonDocument>
#include <QLoggingCategory>
#include <QPainter>
#include <QTemporaryDir>

#include <sys/resource.h>

#include <benchmark/benchmark.h>

namespace {

constexpr int kPhotos = 1000;
constexpr int kPage = 25;

testsupport::HttpStandIn* server = nullptr;

// Newest first: pid 1000 down to 1, in pages of 25, each answered in turn.
void serveAlbum()
{
    // One reply per listing page: pids 1000 to 976, then 975 to 951, down to 25 to 1, which makes
    // 40 replies.
    QList<testsupport::StandInReply> pages;
    for (int first = kPhotos; first >= 1; first -= kPage) {
        QVariantList photos;
        for (int pid = first; pid > first - kPage && pid >= 1; --pid) {
            photos << QVariantMap{{"comment_count", 0},
                                  {"uid", "4711"},
                                  {"url_tiny", server->baseUrl() + QString("t/%1.png").arg(pid)},
                                  {"caption", QString("第%1张").arg(pid)},
                                  {"aid", "7"},
                                  {"time", "2024-05-01 08:00:00"},
                                  {"source", "班级相册"},
                                  {"url_head", ""},
                                  {"url_large", server->baseUrl() + QString("p/%1.png").arg(pid)},
                                  {"pid", QString::number(pid)},
                                  {"username", "王老师"}};
        }
        pages << testsupport::StandInReply::json(
            QJsonDocument::fromVariant(QVariantMap{{"result", 1}, {"msglist", photos}}).toJson(QJsonDocument::Compact));
    }
    // A 41st, empty listing follows the 40 full ones, so a request past the end gets an album with
    // nothing more in it.
    pages << testsupport::StandInReply::json(R"({"result":1,"msglist":[]})");
    server->onCommand("getalbumsdetail", pages);
}

// Encodes both sizes of every photo up front, so that drawing and compressing them is not part of
// a benchmark's time. The paths must match the url_tiny and url_large values in the listing.
void servePictures()
{
    for (int pid = 1; pid <= kPhotos; ++pid) {
        server->onPath(QString("/t/%1.png").arg(pid),
                       testsupport::StandInReply::text(albumbench::png(pid, {120, 90}), "image/png"));
        server->onPath(QString("/p/%1.png").arg(pid),
                       testsupport::StandInReply::text(albumbench::png(pid, {800, 600}), "image/png"));
    }
}

// Counts only thumbnails among the requests logged since the last clearRequests; listings and
// full-size photos have other paths.
int thumbnailRequests()
{
    int count = 0;
    // The comparison adds 1 for a match and 0 otherwise.
    for (const testsupport::StandInRequest& request : server->requests())
        count += request.path.startsWith("/t/");
    return count;
}

// The high-water mark of the whole process, in kilobytes on Linux. It never falls, so a later
// reading includes everything that ran earlier, and only the growth between two readings tells
// something about the step between them.
long peakRssKb()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

// Tests just the cells whose frame meets the visible part of the content. With no cells at all it
// returns true, so a caller that may run before the grid is filled has to check for cells itself.
bool cellsInViewLoaded(AlbumsClassDetailViewController* grid)
{
    const QRect seen(grid->gridView->scrollView()->contentOffset(), grid->gridView->scrollView()->size());
    for (YeltGridViewCell* cell : grid->gridView->cells()) {
        if (!seen.intersects(cell->frame()))
            continue;
        auto* picture = static_cast<YeltGridViewDefaultCell*>(cell)->backgroundView();
        // A cell without an image URL is not loading either, yet has nothing to show, so it counts
        // as not ready.
        if (picture->isLoading() || picture->imageURL().isEmpty())
            return false;
    }
    return true;
}

// Puts a new grid into the window and returns at once; the listing arrives later, so callers wait
// on arrayList.
AlbumsClassDetailViewController* openGrid(plat::Window& window)
{
    auto* grid = new AlbumsClassDetailViewController();
    grid->aid = 7;
    grid->type = 1;
    grid->setTitle("春游");
    window.setRootViewController(new basenavigationViewController(grid));
    return grid;
}

void BM_GridFirstScreen(benchmark::State& state)
{
    plat::Window window;
    window.makeKeyAndVisible();
    int fetched = 0;
    for (auto _ : state) {
        state.PauseTiming();
        // Both caches are emptied, or later iterations would find the thumbnails there and neither
        // fetch nor wait for them. The request log is cleared too, so the count covers one opening
        // only.
        plat::ImageDownloader::shared().clearMemory();
        plat::ImageDownloader::shared().clearDisk();
        server->clearRequests();
        serveAlbum();
        state.ResumeTiming();
        AlbumsClassDetailViewController* grid = openGrid(window);
        if (!testsupport::waitUntil(
                [&] {
                    // The check for cells comes before cellsInViewLoaded, which would accept an
                    // empty grid.
                    return grid->arrayList.size() == kPage && !grid->gridView->cells().isEmpty()
                           && cellsInViewLoaded(grid);
                },
                30000))
            state.SkipWithError("the first screen did not show");
        state.PauseTiming();
        // Read as soon as the photos in view are loaded and before the grid is taken down. Each
        // iteration overwrites it, so the counter reports the last one.
        fetched = thumbnailRequests();
        window.setRootViewController(nullptr);
        state.ResumeTiming();
    }
    state.counters["thumbnails_fetched"] = fetched;
}
BENCHMARK(BM_GridFirstScreen)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_PageThroughTheWholeAlbum(benchmark::State& state)
{
    plat::Window window;
    window.makeKeyAndVisible();
    long afterTenth = 0;
    long afterGrid = 0;
    for (auto _ : state) {
        plat::ImageDownloader::shared().clearMemory();
        plat::ImageDownloader::shared().clearDisk();
        serveAlbum();
        AlbumsClassDetailViewController* grid = openGrid(window);
        if (!testsupport::waitUntil([&] { return grid->arrayList.size() == kPage; }, 30000)) {
            state.SkipWithError("no first page");
            break;
        }
        // Scroll on to the end of the grid until every page is in.
        while (grid->arrayList.size() < kPhotos) {
            // Remembered so that the wait below can tell when the next page has been added;
            // without that wait the loop would drag again while a page is still on its way.
            const int before = int(grid->arrayList.size());
            plat::ScrollView* scroll = grid->gridView->scrollView();
            // Moves to the very end first, so the upward drag of 200 pulls beyond the last row.
            scroll->setContentOffset(QPoint(0, scroll->maximumContentOffset().y()));
            scroll->drag(QPoint(0, -200), true);
            if (!testsupport::waitUntil([&] { return grid->arrayList.size() > before; }, 30000)) {
                state.SkipWithError("the grid stopped paging");
                return;
            }
            // Lets the thumbnails at the new position load before moving on, so the peak includes
            // their decoding.
            testsupport::waitUntil([&] { return cellsInViewLoaded(grid); }, 30000);
            // True once, at 100 photos: the list grows 25 at a time, through 50, 75 and 100.
            if (grid->arrayList.size() == kPhotos / 10)
                afterTenth = peakRssKb();
        }
        afterGrid = peakRssKb();
        // Then the browser, photo by photo, each shown in full.
        grid->didSelectCell(grid->gridView, grid->gridView->cells().first(), 0);
        auto* browser = grid->currentBrowser.data();
        // The browser opens on the newest photo, index 0, and must have a page on view before the
        // walk starts.
        if (!browser || !testsupport::waitUntil([&] { return !browser->visiblePhotoViews().isEmpty(); })) {
            state.SkipWithError("no browser");
            return;
        }
        for (int index = 0; index < kPhotos; ++index) {
            browser->setCurrentPhotoIndex(quint64(index));
            QubPhotoView* page = nullptr;
            testsupport::waitUntil(
                [&] {
                    // A page is recognised by its tag, 1000 plus the photo's index: index 3 is tag
                    // 1003. Neighbouring pages may be in the list as well, so the tag decides
                    // which one to wait for.
                    for (QubPhotoView* view : browser->visiblePhotoViews())
                        if (view->tag() == 1000 + index)
                            page = view;
                    return page && !page->isLoading();
                },
                30000);
        }
        window.setRootViewController(nullptr);
    }
    state.counters["peak_rss_mb_after_100_photos"] = double(afterTenth) / 1024;
    state.counters["peak_rss_mb_after_grid"] = double(afterGrid) / 1024;
    // Read after the loop, when the browser is already gone from the window; the peak still holds
    // its highest use.
    state.counters["peak_rss_mb_after_browser"] = double(peakRssKb()) / 1024;
}
// One iteration only: the peak carries over, so a second pass would start from the first one's
// maximum and the three figures could no longer be told apart.
BENCHMARK(BM_PageThroughTheWholeAlbum)->Unit(benchmark::kSecond)->Iterations(1);

} // namespace

int main(int argc, char** argv)
{
    // Must be set before the application object is made, since Qt picks its platform plugin then;
    // offscreen needs no display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    plat::Application app(argc, argv);
    QLoggingCategory::setFilterRules(QStringLiteral("*.info=false\n*.debug=false"));
    QTemporaryDir home;
    plat::AppFolders::setHome(home.path());
    testsupport::HttpStandIn loopback;
    // The server is a local of main and outlives the benchmark runs, so the global pointer stays
    // valid throughout them.
    server = &loopback;
    albumbench::signInTheTeacherAgainst(loopback);
    servePictures();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
