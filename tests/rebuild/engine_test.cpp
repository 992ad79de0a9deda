// The rebuild's engine as a window drives it: the plan's counts for its box, the
// progress told and a cancel heeded between files, and a target that appears between
// the plan and the doing never replaced, whatever the method.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <string>
#include <vector>

#include "core/digest.h"
#include "core/hashes.h"
#include "dat/dat_library.h"
#include "dat/titles.h"
#include "rebuild/rebuild.h"
#include "support/files.h"
#include "support/rom_builder.h"
#include "support/temp_folder_test.h"

namespace zider {
namespace {

namespace fs = std::filesystem;
using test::ReadAll;
using test::WriteAll;

class EngineTest : public test::TempFolderTest {
  protected:
    // count loose ROMs, each a game of one rom in one DAT named "Set".
    void MakeRows(std::size_t count) {
        DatFile dat(DatFormat::Logiqx);
        dat.SetTitle("Set");
        fs::create_directories(folder_ / "src");
        for (std::size_t i = 0; i < count; ++i) {
            HeaderBytes header = test::MakeHeader();
            test::SetTitle(header, "ROM" + std::to_string(i));
            const std::vector<std::uint8_t> bytes = test::MakeRom(32768, header);
            const std::string path = (folder_ / "src" / ("f" + std::to_string(i) + ".gb")).string();
            WriteAll(path, bytes);
            RomHashes hashes;
            hashes.Add(bytes);
            const std::uint32_t crc = hashes.Crc32();
            const Sha1Digest sha1 = hashes.Sha1();
            rows_.push_back({path, {}, bytes.size(), crc, sha1, "f" + std::to_string(i) + ".gb"});
            const std::string crcText = Crc32Text(crc);
            const std::string sha1Text = Sha1Text(sha1);
            const std::string size = std::to_string(bytes.size());
            const std::string name = "Game " + std::to_string(i);
            dat.BeginGame(name);
            const std::string romName = name + ".gb";
            dat.AddRom({romName, size, crcText, std::nullopt, sha1Text, std::nullopt});
        }
        dat.Finish();
        dats_.Add((folder_ / "set.dat").string(), std::move(dat));
    }

    std::string Target(std::size_t i) const {
        return (folder_ / "out" / "Set" / ("Game " + std::to_string(i) + ".gb")).string();
    }

