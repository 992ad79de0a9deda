// zider5-scan as a whole process (its output thrown away) against the limit readers
// (support/limit.h), whole processes too, on the same number of threads, run in
// turn in the same iterations, over the sets of bench/support/corpus.h and one zip
// of 300,000 tiny members; and the lister's peak memory over 100,000 files in one
// folder, one zip of 1,000,000 members and the 5,000 zips -9, on 15 threads.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "support/corpus.h"
#include "support/limit.h"
#include "support/process.h"

namespace {

namespace fs = std::filesystem;
using zider::bench::LimitKind;
using zider::bench::LimitReader;
using zider::bench::RunProgram;
using zider::bench::TheCorpus;

// ZIDER_SCAN_OTHER may name another build of the lister (an older one, say), timed
// in the same iterations so that the two are compared under the same load.
const char* OtherScan() {
    return std::getenv("ZIDER_SCAN_OTHER");
}

struct Run {
    double seconds = 0;
    long peakKiB = 0;
};

// Runs the lister through bench_peak_runner, which tells its peak memory: a child of
// this process would report this process's peak as its own.
Run RunMeasured(const std::vector<std::string>& arguments) {
    std::vector<std::string> all{ZIDER_SCAN};
    all.insert(all.end(), arguments.begin(), arguments.end());
    const auto done = RunProgram(ZIDER_PEAK_RUNNER, all, true);
    Run run;
    run.seconds = done.seconds;
    run.peakKiB = std::strtol(done.text.c_str(), nullptr, 10);
    // A runner that could not run the lister prints nothing: a peak of 0 would pass
    // any memory target.
    if (run.peakKiB <= 0) {
        std::fprintf(stderr, "%s told no peak for %s\n", ZIDER_PEAK_RUNNER, ZIDER_SCAN);
        std::exit(1);
    }
    return run;
}

// kFileOperands: the loose files named one by one on the command line, as a shell's
// wildcard names them, instead of their folder. kManyMembers: one zip of 300,000
// tiny images.
enum Set { kFiles, kSmallFiles, kZips, kZips9, kOneZip9, kFileOperands, kSevenZips, kManyMembers };

constexpr int kManyMembersCount = 300000;

struct Target {
    std::vector<std::string> operands;  // the lister's paths
    std::vector<std::string> paths;     // the limit reader's list
    LimitKind limit = LimitKind::Files;
};

Target TargetOf(int set) {
    auto& corpus = TheCorpus();
    const auto folderOf = [](const std::vector<std::string>& paths) {
        return std::vector<std::string>{fs::path(paths.front()).parent_path().string()};
    };
    switch (set) {
        case kSmallFiles:
            return {folderOf(corpus.small), corpus.small, LimitKind::Files};
        case kZips:
            return {folderOf(corpus.zips), corpus.zips, LimitKind::Zips};
        case kZips9:
            return {folderOf(corpus.zips9), corpus.zips9, LimitKind::Zips};
        case kOneZip9:
            return {{corpus.bigZip}, {corpus.bigZip}, LimitKind::Zips};
        case kFileOperands:
            return {corpus.paths, corpus.paths, LimitKind::Files};
        case kSevenZips: {
            const auto& sevens = zider::bench::SevenZips(corpus);
            if (sevens.empty()) {
                return {};
            }
            return {folderOf(sevens), sevens, LimitKind::SevenZips};
        }
        case kManyMembers: {
            const std::string zip = zider::bench::ManyMemberZip(corpus, kManyMembersCount);
            return {{zip}, {zip}, LimitKind::Zips};
        }
        default:
            return {folderOf(corpus.paths), corpus.paths, LimitKind::Files};
    }
}

// range(0): the set; range(1): threads; range(2): --hashes (and -h to the limit).
void BM_ScanProcess(benchmark::State& state) {
    if (*LimitReader::Missing() != '\0') {
        state.SkipWithError(LimitReader::Missing());
        return;
    }
    const Target target = TargetOf(static_cast<int>(state.range(0)));
    if (target.paths.empty()) {
        state.SkipWithError("no 7z program was found to pack the set");
        return;
    }
    const int jobs = static_cast<int>(state.range(1));
    const bool hashes = state.range(2) != 0;
    std::vector<std::string> arguments = {"--jobs", std::to_string(jobs)};
    if (hashes) {
        arguments.push_back("--hashes");
    }
    arguments.insert(arguments.end(), target.operands.begin(), target.operands.end());
    const LimitReader limit(target.limit, target.paths, hashes);
    const auto members = limit.Run(jobs).members;  // and the cache warmed
    RunProgram(ZIDER_SCAN, arguments);
    const char* other = OtherScan();
    double limitTime = 0, scanTime = 0, otherTime = 0;
    double worst = 0, best = 1e9;  // of the ratios of one iteration
    for (auto _ : state) {
        const double reference = limit.Run(jobs).seconds;
        const double seconds = RunProgram(ZIDER_SCAN, arguments).seconds;
        limitTime += reference;
        scanTime += seconds;
        worst = std::max(worst, seconds / reference);
        best = std::min(best, seconds / reference);
        state.SetIterationTime(seconds);
        if (other != nullptr) {
            otherTime += RunProgram(other, arguments).seconds;
        }
    }
    // Once more, untimed, through the runner that tells the lister's peak.
    const long peak = RunMeasured(arguments).peakKiB;
    const double n = static_cast<double>(state.iterations());
    if (other != nullptr) {
        state.counters["other_ms"] = otherTime / n * 1e3;
        state.counters["other_ratio"] = otherTime / limitTime;
    }
    state.counters["members"] = static_cast<double>(members);
    state.counters["limit_ms"] = limitTime / n * 1e3;
    state.counters["scan_ms"] = scanTime / n * 1e3;
    state.counters["ratio"] = scanTime / limitTime;
    state.counters["ratio_min"] = best;
    state.counters["ratio_max"] = worst;
    state.counters["peak_MiB"] = static_cast<double>(peak) / 1024;
}

BENCHMARK(BM_ScanProcess)
    ->ArgsProduct({{kFiles}, {1, 8, 15}, {0, 1}})
    ->ArgsProduct({{kSmallFiles, kZips, kZips9, kOneZip9, kSevenZips}, {1, 8, 15}, {0}})
    ->ArgsProduct({{kFileOperands, kManyMembers}, {1, 15}, {0}})
    ->ArgNames({"set", "jobs", "hashes"})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5);

