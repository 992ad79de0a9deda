// The lister's reading (files and zips, with and without hashes) on N threads,
// against the reference reader on N threads over the same files.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>

#include "files/read_ahead.h"
#include "list/rom_list.h"
#include "support/corpus.h"

namespace {

using zider::bench::ReferenceRead;
using zider::bench::TheCorpus;

// What zider5-scan does between its walk and its output: read ahead on the pool,
// take in order, insert the rows.
int ListerRead(const std::vector<std::string>& paths, int jobs, bool hashes) {
    zider::ReadAhead ahead(paths, zider::ReadOptions{hashes}, jobs);
    zider::RomList list;
    for (std::size_t k = 0; k < paths.size(); ++k) {
        std::optional<std::vector<zider::ReadItem>> items;
        while (!(items = ahead.Take(k, std::chrono::seconds(1)))) {
        }
        for (auto& item : *items) {
            if (auto* record = std::get_if<zider::RomRecord>(&item.result)) {
                list.InsertTop(std::move(item.name), *record);
            }
        }
    }
    return list.Count();
}

int Jobs(const benchmark::State& state) {
    if (state.range(0) < 0) {
        return 0;  // read at each step, on the taking thread: the cost without a pool
    }
    return state.range(0) == 0 ? zider::DefaultReadJobs() : static_cast<int>(state.range(0));
}

// range(0): threads (0: the default pool size); range(1): hashes; range(2): zips.
void BM_Lister(benchmark::State& state) {
    auto& corpus = TheCorpus();
    const int jobs = Jobs(state);
    const int referenceThreads = std::max(jobs, 1);
    const bool hashes = state.range(1) != 0;
    const auto& paths = state.range(2) != 0 ? corpus.zips : corpus.paths;
    // The zips' reference is the plain reader over the zips, as the goal says.
    const bool referenceHashes = hashes && state.range(2) == 0;
    benchmark::DoNotOptimize(ReferenceRead(paths, referenceThreads, false));  // warm the cache
    double reference = 0;
    double lister = 0;
    for (auto _ : state) {
        const auto r0 = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(ReferenceRead(paths, referenceThreads, referenceHashes));
        const auto l0 = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(ListerRead(paths, jobs, hashes));
        const auto l1 = std::chrono::steady_clock::now();
        reference += std::chrono::duration<double>(l0 - r0).count();
        lister += std::chrono::duration<double>(l1 - l0).count();
        state.SetIterationTime(std::chrono::duration<double>(l1 - l0).count());
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["jobs"] = jobs;
    state.counters["reference_ms"] = reference / n * 1e3;
    state.counters["lister_ms"] = lister / n * 1e3;
    state.counters["ratio"] = lister / reference;
}

void Cases(benchmark::internal::Benchmark* b) {
    for (const int zips : {0, 1}) {
        for (const int hashes : {0, 1}) {
            for (const int jobs : {-1, 1, 2, 4, 0}) {
                b->Args({jobs, hashes, zips});
            }
        }
    }
}

BENCHMARK(BM_Lister)
    ->Apply(Cases)
    ->ArgNames({"jobs", "hashes", "zips"})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5);

}  // namespace

BENCHMARK_MAIN();
