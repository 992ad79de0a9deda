// The lister's reading (files and zips, with and without hashes) on N threads,
// against the reference reader on N threads over the same files: the loose files'
// reader, in this process, for files and stored zips; for the zips deflated at
// level 9, the limit's zip reader as a process (support/limit.h), which hashes too
// when the lister does.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <optional>

#include "files/read_ahead.h"
#include "list/rom_list.h"
#include "support/corpus.h"
#include "support/limit.h"

namespace {

using zider::bench::ReferenceRead;
using zider::bench::TheCorpus;

// What zider5-scan does between its walk and its output: read ahead on the pool,
// take in order, insert the rows.
int ListerRead(const std::vector<std::string>& paths, int jobs, bool hashes) {
    zider::ReadAhead<zider::ReadItem> ahead(paths, zider::ReadOptions{hashes}, jobs,
                                            zider::KeepItem);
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

enum Set { kFilesSet, kStoredZips, kZips9, kOneZip9, kSmallFiles };

std::vector<std::string> PathsOf(const zider::bench::Corpus& corpus, int set) {
    switch (set) {
        case kStoredZips:
            return corpus.zips;
        case kZips9:
            return corpus.zips9;
        case kOneZip9:
            return {corpus.bigZip};
        case kSmallFiles:
            return corpus.small;
        default:
            return corpus.paths;
    }
}

// range(0): threads (0: the default pool size); range(1): hashes; range(2): the set.
void BM_Lister(benchmark::State& state) {
    auto& corpus = TheCorpus();
    const int jobs = Jobs(state);
    const int referenceThreads = std::max(jobs, 1);
    const bool hashes = state.range(1) != 0;
    const int set = static_cast<int>(state.range(2));
    const auto paths = PathsOf(corpus, set);
    const bool deflated = set == kZips9 || set == kOneZip9;
    if (deflated && *zider::bench::LimitReader::Missing() != '\0') {
        state.SkipWithError(zider::bench::LimitReader::Missing());
        return;
    }
    // The stored zips' reference is the plain reader over the zips, without hashes.
    const bool referenceHashes = hashes && set != kStoredZips;
    std::optional<zider::bench::LimitReader> limit;
    if (deflated) {
        limit.emplace(zider::bench::LimitKind::Zips, paths, hashes);
    }
    // The reference's seconds.
    const auto reference = [&] {
        if (limit) {
            return limit->Run(referenceThreads).seconds;
        }
        const auto r0 = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(ReferenceRead(paths, referenceThreads, referenceHashes));
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - r0).count();
    };
    reference();  // warm the cache
    double referenceTime = 0;
    double lister = 0;
    for (auto _ : state) {
        referenceTime += reference();
        const auto l0 = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(ListerRead(paths, jobs, hashes));
        const auto l1 = std::chrono::steady_clock::now();
        lister += std::chrono::duration<double>(l1 - l0).count();
        state.SetIterationTime(std::chrono::duration<double>(l1 - l0).count());
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["jobs"] = jobs;
    state.counters["reference_ms"] = referenceTime / n * 1e3;
    state.counters["lister_ms"] = lister / n * 1e3;
    state.counters["ratio"] = lister / referenceTime;
}

void Cases(benchmark::internal::Benchmark* b) {
    for (const int set : {kFilesSet, kStoredZips, kZips9, kOneZip9, kSmallFiles}) {
        for (const int hashes : {0, 1}) {
            for (const int jobs : {-1, 1, 8, 0}) {
                b->Args({jobs, hashes, set});
            }
        }
    }
}

BENCHMARK(BM_Lister)
    ->Apply(Cases)
    ->ArgNames({"jobs", "hashes", "set"})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5);

}  // namespace

BENCHMARK_MAIN();
