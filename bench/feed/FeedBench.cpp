// Reloading a class feed of 500 items: the list is rebuilt from the reply and
// the table laid out again. Row heights are kept per item, so a reload only
// measures items it has not seen; the first reload measures them all.
#include "feed/dongtaiTableViewController.h"

#include "app/base/LoginUserUtil.h"
#include "app/base/globinfo.h"
#include "app/screens/SpeCommonTableView.h"

#include "platform/foundation/AppFolders.h"
#include "platform/ui/Application.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Window.h"

#include <QLoggingCategory>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

namespace {

// Both benchmarks build one reply before timing starts and hand it repeatedly to a class feed
// screen in an offscreen window, so making the data is never timed. The reload benchmark warms one
// screen and keeps it for its whole run, while the first-load one makes a new screen for each
// iteration. Both go through the same reload step, which makes their times comparable. The
// platform, a temporary home and the signed-in user have to be in place before either runs.
constexpr int kItems = 500;

// The remainders of i vary what an item holds, so that row heights differ. Item 7 has three
// comments, one like, a picture, no audio and its text twice; item 0 has audio and a single text
// but no comments, likes or picture.
QVariant reply()
{
    QVariantList items;
    for (int i = 0; i < kItems; ++i) {
        QVariantList comments;
        for (int c = 0; c < i % 4; ++c)
            comments << QVariantMap{{"comment_id", c},
                                    {"sender_id", 5001},
                                    {"content", QStringLiteral("第%1条评论，谢谢老师的分享😀").arg(c)},
                                    {"sender_nickname", QStringLiteral("李明家长")}};
        QVariantList likes;
        for (int l = 0; l < i % 3; ++l)
            likes << QVariantMap{{"praiseuser_id", 5000 + l}, {"sender_nickname", QStringLiteral("家长%1").arg(l)}};
        items << QVariantMap{
            {"id", kItems - i},
            {"sender_id", "4711"},
            {"sender_name", QStringLiteral("王芳")},
            {"content",
             QStringLiteral("第%1条动态：今天的春游活动圆满结束，孩子们玩得很开心！").arg(i).repeated(1 + i % 3)},
            {"image_attachment", i % 2 ? QStringLiteral("http://127.0.0.1:9/p/%1.png").arg(i) : QString()},
            {"audio_attachment", i % 5 == 0 ? QStringLiteral("http://127.0.0.1:9/v/%1.spx").arg(i) : QString()},
            {"audio_length", "7\""},
            {"update_time", "2024-05-06 18:20:11"},
            {"praiseList", likes},
            {"commentList", comments}};
    }
    return QVariantMap{{"result", 1}, {"dynamicList", items}};
}

// The new list has to be in the feed before the table is told to reload. Layout is forced here so
// that its cost falls inside the timed call and not in a later pass of the event loop.
void reload(dongtaiTableViewController* feed, const QVariant& list)
{
    feed->synmsg(list);
    feed->tableView->reloadData();
    feed->tableView->layoutIfNeeded();
    benchmark::DoNotOptimize(feed->tableView->visibleCells().size());
}

// A reload of a feed already shown: nothing new to measure.
void BM_Reload500Items(benchmark::State& state)
{
    const QVariant list = reply();
    plat::Window window;
    auto* feed = new dongtaiTableViewController();
    window.setRootViewController(new plat::NavigationController(feed));
    window.makeKeyAndVisible();
    reload(feed, list);
    // Taken after the warm-up reload, so the difference below counts only heights measured inside
    // the loop; it is 0 when every height was kept.
    const int measuredFirst = feed->measuredHeights();
    for (auto _ : state)
        reload(feed, list);
    state.counters["measured_first"] = measuredFirst;
    state.counters["measured_per_reload"] =
        benchmark::Counter(double(feed->measuredHeights() - measuredFirst) / double(state.iterations()));
}
BENCHMARK(BM_Reload500Items)->Unit(benchmark::kMillisecond);

// The first showing of 500 items: every height is measured once.
void BM_FirstLoad500Items(benchmark::State& state)
{
    const QVariant list = reply();
    plat::Window window;
    window.makeKeyAndVisible();
    for (auto _ : state) {
        // Making the screen and replacing the previous one happen with the clock stopped, which
        // leaves only the first fill and layout in the result.
        state.PauseTiming();
        auto* feed = new dongtaiTableViewController();
        window.setRootViewController(new plat::NavigationController(feed));
        state.ResumeTiming();
        reload(feed, list);
    }
}
BENCHMARK(BM_FirstLoad500Items)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // Nothing answers there: the screens' list requests fail quietly.
    qputenv("VARI_ZIDU_TERMINAL_URL", "http://127.0.0.1:9");
    plat::Application app(argc, argv);
    QLoggingCategory::setFilterRules(QStringLiteral("services.debug=false\nfeed.info=false"));
    // Declared in main so that the folder outlives the benchmarks; it is removed on return.
    QTemporaryDir home;
    plat::AppFolders::setHome(home.path());
    // The id equals the sender_id of every item in the reply, so the whole feed is the signed-in
    // user's own.
    const QVariantMap login{{"id", "4711"}, {"type", "1"}, {"name", QStringLiteral("王芳")}};
    LoginUserUtil::writeDictionaryToPlist(login);
    globinfo::getInstance().initLogininfo(login);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
