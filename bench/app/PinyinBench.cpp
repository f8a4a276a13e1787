// The pinyin initial of a character (a bounds test and one table read) and
// the name sort of a contact group.
#include "app/base/PinyinInitial.h"
#include "app/base/globinfo.h"

#include <benchmark/benchmark.h>

#include <QRandomGenerator>

static void BM_PinyinInitialOfCharacter(benchmark::State& state)
{
    char16_t unit = 0x4E00;
    for (auto _ : state) {
        benchmark::DoNotOptimize(pinyinInitialOfCharacter(unit));
        unit = unit == 0x9FA5 ? 0x4E00 : unit + 1;
    }
}
BENCHMARK(BM_PinyinInitialOfCharacter);

static void BM_PaixuGroup(benchmark::State& state)
{
    QRandomGenerator random(7);
    QStringList names;
    for (int i = 0; i < state.range(0); ++i) {
        QString name;
        for (int c = 0; c < 3; ++c)
            name += QChar(char16_t(0x4E00 + random.bounded(0x9FA5 - 0x4E00)));
        names.append(name);
    }
    for (auto _ : state)
        benchmark::DoNotOptimize(globinfo::paixuOrder(names));
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_PaixuGroup)->Arg(50)->Arg(1000);

BENCHMARK_MAIN();
