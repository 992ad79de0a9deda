// The rebuild's placing of 10,000 rows, each a game of one rom, against the same
// files placed by the tools themselves, as one process each: hard links against
// `ln -t` (target: within 1.5 times), copies against `cp -t` (target: within 1.2
// times) and against `cp -t` followed by `sync`, which flushes the copies to the disk
// as the rebuild does each of its own before it gives it its name.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "core/hashes.h"
#include "dat/dat_library.h"
#include "files/read_ahead.h"
#include "rebuild/rebuild.h"
#include "support/files.h"
#include "support/process.h"
#include "support/rom_builder.h"

namespace zider {
namespace {

namespace fs = std::filesystem;

constexpr std::size_t kRows = 10000;

// The sources, named as the DAT names their roms, so that the tools' targets bear
// the rebuild's names; the DAT; and the rows as the lister hands them over.
struct Set {
    test::TempFolder folder{"zider-rebuild-bench"};
    fs::path src;
    DatLibrary dats;
    std::vector<rebuild::Row> rows;
    std::vector<std::string> paths;
};

const Set& TheSet() {
    static const std::unique_ptr<Set> set = [] {
        auto s = std::make_unique<Set>();
        s->src = s->folder.Root() / "src";
        fs::create_directories(s->src);
        DatFile dat(DatFormat::Logiqx);
        dat.SetTitle("Set");
        HeaderBytes header = test::MakeHeader();
        std::vector<std::uint8_t> bytes = test::MakeRom(32768, header);
        for (std::size_t i = 0; i < kRows; ++i) {
            // Each its own bytes: the rows never share a target.
            for (std::size_t b = 0; b < 8; ++b) {
                bytes[0x4000 + b] = static_cast<std::uint8_t>(i >> (8 * b));
            }
            const std::string name = "rom " + std::to_string(i) + ".gb";
            const std::string path = (s->src / name).string();
            test::WriteAll(path, bytes);
            RomHashes hashes;
            hashes.Add(bytes);
            const std::uint32_t crc = hashes.Crc32();
            const Sha1Digest sha1 = hashes.Sha1();
            s->rows.push_back({path, {}, bytes.size(), crc, sha1, name});
            s->paths.push_back(path);
            dat.BeginGame("game " + std::to_string(i));
            const std::string crcText = Crc32Text(crc);
            const std::string sha1Text = Sha1Text(sha1);
            dat.AddRom({name, "32768", crcText, std::nullopt, sha1Text, std::nullopt});
        }
        dat.Finish();
        s->dats.Add((s->folder.Root() / "set.dat").string(), std::move(dat));
        return s;
    }();
    return *set;
}

fs::path Out() {
    return TheSet().folder.Root() / "out";
}

// Each run from a tree flushed whole, the set's own files and the last run's removal
// included: else the first to flush, the rebuild or `sync`, waits for them too.
void Clear(benchmark::State& state) {
    state.PauseTiming();
    test::RemoveTree(Out());
    const int fd = ::open(TheSet().folder.Root().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0 || ::syncfs(fd) != 0) {
        state.SkipWithError("cannot flush the set");
    }
    if (fd >= 0) {
        ::close(fd);
    }
    state.ResumeTiming();
}

void Rebuild(benchmark::State& state, rebuild::Method method, int jobs) {
    const Set& set = TheSet();
    for (auto _ : state) {
        Clear(state);
        const rebuild::Plan plan =
            rebuild::MakePlan(set.dats, set.rows, {Out().string(), method, false, std::nullopt});
        rebuild::Progress progress;
        progress.jobs = jobs;
        const rebuild::Outcome outcome = rebuild::Execute(plan, set.rows, progress);
        if (outcome.placed != kRows) {
            state.SkipWithError("not every row placed");
            return;
        }
    }
    state.counters["rows"] = kRows;
}

// One process of the tool over every source, into the DAT's folder.
void Tool(benchmark::State& state, const std::string& tool, bool sync) {
    const Set& set = TheSet();
    for (auto _ : state) {
        Clear(state);
        fs::create_directories(Out() / "Set");
        std::vector<std::string> args = {"-t", (Out() / "Set").string()};
        args.insert(args.end(), set.paths.begin(), set.paths.end());
        if (bench::WaitFor(bench::Spawn(tool, args)) != 0 ||
            (sync && bench::WaitFor(bench::Spawn("sync", {"-f", (Out() / "Set").string()})) != 0)) {
            state.SkipWithError(("cannot run " + tool).c_str());
            return;
        }
    }
    state.counters["rows"] = kRows;
}

void BM_RebuildLink(benchmark::State& state) {
    Rebuild(state, rebuild::Method::Link, 1);
}
void BM_LnOneProcess(benchmark::State& state) {
    Tool(state, "ln", false);
}
void BM_RebuildCopy(benchmark::State& state) {
    Rebuild(state, rebuild::Method::Copy, static_cast<int>(state.range(0)));
}
void BM_CpOneProcess(benchmark::State& state) {
    Tool(state, "cp", false);
}
void BM_CpOneProcessThenSync(benchmark::State& state) {
    Tool(state, "cp", true);
}

BENCHMARK(BM_RebuildLink)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(BM_LnOneProcess)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(BM_RebuildCopy)
    ->Arg(1)
    ->Arg(DefaultReadJobs())
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(3);
BENCHMARK(BM_CpOneProcess)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_CpOneProcessThenSync)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

}  // namespace
}  // namespace zider