    DatLibrary dats_;
    std::vector<rebuild::Row> rows_;
};

// Its box tells how many files would be copied or linked, and the conflicts.
TEST_F(EngineTest, ThePlanCountsWhatItWouldDo) {
    MakeRows(4);
    fs::create_directories(folder_ / "out" / "Set");
    WriteAll(Target(0), std::string("other bytes"));
    fs::copy_file(rows_[1].source, Target(1));
    const rebuild::Plan plan = rebuild::MakePlan(
        dats_, rows_, {(folder_ / "out").string(), rebuild::Method::Link, false, std::nullopt});
    EXPECT_EQ(plan.Count(rebuild::Action::Link), 2u);
    EXPECT_EQ(plan.Count(rebuild::Action::InPlace), 1u);
    EXPECT_EQ(plan.Count(rebuild::Action::Conflict), 1u);
    EXPECT_EQ(plan.steps[0].target, Target(0));
}

// One game a title: of a title's games held, only the one the regions prefer is
// placed; a title of one game, and every game without the regions, as before.
TEST_F(EngineTest, OneGameATitlePlacesOnlyThePreferredHeldGame) {
    DatFile dat(DatFormat::Logiqx);
    dat.SetTitle("Set");
    fs::create_directories(folder_ / "src");
    const std::vector<std::pair<std::string, std::string>> games = {
        {"Quest (Japan)", ""},
        {"Quest (USA)", "Quest (Japan)"},
        {"Quest (Europe)", "Quest (Japan)"},
        {"Alone (Japan)", ""}};
    for (std::size_t i = 0; i < games.size(); ++i) {
        HeaderBytes header = test::MakeHeader();
        test::SetTitle(header, "ROM" + std::to_string(i));
        const std::vector<std::uint8_t> bytes = test::MakeRom(32768, header);
        const std::string path = (folder_ / "src" / ("f" + std::to_string(i) + ".gb")).string();
        WriteAll(path, bytes);
        RomHashes hashes;
        hashes.Add(bytes);
        rows_.push_back({path,
                         {},
                         bytes.size(),
                         hashes.Crc32(),
                         hashes.Sha1(),
                         "f" + std::to_string(i) + ".gb"});
        dat.BeginGame(games[i].first);
        if (!games[i].second.empty()) {
            dat.SetCloneOf(games[i].second);
        }
        dat.AddRom({games[i].first + ".gb", std::to_string(bytes.size()), Crc32Text(hashes.Crc32()),
                    std::nullopt, Sha1Text(hashes.Sha1()), std::nullopt});
    }
    dat.Finish();
    dats_.Add((folder_ / "set.dat").string(), std::move(dat));
    const auto targets = [&](const rebuild::Plan& plan) {
        std::vector<std::string> names;
        for (const rebuild::Step& step : plan.steps) {
            names.push_back(fs::path(step.target).filename().string());
        }
        return names;
    };
    rebuild::Settings settings{(folder_ / "out").string(), rebuild::Method::Copy, false,
                               std::nullopt};
    EXPECT_EQ(targets(rebuild::MakePlan(dats_, rows_, settings)).size(), 4u);
    settings.onePerGame = RegionOrder{"USA", "Europe"};
    const rebuild::Plan plan = rebuild::MakePlan(dats_, rows_, settings);
    EXPECT_THAT(targets(plan), testing::ElementsAre("Quest (USA).gb", "Alone (Japan).gb"));
    EXPECT_EQ(plan.notPreferred, 2u);
    // The USA copy not held: Europe is preferred over the parent.
    const std::vector<rebuild::Row> withoutUsa = {rows_[0], rows_[2], rows_[3]};
    EXPECT_THAT(targets(rebuild::MakePlan(dats_, withoutUsa, settings)),
                testing::ElementsAre("Quest (Europe).gb", "Alone (Japan).gb"));
}

// Told after each file, up to the whole; a cancel stops before the next file and
// leaves no temporary file behind.
TEST_F(EngineTest, ProgressIsToldAndACancelStopsBetweenFiles) {
    MakeRows(12);
    const std::string out = (folder_ / "out").string();
    for (const int jobs : {1, 4}) {
        test::RemoveTree(out);
        const rebuild::Plan plan =
            rebuild::MakePlan(dats_, rows_, {out, rebuild::Method::Copy, false, std::nullopt});
        std::atomic<bool> cancel{false};
        std::vector<std::size_t> told;
        rebuild::Progress progress;
        progress.jobs = jobs;
        progress.cancel = &cancel;
        progress.advanced = [&](std::size_t done, std::size_t total) {
            EXPECT_EQ(total, 12u);
            told.push_back(done);
            if (done == 3) {
                cancel = true;
            }
        };
        const rebuild::Outcome outcome = rebuild::Execute(plan, rows_, progress);
        EXPECT_TRUE(outcome.cancelled) << jobs;
        EXPECT_GE(outcome.placed, 3u);
        EXPECT_LE(outcome.placed, 3u + static_cast<std::size_t>(jobs));
        ASSERT_FALSE(told.empty());
        EXPECT_EQ(told.front(), 1u);
        EXPECT_EQ(told.back(), outcome.placed);
        EXPECT_EQ(test::FilesIn(folder_ / "out" / "Set").size(), outcome.placed) << jobs;

        const rebuild::Outcome all = rebuild::Execute(
            rebuild::MakePlan(dats_, rows_, {out, rebuild::Method::Copy, false, std::nullopt}),
            rows_, {});
        EXPECT_EQ(all.placed + all.inPlace, 12u);
        EXPECT_EQ(all.inPlace, outcome.placed);
        EXPECT_TRUE(all.Clean());
    }
}

// A file that appears at a target after the plan was made stays as it is: the row
// is a conflict, its source untouched, by every method.
TEST_F(EngineTest, ATargetAppearingAfterThePlanIsNeverReplaced) {
    MakeRows(2);
    for (const rebuild::Method method :
         {rebuild::Method::Copy, rebuild::Method::Link, rebuild::Method::Move}) {
        const std::string out = (folder_ / "out").string();
        test::RemoveTree(out);
        const rebuild::Plan plan =
            rebuild::MakePlan(dats_, rows_, {out, method, false, std::nullopt});
        ASSERT_EQ(plan.Count(rebuild::Action::Conflict), 0u);
        fs::create_directories(folder_ / "out" / "Set");
        WriteAll(Target(0), std::string("arrived meanwhile"));
        const std::string source = ReadAll(rows_[0].source);
        const rebuild::Outcome outcome = rebuild::Execute(plan, rows_, {});
        ASSERT_EQ(outcome.conflicts.size(), 1u) << static_cast<int>(method);
        EXPECT_EQ(outcome.conflicts[0].row, 0u);
        EXPECT_EQ(outcome.placed, 1u);
        EXPECT_EQ(ReadAll(Target(0)), "arrived meanwhile");
        EXPECT_EQ(ReadAll(rows_[0].source), source);
        if (method == rebuild::Method::Move) {
            // The other row moved: back to where it was for the next method.
            fs::rename(Target(1), rows_[1].source);
        }
    }
}

// A copy has a name in the target's folder only once it is whole, flushed and
// checked: at every point a crash may fall, on one thread or many, the folder holds
// the rows' whole copies under their own names and nothing else, and a row whose
// source changed since it was listed leaves nothing at all.
TEST_F(EngineTest, ACopyIsNamedOnlyWhenWhole) {
    MakeRows(6);
    WriteAll(rows_[5].source, std::string("changed since it was listed"));
    const std::string out = (folder_ / "out").string();
    for (const int jobs : {1, 4}) {
        test::RemoveTree(out);
        std::atomic<int> looks{0};
        rebuild::Progress progress;
        progress.jobs = jobs;
        progress.step = [&] {
            ++looks;
            for (const std::string& name : test::FilesIn(folder_ / "out" / "Set")) {
                std::size_t i = 0;
                while (i < 5 && fs::path(Target(i)).filename() != name) {
                    ++i;
                }
                ASSERT_LT(i, 5u) << name;
                ASSERT_EQ(ReadAll(Target(i)), ReadAll(rows_[i].source)) << name;
            }
        };
        const rebuild::Outcome outcome = rebuild::Execute(
            rebuild::MakePlan(dats_, rows_, {out, rebuild::Method::Copy, false, std::nullopt}),
            rows_, progress);
        EXPECT_GT(looks.load(), 5) << jobs;
        EXPECT_EQ(outcome.placed, 5u) << jobs;
        ASSERT_EQ(outcome.failures.size(), 1u) << jobs;
        EXPECT_EQ(outcome.failures[0].what, Failure::Changed);
        EXPECT_EQ(test::FilesIn(folder_ / "out" / "Set").size(), 5u) << jobs;
    }
}

// The process's limit of open files, lowered for a test and given back after it.
class FileLimit {
  public:
    explicit FileLimit(rlim_t soft) {
        ::getrlimit(RLIMIT_NOFILE, &saved_);
        rlimit lowered = saved_;
        lowered.rlim_cur = std::min(soft, saved_.rlim_cur);
        ::setrlimit(RLIMIT_NOFILE, &lowered);
    }
    FileLimit(const FileLimit&) = delete;
    FileLimit& operator=(const FileLimit&) = delete;
    ~FileLimit() { ::setrlimit(RLIMIT_NOFILE, &saved_); }

