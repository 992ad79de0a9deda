// The DAT files: loading a Logiqx DAT of 100,000 rom entries from disk (time, and
// the heap it takes at its peak, pugixml's tree included), the same gzipped as DATs
// are shipped and in the clrmamepro format, judging 20,000 rows of a drop against
// it, what those rows have and miss of it, the collection's report of them, and the
// duplicates among 100,000 rows.
#include <benchmark/benchmark.h>

#include <pugixml.hpp>

#include <atomic>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "dat/collection.h"
#include "dat/collection_report.h"
#include "dat/dat_library.h"
#include "dat/duplicates.h"
#include "import/held_rows.h"
#include "import/import.h"
#include "list/rom_list.h"
#include "support/archive_writer.h"
#include "support/counting_heap.h"
#include "support/dat_writer.h"
#include "support/files.h"

namespace {

namespace fs = std::filesystem;

constexpr int kEntries = 100000;
constexpr int kRows = 20000;
constexpr std::uint64_t kRomSize = 1 << 20;

std::string Hex(std::uint64_t value, int digits) {
    std::string text(static_cast<std::size_t>(digits), '0');
    for (int i = digits - 1; i >= 0 && value != 0; --i, value >>= 4) {
        text[static_cast<std::size_t>(i)] = "0123456789ABCDEF"[value & 0xF];
    }
    return text;
}

// Entry i: a game of one rom, its hashes made from i, as a No-Intro set writes them.
std::string Crc(int i) {
    return Hex(static_cast<std::uint64_t>(i) * 2654435761u, 8);
}
std::string Sha1(int i) {
    const auto x = static_cast<std::uint64_t>(i) * 0x9E3779B97F4A7C15ULL;
    return Hex(x, 16) + Hex(~x, 16) + Hex(static_cast<std::uint64_t>(i), 8);
}
std::string Game(int i) {
    return "Some Game Title Number " + std::to_string(i) + " (Japan) (Rev 1)";
}

std::vector<zider::test::DatEntry> Entries() {
    std::vector<zider::test::DatEntry> entries;
    entries.reserve(kEntries);
    for (int i = 0; i < kEntries; ++i) {
        entries.push_back({Game(i), Game(i) + ".gbc", std::to_string(kRomSize), Crc(i), Sha1(i),
                           i % 50 == 0 ? std::optional<std::string>("baddump") : std::nullopt});
    }
    return entries;
}

struct DatFiles {
    zider::test::TempFolder temp{"zider-bench-dat"};
    std::string xml = (temp.Root() / "set.xml").string();
    std::string text = (temp.Root() / "set.dat").string();
    std::string gzipped = (temp.Root() / "set.xml.gz").string();
};

const DatFiles& Files() {
    static const std::unique_ptr<DatFiles> files = [] {
        auto f = std::make_unique<DatFiles>();
        const auto entries = Entries();
        const std::string xml = zider::test::DatText(zider::test::DatKind::Logiqx, entries);
        zider::test::WriteAll(f->xml, xml);
        zider::test::WriteGzip(f->gzipped, xml);
        zider::test::WriteAll(f->text,
                              zider::test::DatText(zider::test::DatKind::ClrMamePro, entries));
        return f;
    }();
    return *files;
}

// Loads the file as the drop does: read whole, parsed, added and indexed.
void Load(benchmark::State& state, const std::string& path) {
    pugi::set_memory_management_functions(heap::TryAllocate, heap::Free);
    double peak = 0;
    double held = 0;
    std::size_t entries = 0;
    for (auto _ : state) {
        const std::size_t before = heap::current.load();
        heap::peak.store(before);
        {
            zider::DatLibrary dats;
            if (!dats.Load(path).empty()) {
                state.SkipWithError(("cannot load " + path).c_str());
                return;
            }
            entries = dats.Files()[0].file.RomCount();
            held = static_cast<double>(heap::current.load() - before);
        }
        peak = static_cast<double>(heap::peak.load() - before);
    }
    state.counters["entries"] = static_cast<double>(entries);
    state.counters["file_MiB"] = static_cast<double>(fs::file_size(path)) / (1 << 20);
    state.counters["peak_MiB"] = peak / (1 << 20);
    state.counters["held_MiB"] = held / (1 << 20);
}

void BM_LoadLogiqx100k(benchmark::State& state) {
    Load(state, Files().xml);
}
BENCHMARK(BM_LoadLogiqx100k)->Unit(benchmark::kMillisecond);

// The same file as it is downloaded, inflated on the way: to stay within 1.5 times
// the loose file's time.
void BM_LoadLogiqx100kGzipped(benchmark::State& state) {
    Load(state, Files().gzipped);
}
BENCHMARK(BM_LoadLogiqx100kGzipped)->Unit(benchmark::kMillisecond);

void BM_LoadClrMamePro100k(benchmark::State& state) {
    Load(state, Files().text);
}
BENCHMARK(BM_LoadClrMamePro100k)->Unit(benchmark::kMillisecond);

// The rows of a drop: every second row verified, every tenth a known name with
// other bytes, the rest unknown.
zider::RomList Rows() {
    zider::RomList list;
    for (int i = 0; i < kRows; ++i) {
        const int entry = (i * 5) % kEntries;
        zider::RomRecord record;
        record.FileSize = static_cast<std::int64_t>(kRomSize);
        const bool known = i % 2 == 0;
        record.CRC32 = zider::ParseCrcText(known ? Crc(entry) : Crc(entry + kEntries));
        record.SHA1 = zider::ParseSha1Text(known ? Sha1(entry) : Sha1(entry + kEntries));
        record.CGB = "Yes";
        record.FilePath = "/roms/" + std::to_string(i) + ".gbc";
        list.InsertTop(i % 10 == 1 ? Game(entry) + ".gbc" : std::to_string(i) + ".gbc", record);
    }
    return list;
}

// Judged as the drop's renaming pass does: the row's cells read, the verdict written.
void BM_Judge20kRows(benchmark::State& state) {
    zider::DatLibrary dats;
    if (!dats.Load(Files().xml).empty()) {
        state.SkipWithError("cannot load the DAT");
        return;
    }
    zider::RomList list = Rows();
    for (auto _ : state) {
        for (int j = 1; j <= kRows; ++j) {
            zider::JudgeRowByDats(dats, list, j);
        }
    }
    int ok = 0;
    for (int j = 1; j <= kRows; ++j) {
        ok += list.Text(j, zider::Column::DatCheck) == "OK";
    }
    state.counters["rows"] = kRows;
    state.counters["ok"] = ok;
}
BENCHMARK(BM_Judge20kRows)->Unit(benchmark::kMillisecond);

// The look-ups alone, the rows' values taken beforehand: what the index costs.
void BM_Judge20kQueriesOnly(benchmark::State& state) {
    zider::DatLibrary dats;
    if (!dats.Load(Files().xml).empty()) {
        state.SkipWithError("cannot load the DAT");
        return;
    }
    const zider::RomList list = Rows();
    std::vector<zider::DatQuery> queries;
    for (int j = 1; j <= kRows; ++j) {
        queries.push_back({kRomSize, list.Crc32(j), list.Sha1(j), list.Name(j)});
    }
    for (auto _ : state) {
        int known = 0;
        for (const zider::DatQuery& q : queries) {
            known += dats.Judge(q).check != zider::DatCheck::Unknown;
        }
        benchmark::DoNotOptimize(known);
    }
}
BENCHMARK(BM_Judge20kQueriesOnly)->Unit(benchmark::kMillisecond);

}  // namespace

