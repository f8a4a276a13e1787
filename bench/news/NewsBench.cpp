// A reader opens a topic read before while the content server cannot be
// reached: the list screen is pushed, its request fails at once and the
// first page comes from the disk cache. Measured from the push (the screen
// asks for its list when its view loads) to the 25 rows in the table.
// Prints the median and the worst run in milliseconds; the goal is a median
// under 100 ms.

#include "news/FADiskCache.h"
#include "news/ZXListViewController.h"
#include "tests/support/AppTest.h"
#include "tests/support/HttpStandIn.h"
#include "tests/support/Waits.h"

#include "app/base/ServerConstants.h"

#include "platform/foundation/AppFolders.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/Window.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLoggingCategory>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

std::vector<double> runsMs;

QVariantMap firstPage()
{
    QVariantList list;
    for (int i = 0; i < ZXListViewController::PageSize; ++i)
        list.append(QVariantMap{{"msg_id", QString::number(50001 + i)},
                                {"msg_title", QStringLiteral("第%1篇：如何培养孩子的阅读习惯").arg(i + 1)},
                                {"msg_time", "2026-12-01 08:00"}});
    return {{"result", 1}, {"desc", ""}, {"msglist", list}};
}

void CachedListShows(benchmark::State& state)
{
    plat::Window window;
    auto* root = new plat::ViewController();
    auto* nav = new plat::NavigationController(root);
    window.setRootViewController(nav);
    window.makeKeyAndVisible();
    for (auto _ : state) {
        QElapsedTimer clock;
        clock.start();
        auto* list = new ZXListViewController();
        list->setCid(1000990);
        nav->pushViewController(list, false);
        const bool shown = testsupport::waitUntil(
            [&] { return list->tableView() && list->tableView()->numberOfRowsInSection(0) == 25; }, 10000);
        const double ms = clock.nsecsElapsed() / 1e6;
        if (!shown) {
            state.SkipWithError("the cached list did not show");
            break;
        }
        state.SetIterationTime(ms / 1000);
        runsMs.push_back(ms);
        nav->popToRootViewControllerAnimated(false);
        testsupport::drainMainQueue();
    }
}

BENCHMARK(CachedListShows)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QLoggingCategory::setFilterRules(QStringLiteral("*.info=false"));
    benchmark::Initialize(&argc, argv);
    QTemporaryDir folder;
    plat::AppFolders::setHome(folder.path());
    // A port on which nobody listens: every request fails at once.
    quint16 closed = 0;
    {
        testsupport::HttpStandIn gone;
        closed = gone.port();
    }
    qputenv("VARI_ZIDU_CONTENT_URL", QStringLiteral("http://127.0.0.1:%1").arg(closed).toUtf8());
    ServerConstants::reload();
    FADiskCache::storeObject(firstPage(), QStringLiteral("gettopicinfolist_1000990_10_1"));

    benchmark::RunSpecifiedBenchmarks();
    std::vector<double> sorted = runsMs;
    std::sort(sorted.begin(), sorted.end());
    if (!sorted.empty())
        std::printf("\ncached list shown: median %.1f ms, worst %.1f ms over %zu runs (goal: median < 100 ms)\n",
                    sorted[sorted.size() / 2], sorted.back(), sorted.size());
    benchmark::Shutdown();
    return sorted.empty() ? 1 : 0;
}