  private:
    rlimit saved_{};
};

// Copies more than are flushed at once, staged, flushed and published batch after
// batch, with the process's own limit of open files and with one that lets few be
// held open: each placed whole, the one whose source changed failed alone, and a
// cancel among the batches leaves the copies published and nothing else.
TEST_F(EngineTest, CopiesOfManyBatchesArePlacedWholeAndStopWhole) {
    constexpr std::size_t kRows = 2600;
    MakeRows(kRows);
    WriteAll(rows_[1500].source, std::string("changed since it was listed"));
    const std::string out = (folder_ / "out").string();
    const auto plan = [&] {
        return rebuild::MakePlan(dats_, rows_, {out, rebuild::Method::Copy, false, std::nullopt});
    };
    for (const rlim_t limit : {RLIM_INFINITY, rlim_t{128}}) {
        const FileLimit files(limit);
        test::RemoveTree(out);
        rebuild::Progress progress;
        progress.jobs = 4;
        const rebuild::Outcome all = rebuild::Execute(plan(), rows_, progress);
        EXPECT_EQ(all.placed, kRows - 1) << limit;
        ASSERT_EQ(all.failures.size(), 1u) << limit;
        EXPECT_EQ(all.failures[0].path, rows_[1500].source);
        EXPECT_EQ(test::FilesIn(folder_ / "out" / "Set").size(), kRows - 1) << limit;
        for (std::size_t i = 0; i < kRows; i += 97) {
            if (i != 1500) {
                ASSERT_EQ(ReadAll(Target(i)), ReadAll(rows_[i].source)) << i;
            }
        }

        test::RemoveTree(out);
        std::atomic<bool> cancel{false};
        progress.cancel = &cancel;
        progress.advanced = [&](std::size_t done, std::size_t) { cancel = cancel || done == 1200; };
        const rebuild::Outcome cut = rebuild::Execute(plan(), rows_, progress);
        EXPECT_TRUE(cut.cancelled) << limit;
        EXPECT_GE(cut.placed + cut.failures.size(), 1200u) << limit;
        EXPECT_LT(cut.placed, kRows - 1) << limit;
        EXPECT_EQ(test::FilesIn(folder_ / "out" / "Set").size(), cut.placed) << limit;
    }
}

}  // namespace
}  // namespace zider