constexpr int kManyFiles = 100000;
constexpr int kMillionMembers = 1000000;
constexpr int kPeakJobs = 15;
constexpr double kTargetMiB = 64;

enum PeakSet { kManyFilesSet, kMillionMembersSet, kZips9Set };

// range(0): the set, listed with --path --hashes on 15 threads.
void BM_ScanPeakMemory(benchmark::State& state) {
    static zider::test::TempFolder temp{"zider-bench-memory"};
    std::string target;
    switch (state.range(0)) {
        case kMillionMembersSet:
            target = zider::bench::ManyMemberZip(TheCorpus(), kMillionMembers);
            break;
        case kZips9Set:
            target = fs::path(TheCorpus().zips9.front()).parent_path().string();
            break;
        default: {
            const fs::path folder = temp.Root() / "many";
            if (!fs::exists(folder)) {
                fs::create_directories(folder);
                zider::bench::OnEveryThread(kManyFiles, [&](std::size_t i) {
                    const int k = static_cast<int>(i);
                    zider::test::WriteAll(folder / ("file_" + std::to_string(k) + ".gb"),
                                          zider::bench::TinyRom(k));
                });
            }
            target = folder.string();
        }
    }
    long peak = 0;
    for (auto _ : state) {
        const Run run =
            RunMeasured({"--path", "--hashes", "--jobs", std::to_string(kPeakJobs), target});
        peak = std::max(peak, run.peakKiB);
        state.SetIterationTime(run.seconds);
    }
    state.counters["peak_MiB"] = static_cast<double>(peak) / 1024;
    state.counters["target_MiB"] = kTargetMiB;
}

BENCHMARK(BM_ScanPeakMemory)
    ->Arg(kManyFilesSet)
    ->Arg(kMillionMembersSet)
    ->Arg(kZips9Set)
    ->ArgName("set")
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(2);

}  // namespace
