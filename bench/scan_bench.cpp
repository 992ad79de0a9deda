// zider5-scan as a whole process (its output thrown away) against the reference
// readers, as a whole process too (bench_reference_reader) and in this process, on
// the same number of threads in the same run, over the sets of
// bench/support/corpus.h; and the lister's peak memory over 100,000 files in one
// folder and over one zip of 300,000 members.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "support/corpus.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using zider::bench::ReferenceRead;
using zider::bench::ReferenceZipRead;
using zider::bench::TheCorpus;

struct Run {
    double seconds = 0;
    long peakKiB = 0;
};

// ZIDER_SCAN_OTHER may name another build of the lister (an older one, say), timed
// in the same iterations so that the two are compared under the same load.
const char* OtherScan() {
    return std::getenv("ZIDER_SCAN_OTHER");
}

// Starts program with these arguments and its standard output on out, or on
// /dev/null when out is negative.
pid_t Spawn(std::string program, const std::vector<std::string>& arguments, int out = -1) {
    std::vector<std::string> copies = arguments;
    std::vector<char*> argv{program.data()};
    for (auto& a : copies) {
        argv.push_back(a.data());
    }
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (out < 0) {
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    } else {
        posix_spawn_file_actions_adddup2(&actions, out, STDOUT_FILENO);
    }
    pid_t pid = 0;
    if (posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ) != 0) {
        std::fprintf(stderr, "cannot run %s\n", program.c_str());
        std::exit(1);
    }
    posix_spawn_file_actions_destroy(&actions);
    return pid;
}