namespace {

// The collection window's work at each change of the list: the rows' sizes and
// hashes gathered and every entry of the DAT looked up (target: under 30 ms).
void BM_HaveAndMiss20kRowsOf100k(benchmark::State& state) {
    zider::DatLibrary dats;
    if (!dats.Load(Files().xml).empty()) {
        state.SkipWithError("cannot load the DAT");
        return;
    }
    const zider::RomList list = Rows();
    std::size_t had = 0;
    for (auto _ : state) {
        const auto holdings = zider::HaveAndMissOfList(dats, list);
        had = holdings[0].had;
        benchmark::DoNotOptimize(had);
    }
    state.counters["rows"] = kRows;
    state.counters["entries"] = kEntries;
    state.counters["had"] = static_cast<double>(had);
}
BENCHMARK(BM_HaveAndMiss20kRowsOf100k)->Unit(benchmark::kMillisecond);

// The fixdat of what they miss, written as text: the window's button and --fixdat.
void BM_FixDat20kRowsOf100k(benchmark::State& state) {
    zider::DatLibrary dats;
    if (!dats.Load(Files().xml).empty()) {
        state.SkipWithError("cannot load the DAT");
        return;
    }
    const zider::RomList list = Rows();
    const auto holdings = zider::HaveAndMissOfList(dats, list);
    std::size_t bytes = 0;
    for (auto _ : state) {
        bytes = zider::FixDatText(dats.Files(), holdings).size();
        benchmark::DoNotOptimize(bytes);
    }
    state.counters["fixdat_MiB"] = static_cast<double>(bytes) / (1 << 20);
}
BENCHMARK(BM_FixDat20kRowsOf100k)->Unit(benchmark::kMillisecond);

// The per-DAT fixdats of the same: the window's button and --fixdat FOLDER.
void BM_PerDatFixDats20kRowsOf100k(benchmark::State& state) {
    zider::DatLibrary dats;
    if (!dats.Load(Files().xml).empty()) {
        state.SkipWithError("cannot load the DAT");
        return;
    }
    const zider::RomList list = Rows();
    const auto holdings = zider::HaveAndMissOfList(dats, list);
    for (auto _ : state) {
        const auto fixdats = zider::PerDatFixDats(dats.Files(), holdings, "2024-05-01");
        benchmark::DoNotOptimize(fixdats.data());
    }
}
BENCHMARK(BM_PerDatFixDats20kRowsOf100k)->Unit(benchmark::kMillisecond);

// The rows as the report reads them: views into the list.
std::vector<zider::CollectionRow> ReportRows(const zider::RomList& list) {
    std::vector<zider::CollectionRow> rows;
    for (int j = 1; j <= list.Count(); ++j) {
        rows.push_back({{static_cast<std::uint64_t>(list.FileSize(j)), list.Crc32(j), list.Sha1(j),
                         list.Name(j)},
                        list.Text(j, zider::Column::FilePath)});
    }
    return rows;
}

// The collection window's model at each change of the list: every game's state and
// rows, the missing by name, the duplicate groups (target: under 50 ms).
void BM_Report20kRowsOf100k(benchmark::State& state) {
    zider::DatLibrary dats;
    if (!dats.Load(Files().xml).empty()) {
        state.SkipWithError("cannot load the DAT");
        return;
    }
    const zider::RomList list = Rows();
    const std::vector<zider::CollectionRow> rows = ReportRows(list);
    std::size_t bad = 0;
    for (auto _ : state) {
        const zider::CollectionReport report = zider::MakeCollectionReport(dats, rows);
        bad = report.dats[0].badCopies;
        benchmark::DoNotOptimize(bad);
    }
    state.counters["bad_copies"] = static_cast<double>(bad);
}
BENCHMARK(BM_Report20kRowsOf100k)->Unit(benchmark::kMillisecond);

// The duplicates of 100,000 rows, seven in ten of them sharing 30,000 contents
// (target: under 30 ms).
void BM_Duplicates100kRows(benchmark::State& state) {
    constexpr int kDuplicateRows = 100000;
    constexpr int kContents = 30000;
    std::vector<zider::DatQuery> rows;
    rows.reserve(kDuplicateRows);
    for (int i = 0; i < kDuplicateRows; ++i) {
        // Three rows in ten of a content of their own, the others shared.
        const int content = i % 10 < 3 ? kContents + i : (i * 7919) % kContents;
        rows.push_back({kRomSize, std::nullopt, zider::ParseSha1Text(Sha1(content)), {}});
    }
    std::size_t groups = 0;
    for (auto _ : state) {
        groups = zider::DuplicateGroups(rows).size();
        benchmark::DoNotOptimize(groups);
    }
    state.counters["rows"] = kDuplicateRows;
    state.counters["groups"] = static_cast<double>(groups);
}
BENCHMARK(BM_Duplicates100kRows)->Unit(benchmark::kMillisecond);

}  // namespace
