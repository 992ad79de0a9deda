// The ROM list at collection scale: inserts, path lookups, sorts and the CSV text.
#include <benchmark/benchmark.h>

#include <memory>
#include <random>
#include <string>
#include <vector>

#include "export/game_list.h"
#include "list/rom_list.h"

namespace zider {
namespace {

// Builds n made-up rows from a generator with a fixed seed, so each benchmark and each run works
// on the same data. The draws are taken in sequence: adding, removing or reordering an rng() call
// changes the values that follow and makes timings incomparable with earlier ones.
std::vector<RomRecord> Records(int n) {
    std::mt19937 rng(7);
    std::vector<RomRecord> records(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) {
        RomRecord& r = records[static_cast<std::size_t>(i)];
        // Seven sizes, from 32768 << 0 (32 KiB) to 32768 << 6 (2 MiB), so a sort by size meets
        // long runs of equal keys.
        r.FileSize = std::int64_t{32768} << (rng() % 7);
        for (int k = 0; k < 11; ++k) {
            r.CartName += static_cast<char>('A' + rng() % 26);
        }
        r.SGB = rng() % 2 ? "Yes" : "No";
        r.CGB = rng() % 3 ? "No" : "Yes";
        r.CartType = "MBC1+RAM+BATTERY";
        r.ROMSize = "4Mbit";
        r.RAMSize = "64Kbit";
        r.Country = "Japan";
        r.Licence = "1(Nintendo)";
        r.Ver = "0";
        r.BootCode = "00C35001";
        r.ScrollCode = "OK";
        r.InfoSum = "OK(" + std::to_string(rng() % 256) + ")";
        r.CheckSum = "OK(" + std::to_string(10000 + rng() % 90000) + ")";
        // The row's index keeps each path unique while the rows spread over 40 folders: row 41
        // becomes set1/game41.gb.
        r.FilePath = "/home/collector/roms/set" + std::to_string(i % 40) + "/game" +
                     std::to_string(i) + ".gb";
    }
    return records;
}

RomList Filled(const std::vector<RomRecord>& records) {
    RomList list;
    for (const auto& r : records) {
        list.InsertTop("game.gb", r);
    }
    return list;
}

void BM_InsertTop(benchmark::State& state) {
    const auto records = Records(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        // Held by pointer so that reset() can free the rows while the clock is stopped; a plain
        // local would be destroyed inside the timed part.
        auto list = std::make_unique<RomList>();
        for (const auto& r : records) {
            list->InsertTop("game.gb", r);
        }
        benchmark::DoNotOptimize(list->Count());
        state.PauseTiming();
        list.reset();
        state.ResumeTiming();
    }
    state.SetComplexityN(state.range(0));
}

// As many lookups as rows, half of them for paths that are not listed.
void BM_ContainsPath(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    const auto records = Records(n);
    const RomList list = Filled(records);
    std::vector<std::string> probes;
    for (int i = 0; i < n; ++i) {
        // Odd rows give a listed path. Even rows add an "x", and as listed paths end in ".gb"
        // these never match: 2000 probes find 1000.
        probes.push_back(i % 2 ? records[static_cast<std::size_t>(i)].FilePath
                               : records[static_cast<std::size_t>(i)].FilePath + "x");
    }
    for (auto _ : state) {
        int found = 0;
        for (const auto& p : probes) {
            found += list.ContainsPath(p) ? 1 : 0;
        }
        benchmark::DoNotOptimize(found);
    }
    state.SetComplexityN(state.range(0));
}

// Each iteration sorts a newly filled list, since sorting the same one again would time rows
// already in order. Filling and freeing happen with the clock stopped.
void SortBench(benchmark::State& state, Column column) {
    const std::vector<RomRecord> records = Records(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        state.PauseTiming();
        auto list = std::make_unique<RomList>(Filled(records));
        state.ResumeTiming();
        list->SortByColumn(static_cast<int>(column));
        benchmark::DoNotOptimize(list->Name(1));
        state.PauseTiming();
        list.reset();
        state.ResumeTiming();
    }
    state.SetComplexityN(state.range(0));
}

void BM_SortCartName(benchmark::State& state) {
    SortBench(state, Column::CartName);
}
void BM_SortFileSize(benchmark::State& state) {
    SortBench(state, Column::FileSize);
}

void BM_CsvText(benchmark::State& state) {
    const RomList list = Filled(Records(static_cast<int>(state.range(0))));
    // The list is filled once, outside the loop; building the text and freeing it are both timed.
    for (auto _ : state) {
        const std::string text = GameListText(list, true);
        benchmark::DoNotOptimize(text.data());
    }
    state.SetComplexityN(state.range(0));
}

// The second argument is appended to benchmark::, so it is passed bare, as oN. The fit uses the n
// each function hands to SetComplexityN, here 2000 and 20000.
#define ZIDER_LIST_BENCH(fn, complexity) \
    BENCHMARK(fn)                        \
        ->Arg(2000)                      \
        ->Arg(20000)                     \
        ->Unit(benchmark::kMillisecond)  \
        ->Complexity(benchmark::complexity)

ZIDER_LIST_BENCH(BM_InsertTop, oN);
ZIDER_LIST_BENCH(BM_ContainsPath, oN);
ZIDER_LIST_BENCH(BM_SortCartName, oNLogN);
ZIDER_LIST_BENCH(BM_SortFileSize, oNLogN);
ZIDER_LIST_BENCH(BM_CsvText, oN);

}  // namespace
}  // namespace zider