// Runs a program (the lister unless told) with these arguments, standard output to
// /dev/null, and gives the seconds it took.
double RunProgram(const std::vector<std::string>& arguments, std::string program = ZIDER_SCAN) {
    const auto t0 = std::chrono::steady_clock::now();
    const pid_t pid = Spawn(std::move(program), arguments);
    int status = 0;
    waitpid(pid, &status, 0);
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

// Runs the lister through bench_peak_runner, which tells its peak memory: a child of
// this process would report this process's peak as its own.
Run RunMeasured(const std::vector<std::string>& arguments) {
    int pipeFds[2];
    if (pipe2(pipeFds, O_CLOEXEC) != 0) {
        std::perror("pipe2");
        std::exit(1);
    }
    std::vector<std::string> all{ZIDER_SCAN};
    all.insert(all.end(), arguments.begin(), arguments.end());
    const auto t0 = std::chrono::steady_clock::now();
    const pid_t pid = Spawn(ZIDER_PEAK_RUNNER, all, pipeFds[1]);
    close(pipeFds[1]);
    std::string text;
    char buffer[64];
    for (ssize_t n; (n = read(pipeFds[0], buffer, sizeof buffer)) > 0;) {
        text.append(buffer, static_cast<std::size_t>(n));
    }
    close(pipeFds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    Run run;
    run.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    run.peakKiB = std::strtol(text.c_str(), nullptr, 10);
    // A runner that could not run the lister prints nothing: a peak of 0 would pass
    // any memory target.
    if (run.peakKiB <= 0) {
        std::fprintf(stderr, "%s told no peak for %s\n", ZIDER_PEAK_RUNNER, ZIDER_SCAN);
        std::exit(1);
    }
    return run;
}

// kFileOperands: the loose files named one by one on the command line, as a shell's
// wildcard names them, instead of their folder.
enum Set { kFiles, kSmallFiles, kZips9, kOneZip9, kFileOperands };

// range(0): the set; range(1): threads; range(2): --hashes.
void BM_ScanProcess(benchmark::State& state) {
    auto& corpus = TheCorpus();
    const int set = static_cast<int>(state.range(0));
    const int jobs = static_cast<int>(state.range(1));
    const bool hashes = state.range(2) != 0;
    std::vector<std::string> arguments = {"--jobs", std::to_string(jobs)};
    if (hashes) {
        arguments.push_back("--hashes");
    }
    const std::vector<std::string> one{corpus.bigZip};
    const std::vector<std::string>& paths = set == kSmallFiles ? corpus.small
                                            : set == kZips9    ? corpus.zips9
                                            : set == kOneZip9  ? one
                                                               : corpus.paths;
    if (set == kFileOperands) {
        arguments.insert(arguments.end(), paths.begin(), paths.end());
    } else {
        arguments.push_back(set == kOneZip9 ? corpus.bigZip
                                            : fs::path(paths.front()).parent_path().string());
    }
    const bool zips = set == kZips9 || set == kOneZip9;
    const auto reference = [&] {
        return zips ? ReferenceZipRead(paths, jobs) : ReferenceRead(paths, jobs, hashes);
    };
    std::vector<std::string> referenceArguments = {zips     ? "zips"
                                                   : hashes ? "hashes"
                                                            : "files",
                                                   std::to_string(jobs)};
    referenceArguments.insert(referenceArguments.end(), paths.begin(), paths.end());
    benchmark::DoNotOptimize(reference());  // warm the cache
    RunProgram(arguments);
    const char* other = OtherScan();
    double referenceTime = 0, inProcessTime = 0, scanTime = 0, otherTime = 0;
    for (auto _ : state) {
        const auto r0 = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(reference());
        inProcessTime +=
            std::chrono::duration<double>(std::chrono::steady_clock::now() - r0).count();
        referenceTime += RunProgram(referenceArguments, ZIDER_REFERENCE);
        const double seconds = RunProgram(arguments);
        scanTime += seconds;
        state.SetIterationTime(seconds);
        if (other != nullptr) {
            otherTime += RunProgram(arguments, other);
        }
    }
    // Once more, untimed, through the runner that tells the lister's peak.
    const long peak = RunMeasured(arguments).peakKiB;
    const double n = static_cast<double>(state.iterations());
    if (other != nullptr) {
        state.counters["other_ms"] = otherTime / n * 1e3;
        state.counters["other_ratio"] = otherTime / referenceTime;
    }
    state.counters["reference_ms"] = referenceTime / n * 1e3;
    state.counters["in_process_ms"] = inProcessTime / n * 1e3;
    state.counters["scan_ms"] = scanTime / n * 1e3;
    state.counters["ratio"] = scanTime / referenceTime;
    state.counters["in_process_ratio"] = scanTime / inProcessTime;
    state.counters["peak_MiB"] = static_cast<double>(peak) / 1024;
}

BENCHMARK(BM_ScanProcess)
    ->ArgsProduct({{kFiles}, {1, 8, 15}, {0, 1}})
    ->ArgsProduct({{kSmallFiles, kZips9, kOneZip9}, {1, 8, 15}, {0}})
    ->ArgsProduct({{kFileOperands}, {1, 15}, {0}})
    ->ArgNames({"set", "jobs", "hashes"})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5);

constexpr int kManyFiles = 100000;
constexpr int kManyMembers = 300000;
constexpr std::size_t kTinyRom = 2048;

std::vector<std::uint8_t> TinyRom(int i) {
    return zider::test::RomBuilder(kTinyRom)
        .SetText(zider::hdr::kTitle, "TINY" + std::to_string(i % 100000))
        .Build();
}

// range(0): 0 a folder of 100,000 files, 1 one zip of 300,000 members.
void BM_ScanPeakMemory(benchmark::State& state) {
    static zider::test::TempFolder temp{"zider-bench-memory"};
    const bool zip = state.range(0) != 0;
    const fs::path target = temp.Root() / (zip ? "many.zip" : "many");
    if (!fs::exists(target)) {
        if (zip) {
            std::vector<zider::test::ArchiveMember> members;
            for (int i = 0; i < kManyMembers; ++i) {
                members.push_back({"m/" + std::to_string(i) + ".gb", TinyRom(i)});
            }
            zider::test::WriteArchive(target, zider::test::ArchiveKind::ZipBest, members);
        } else {
            fs::create_directories(target);
            zider::bench::OnEveryThread(kManyFiles, [&](std::size_t i) {
                const int k = static_cast<int>(i);
                zider::test::WriteAll(target / ("file_" + std::to_string(k) + ".gb"), TinyRom(k));
            });
        }
    }
    long peak = 0;
    for (auto _ : state) {
        const Run run = RunMeasured({"--path", "--hashes", target.string()});
        peak = std::max(peak, run.peakKiB);
        state.SetIterationTime(run.seconds);
    }
    state.counters["peak_MiB"] = static_cast<double>(peak) / 1024;
}

BENCHMARK(BM_ScanPeakMemory)
    ->Arg(0)
    ->Arg(1)
    ->ArgName("zip")
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(2);

}  // namespace
