// Reading ahead on workers gives, path for path, what reading on the one taking
// thread gives: the shared ROMs loose and in archives, in their order. With a
// stand-in for the files, a skipped path is neither read nor waited for.
#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <iterator>
#include <memory>
#include <mutex>
#include <new>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "core/paths.h"
#include "files/read_ahead.h"
#include "support/archive_writer.h"
#include "support/files.h"
#include "support/rom_builder.h"
#include "support/stuck.h"

extern char** environ;

namespace zider {
namespace {

using testing::IsEmpty;

namespace fs = std::filesystem;

const fs::path kRoms = ZIDER_ROMS_DIR;

std::vector<std::string> SharedRomPaths() {
    std::vector<std::string> paths;
    if (fs::is_directory(kRoms)) {
        for (const auto& e : fs::recursive_directory_iterator(kRoms)) {
            if (e.is_regular_file()) {
                paths.push_back(e.path().string());  // README.md too: not a ROM, never read
            }
        }
    }
    std::sort(paths.begin(), paths.end());
    return paths;
}

// One zip holding every shared ROM, stored, in name order.
std::string ZipOf(const std::vector<std::string>& paths, const fs::path& target) {
    std::vector<test::ArchiveMember> members;
    for (const auto& p : paths) {
        std::ifstream in(p, std::ios::binary);
        const std::string bytes{std::istreambuf_iterator<char>(in), {}};
        members.push_back({"roms/" + fs::path(p).filename().string(),
                           std::vector<std::uint8_t>(bytes.begin(), bytes.end())});
    }
    fs::remove(target);
    test::WriteArchive(target, test::ArchiveKind::ZipStored, members);
    return target.string();
}

using Clock = std::chrono::steady_clock;

// The items themselves, as the taker gets them.
using ItemsAhead = ReadAhead<ReadItem>;

// Path k's items, asked for again and again until they come or the pool has handed
// over nothing for test::kStuckAfter; nothing then.
std::optional<std::vector<ReadItem>> TakeInTime(ItemsAhead& ahead, std::size_t k) {
    const auto deadline = Clock::now() + test::kStuckAfter;
    do {
        if (auto items = ahead.Take(k, std::chrono::milliseconds(50))) {
            return items;
        }
    } while (Clock::now() < deadline);
    return std::nullopt;
}

// A read's items hold what they own, so they are moved into the list, not copied.
std::vector<ReadItem> OneItem(ReadItem item) {
    std::vector<ReadItem> items;
    items.push_back(std::move(item));
    return items;
}

std::string Stuck(std::size_t k, const std::string& path, int jobs) {
    return "path " + std::to_string(k) + " (" + path + ") not handed over within " +
           std::to_string(test::kStuckAfter.count()) + " s with " + std::to_string(jobs) +
           " jobs: the read-ahead is stuck";
}

// Every path's items, in order, the paths marked in skip skipped; nothing, after a
// failure that tells where, when the pool is stuck.
std::optional<std::vector<std::vector<ReadItem>>> TakeAll(const std::vector<std::string>& paths,
                                                          int jobs,
                                                          const std::vector<bool>& skip = {}) {
    ItemsAhead ahead(paths, ReadOptions{true}, jobs, KeepItem);
    std::vector<std::vector<ReadItem>> all(paths.size());
    for (std::size_t k = 0; k < paths.size(); ++k) {
        if (k < skip.size() && skip[k]) {
            ahead.Skip(k);
            continue;
        }
        auto items = TakeInTime(ahead, k);
        if (!items) {
            ADD_FAILURE() << Stuck(k, paths[k], jobs);
            return std::nullopt;
        }
        all[k] = std::move(*items);
    }
    return all;
}

bool SameItems(const std::vector<ReadItem>& a, const std::vector<ReadItem>& b) {
    if (a.size() != b.size()) {
        return false;
    }
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (a[i].name != b[i].name || a[i].rowPath != b[i].rowPath ||
            a[i].result.index() != b[i].result.index()) {
            return false;
        }
        if (const auto* r = std::get_if<RomRecord>(&a[i].result)) {
            if (*r != std::get<RomRecord>(b[i].result)) {
                return false;
            }
        }
    }
    return true;
}

// The paths three times over: well past the read-ahead window of any workers.
std::vector<std::string> ThreeTimesOver(const std::vector<std::string>& paths) {
    std::vector<std::string> many;
    for (int round = 0; round < 3; ++round) {
        many.insert(many.end(), paths.begin(), paths.end());
    }
    return many;
}

TEST(ReadAheadTest, WorkersGiveWhatTheTakingThreadReads) {
    std::vector<std::string> paths = SharedRomPaths();
    if (paths.empty()) {
        GTEST_SKIP() << "no ROM folder at " << kRoms;
    }
    // A folder of its own: another run of these tests may be making its zip.
    const test::TempFolder folder("zider-read-ahead");
    const fs::path zip = folder.Root() / "all.zip";
    std::vector<std::string> roms;
    std::copy_if(paths.begin(), paths.end(), std::back_inserter(roms),
                 [](const std::string& p) { return KindOfPath(p) == PathKind::Rom; });
    paths.push_back(ZipOf(roms, zip));
    // A path twice, and one that is gone, are read like any other.
    paths.push_back(paths.front());
    paths.push_back((kRoms / "not-there.gb").string());

    const auto taken = TakeAll(paths, 0);
    ASSERT_TRUE(taken);
    const auto& alone = *taken;
    // The workers read the paths over and over, well past their read-ahead window;
    // every third path skipped, the others still get their own items.
    const std::size_t n = paths.size();
    const std::vector<std::string> many = ThreeTimesOver(paths);
    std::vector<bool> everyThird(many.size());
    for (std::size_t k = 0; k < everyThird.size(); k += 3) {
        everyThird[k] = true;
    }
    for (const int jobs : {1, 2, 4, DefaultReadJobs()}) {
        for (const bool skipping : {false, true}) {
            const auto pooled = TakeAll(many, jobs, skipping ? everyThird : std::vector<bool>{});
            if (!pooled) {
                return;
            }
            for (std::size_t k = 0; k < many.size(); ++k) {
                if (!skipping || !everyThird[k]) {
                    EXPECT_TRUE(SameItems(alone[k % n], (*pooled)[k]))
                        << many[k] << " with " << jobs << (skipping ? ", skipping" : "");
                }
            }
        }
    }
    // The zip gives one row per ROM, each equal to the loose file's but for FilePath.
    const auto& members = alone[n - 3];
    std::size_t romCount = 0;
    for (std::size_t k = 0; k + 3 < n; ++k) {
        for (const auto& item : alone[k]) {
            auto loose = std::get<RomRecord>(item.result);
            ASSERT_LT(romCount, members.size());
            auto member = std::get<RomRecord>(members[romCount].result);
            EXPECT_EQ(member.FilePath, zip.string() + "|roms/" + item.name);
            member.FilePath = loose.FilePath;
            EXPECT_EQ(member, loose) << item.name;
            ++romCount;
        }
    }
    EXPECT_EQ(romCount, members.size());
}

// One zip's members are read on every worker and still come in member order, each
// what reading the zip alone gives: many small ones, a few large ones, one damaged
// in the middle, and the zip again after other paths.
TEST(ReadAheadTest, OneZipsMembersReadOnEveryWorkerComeInMemberOrder) {
    const test::TempFolder folder("zider-read-ahead-members");
    std::vector<test::ArchiveMember> members;
    for (int i = 0; i < 700; ++i) {
        const std::size_t size = i % 100 == 50 ? std::size_t{1} << 20 : 4096;
        members.push_back({"m/" + std::to_string(i) + (i % 9 == 4 ? ".txt" : ".gb"),
                           test::RomBuilder(size)
                               .Noise(static_cast<std::uint32_t>(i) + 1)
                               .Title("M" + std::to_string(i))
                               .Build()});
    }
    const fs::path zip = folder.Root() / "many.zip";
    test::WriteArchive(zip, test::ArchiveKind::ZipBest, members);
    // A stored copy with one member's bytes changed: its CRC no longer holds.
    const fs::path stored = folder.Root() / "stored.zip";
    test::WriteArchive(stored, test::ArchiveKind::ZipStored, members);
    std::string bytes = test::ReadAll(stored);
    const auto at = bytes.find(std::string("M350"));
    ASSERT_NE(at, std::string::npos);
    bytes[at + 200] ^= 0x55;
    const fs::path damaged = folder.Root() / "damaged.zip";
    test::WriteAll(damaged, bytes);
    const fs::path loose = folder.Root() / "loose.gb";
    test::WriteAll(loose, members[1].bytes);

    const std::vector<std::string> paths = {zip.string(), loose.string(), damaged.string(),
                                            loose.string(), zip.string()};
    const auto alone = TakeAll(paths, 0);
    ASSERT_TRUE(alone);
    ASSERT_EQ((*alone)[0].size(), 700u - 78u);
    std::size_t errors = 0;
    for (const auto& item : (*alone)[2]) {
        errors += std::holds_alternative<Error>(item.result);
    }
    EXPECT_EQ(errors, 1u);
    for (const int jobs : {2, 8, 15}) {
        const auto pooled = TakeAll(paths, jobs);
        ASSERT_TRUE(pooled) << jobs;
        for (std::size_t k = 0; k < paths.size(); ++k) {
            EXPECT_TRUE(SameItems((*alone)[k], (*pooled)[k])) << paths[k] << " with " << jobs;
        }
    }
}

// Paths given at once get no more workers than there are paths, unless one is an
// archive: then every job's worker is there for its members, so that one zip
// dropped alone is inflated on all of them rather than on one.
TEST(ReadAheadTest, AnArchiveGivenAtOnceHasEveryWorkerForItsMembers) {
    const struct {
        std::vector<std::string> paths;
        int workers;
    } cases[] = {
        {{"/nowhere/a.gb"}, 1},
        {{"/nowhere/a.gb", "/nowhere/b.gbc"}, 2},
        {{"/nowhere/one.zip"}, 6},
        {{"/nowhere/a.gb", "/nowhere/ONE.7Z"}, 6},
    };
    for (const auto& c : cases) {
        const int before = ReadWorkersRunning();
        {
            ItemsAhead ahead(c.paths, ReadOptions{}, 6, KeepItem);
            EXPECT_EQ(ReadWorkersRunning() - before, c.workers) << c.paths.back();
        }
        // The workers of one case end before the next counts its own.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (ReadWorkersRunning() > before && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        ASSERT_EQ(ReadWorkersRunning(), before) << c.paths.back();
    }
}

// Taken in parts, a zip of thousands of members comes a part at a time while it is
// read, the parts together what reading it alone gives; a zip let go after its first
// part stops being read, and the paths after it still come.
TEST(ReadAheadTest, AZipTakenInPartsComesAsItIsRead) {
    const test::TempFolder folder("zider-read-ahead-parts");
    std::vector<test::ArchiveMember> members;
    for (int i = 0; i < 5000; ++i) {
        members.push_back({"p/" + std::to_string(i) + ".gb",
                           test::RomBuilder(2048).Title("P" + std::to_string(i)).Build()});
    }
    const fs::path zip = folder.Root() / "parts.zip";
    test::WriteArchive(zip, test::ArchiveKind::ZipBest, members);
    const fs::path loose = folder.Root() / "after.gb";
    test::WriteAll(loose, members[0].bytes);
    const std::vector<ReadItem> alone = ReadPath(zip.string(), ReadOptions{true});
    ASSERT_EQ(alone.size(), members.size());

    for (const int jobs : {1, 4, 15}) {
        ItemsAhead ahead(ReadOptions{true}, jobs, KeepItem);
        ahead.TakeInParts();
        std::vector<std::string> paths = {zip.string(), zip.string(), loose.string()};
        ahead.Add(paths);
        ahead.Close();
        const auto deadline = Clock::now() + test::kStuckAfter;
        std::vector<ReadItem> whole;
        int parts = 0;
        TakenPart<ReadItem> part;
        for (part.last = false; !part.last && Clock::now() < deadline;) {
            if (ahead.Take(0, std::chrono::milliseconds(50), part)) {
                EXPECT_EQ(part.path, zip.string());
                ++parts;
                std::move(part.made.begin(), part.made.end(), std::back_inserter(whole));
            }
        }
        EXPECT_GT(parts, 1) << jobs;
        EXPECT_TRUE(SameItems(whole, alone)) << jobs;
        // The second copy: one part, then let go.
        bool first = false;
        while (!first && Clock::now() < deadline) {
            first = ahead.Take(1, std::chrono::milliseconds(50), part);
        }
        ASSERT_TRUE(first) << jobs;
        EXPECT_FALSE(part.last) << jobs;
        ahead.Skip(1);
        const auto after = TakeInTime(ahead, 2);
        ASSERT_TRUE(after) << Stuck(2, loose.string(), jobs);
        ASSERT_EQ(after->size(), 1u);
        EXPECT_EQ((*after)[0].rowPath, loose.string());
    }
}

// Far more paths than the read-ahead window of any number of workers.
constexpr std::size_t kManyPaths = 1000;

std::vector<std::string> MadeUpPaths() {
    std::vector<std::string> paths;
    for (std::size_t k = 0; k < kManyPaths; ++k) {
        paths.push_back("/made-up/" + std::to_string(k) + ".gb");
    }
    return paths;
}

// Stands in for the files: records every path it is asked to read, in order, and
// holds the reads of the paths hold picks until Open(), or until twice
// test::kStuckAfter has passed, so that a pool that waits for a held read is let go
// (and Forced() tells). Each read gives one item naming its path. Workers may
// outlive the test's ReadAhead and this object, so they share the state.
class StandInReader {
  public:
    explicit StandInReader(std::function<bool(const std::string&)> hold)
        : state_(std::make_shared<State>()) {
        state_->hold = std::move(hold);
        state_->letGo = Clock::now() + 2 * test::kStuckAfter;
    }
    ~StandInReader() { Open(); }
    StandInReader(const StandInReader&) = delete;
    StandInReader& operator=(const StandInReader&) = delete;

    PathReader Reader() const {
        return [state = state_](const std::string& path, const ReadOptions&, const MemberBegun&) {
            std::unique_lock lock(state->mutex);
            state->asked.push_back(path);
            state->changed.notify_all();
            if (state->hold(path) &&
                !state->changed.wait_until(lock, state->letGo, [&] { return state->open; })) {
                state->forced = true;
            }
            return OneItem({std::string(FileNameOf(path)), path, RomRecord{}});
        };
    }

    void Open() {
        std::lock_guard lock(state_->mutex);
        state_->open = true;
        state_->changed.notify_all();
    }

    // True once count reads have been asked for; false when they were not within
    // test::kStuckAfter.
    bool Asked(std::size_t count) const {
        std::unique_lock lock(state_->mutex);
        return state_->changed.wait_for(lock, test::kStuckAfter,
                                        [&] { return state_->asked.size() >= count; });
    }
    // Returns once no read has been asked for in a tenth of a second: the workers
    // have filled their window and wait.
    void Settle() const {
        std::unique_lock lock(state_->mutex);
        for (std::size_t seen = SIZE_MAX; seen != state_->asked.size();) {
            seen = state_->asked.size();
            state_->changed.wait_for(lock, std::chrono::milliseconds(100));
        }
    }
    std::vector<std::string> AskedFor() const {
        std::lock_guard lock(state_->mutex);
        return state_->asked;
    }
    bool Forced() const {
        std::lock_guard lock(state_->mutex);
        return state_->forced;
    }

  private:
    struct State {
        std::function<bool(const std::string&)> hold;
        Clock::time_point letGo;
        std::mutex mutex;
        std::condition_variable changed;
        std::vector<std::string> asked;
        bool open = false;
        bool forced = false;
    };
    std::shared_ptr<State> state_;
};

// The taker skips paths while every worker is inside a read: none of them is read
// afterwards, and the paths after them are read once each, in order.
TEST(ReadAheadTest, APathSkippedBeforeAWorkerReachesItIsNeverRead) {
    const std::vector<std::string> paths = MadeUpPaths();
    constexpr std::size_t kSkipped = 100;
    for (const int jobs : {1, 3}) {
        SCOPED_TRACE(std::to_string(jobs) + " jobs");
        StandInReader files([](const std::string&) { return true; });
        ItemsAhead ahead(paths, ReadOptions{}, jobs, KeepItem, files.Reader());
        ASSERT_TRUE(files.Asked(static_cast<std::size_t>(jobs)))
            << "the workers never began to read";
        for (std::size_t k = 0; k < kSkipped; ++k) {
            ahead.Skip(k);
        }
        files.Open();
        for (std::size_t k = kSkipped; k < paths.size(); ++k) {
            const auto items = TakeInTime(ahead, k);
            ASSERT_TRUE(items) << Stuck(k, paths[k], jobs);
            ASSERT_EQ(items->size(), 1u);
            EXPECT_EQ(items->front().rowPath, paths[k]);
        }
        // The reads begun before the skips, then each path after them once.
        std::vector<std::string> expected(paths.begin(), paths.begin() + jobs);
        expected.insert(expected.end(), paths.begin() + kSkipped, paths.end());
        std::vector<std::string> asked = files.AskedFor();
        std::sort(asked.begin(), asked.end());
        std::sort(expected.begin(), expected.end());
        std::vector<std::string> unwanted;
        std::vector<std::string> unread;
        std::set_difference(asked.begin(), asked.end(), expected.begin(), expected.end(),
                            std::back_inserter(unwanted));
        std::set_difference(expected.begin(), expected.end(), asked.begin(), asked.end(),
                            std::back_inserter(unread));
        EXPECT_THAT(unwanted, IsEmpty()) << "read though skipped, or read twice";
        EXPECT_THAT(unread, IsEmpty()) << "never read";
    }
}

// A skipped path whose read never ends (a hung network file) holds up neither the
// taker nor the paths after it: the workers left carry on to the last path. Nor
// does a run of skipped paths longer than the window (rows listed already) leave
// the workers idle.
TEST(ReadAheadTest, SkippedPathsAreNeverWaitedFor) {
    const std::vector<std::string> paths = MadeUpPaths();
    constexpr int kJobs = 4;
    // Fewer than the workers, whenever they come to them.
    const std::set<std::string> hung = {paths[0], paths[40], paths[500]};
    const auto listed = [](std::size_t k) { return k >= 600 && k < 900; };
    StandInReader files([hung](const std::string& path) { return hung.contains(path); });
    ItemsAhead ahead(paths, ReadOptions{}, kJobs, KeepItem, files.Reader());
    for (std::size_t k = 0; k < paths.size(); ++k) {
        if (listed(k) && !listed(k - 1)) {
            files.Settle();
        }
        if (hung.contains(paths[k]) || listed(k)) {
            ahead.Skip(k);
            continue;
        }
        const auto items = TakeInTime(ahead, k);
        ASSERT_TRUE(items) << Stuck(k, paths[k], kJobs);
        ASSERT_EQ(items->size(), 1u);
        EXPECT_EQ(items->front().rowPath, paths[k]);
    }
    EXPECT_FALSE(files.Forced()) << "a hung read was waited for";
}

// Paths handed over in runs from another thread while the taker already takes, as
// the lister's walk hands them: the same items in the same order, and the taker
// learns where the paths end only once they are closed.
TEST(ReadAheadTest, PathsAddedAsTheyAreFoundGiveTheSameItems) {
    const std::vector<std::string> paths = SharedRomPaths();
    if (paths.empty()) {
        GTEST_SKIP() << "no ROM folder at " << kRoms;
    }
    const auto taken = TakeAll(paths, 0);
    ASSERT_TRUE(taken);
    const auto& alone = *taken;
    const std::size_t n = paths.size();
    const std::vector<std::string> many = ThreeTimesOver(paths);
    for (const int jobs : {0, 1, 3, DefaultReadJobs()}) {
        ItemsAhead ahead(ReadOptions{true}, jobs, KeepItem);
        std::thread feeder([&] {
            // Runs of one path, of a few, and of many, with pauses between.
            for (std::size_t k = 0, run = 1; k < many.size(); k += run, run = run * 3 % 17 + 1) {
                std::vector<std::string> some(
                    many.begin() + static_cast<long>(k),
                    many.begin() + static_cast<long>(std::min(many.size(), k + run)));
                ahead.Add(some);
                std::this_thread::sleep_for(std::chrono::microseconds(300));
            }
            ahead.Close();
        });
        std::size_t k = 0;
        TakenPart<ReadItem> part;
        for (;; ++k) {
            bool taken = false;
            const auto deadline = Clock::now() + test::kStuckAfter;
            while (!(taken = ahead.Take(k, std::chrono::milliseconds(5), part)) &&
                   !ahead.Beyond(k) && Clock::now() < deadline) {
            }
            if (!taken) {
                EXPECT_TRUE(ahead.Beyond(k)) << Stuck(k, k < many.size() ? many[k] : "", jobs);
                break;
            }
            ASSERT_LT(k, many.size());
            EXPECT_EQ(part.path, many[k]);
            const std::vector<ReadItem> items(std::make_move_iterator(part.made.begin()),
                                              std::make_move_iterator(part.made.end()));
            EXPECT_TRUE(SameItems(alone[k % n], items)) << many[k] << " with " << jobs;
        }
        feeder.join();
        EXPECT_EQ(k, many.size()) << jobs;
        EXPECT_TRUE(ahead.Beyond(many.size()));
        EXPECT_EQ(ahead.Count(), many.size());
    }
}

// Letting go of the read-ahead before its end returns at once while a worker is
// blocked in a read that never answers (a hung network file) and the others wait
// for work: the blocked read is left to finish on its own, its result dropped.
TEST(ReadAheadTest, LettingGoBeforeTheEndWaitsForNothing) {
    const std::vector<std::string> paths = {"a.gb", "stuck.gb", "c.gb", "d.gb"};
    for (const int jobs : {1, 4, 8}) {
        SCOPED_TRACE("jobs " + std::to_string(jobs));
        auto gate = std::make_shared<std::promise<void>>();
        const std::shared_future<void> released = gate->get_future().share();
        auto blocked = std::make_shared<std::atomic<bool>>(false);
        const PathReader reader = [released, blocked](const std::string& path, const ReadOptions&,
                                                      const MemberBegun&) {
            if (path == "stuck.gb") {
                *blocked = true;
                released.wait();
            }
            return OneItem({path, path, Error{Failure::Missing, path, ""}});
        };
        const int before = ReadWorkersRunning();
        auto ahead = std::make_unique<ItemsAhead>(paths, ReadOptions{}, jobs, KeepItem, reader);
        ASSERT_TRUE(TakeInTime(*ahead, 0)) << Stuck(0, paths[0], jobs);
        const auto deadline = Clock::now() + test::kStuckAfter;
        while (!*blocked && Clock::now() < deadline) {
            std::this_thread::yield();
        }
        ASSERT_TRUE(*blocked) << "the read of " << paths[1] << " never began";
        EXPECT_FALSE(ahead->Take(1, std::chrono::milliseconds(0)));

        auto lettingGo = std::async(std::launch::async, [&ahead] { ahead.reset(); });
        const bool returned = lettingGo.wait_for(test::kStuckAfter) == std::future_status::ready;
        gate->set_value();  // in any case, so that nothing is left blocked
        lettingGo.wait();
        EXPECT_TRUE(returned) << "letting go waited for the blocked read";
        // The worker that was blocked ends on its own once its read answers.
        while (ReadWorkersRunning() > before && Clock::now() < deadline + test::kStuckAfter) {
            std::this_thread::yield();
        }
        EXPECT_EQ(ReadWorkersRunning(), before);
    }
}

// What a run of the helper that reads under an address-space limit ended with.
struct LimitedRun {
    int status = 0;      // as waitpid gives it
    std::string output;  // "R rows, M out of memory"
};

// Unused where the sanitizers skip its test.
[[maybe_unused]] LimitedRun ReadUnderLimit(int mib, int jobs, const std::vector<std::string>& paths,
                                           const fs::path& output) {
    const std::string helper = (fs::path(ZIDER_BIN_DIR) / "zider_read_under_limit").string();
    std::vector<std::string> args = {helper, std::to_string(mib), std::to_string(jobs)};
    args.insert(args.end(), paths.begin(), paths.end());
    std::vector<char*> argv;
    for (std::string& a : args) {
        argv.push_back(a.data());
    }
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, output.c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0600);
    // An error it tells on standard error stands first in the output, for the failure.
    posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
    pid_t pid = 0;
    LimitedRun run;
    if (posix_spawn(&pid, helper.c_str(), &actions, nullptr, argv.data(), environ) != 0) {
        posix_spawn_file_actions_destroy(&actions);
        run.status = -1;
        return run;
    }
    posix_spawn_file_actions_destroy(&actions);
    waitpid(pid, &run.status, 0);
    std::ifstream in(output);
    std::getline(in, run.output);
    return run;
}

// Memory running out while a zip's members are read on many workers is the error of
// the member or path it struck, naming it, and never ends the process: no abort for
// want of room to tell of it, no null decompressor used. A helper reads under
// address-space limits from none at all to more than it needs, since where memory
// runs out moves with the limit.
TEST(ReadAheadTest, MemoryRunningOutIsThatPathsErrorNeverACrash) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "the sanitizers' shadow memory takes more address space than any limit here";
#else
    const test::TempFolder folder("zider-read-ahead-memory");
    constexpr int kMembers = 48;
    std::vector<test::ArchiveMember> members;
    for (int i = 0; i < kMembers; ++i) {
        members.push_back({"m" + std::to_string(i) + ".gb", test::MakeRom(std::size_t{1} << 20)});
    }
    const fs::path zip = folder.Root() / "many.zip";
    test::WriteArchive(zip, test::ArchiveKind::ZipBest, members);
    const fs::path loose = folder.Root() / "loose.gb";
    test::WriteAll(loose, test::MakeRom(std::size_t{1} << 20));
    const std::vector<std::string> paths = {zip.string(), loose.string()};
    const std::string all = std::to_string(kMembers + 1) + " rows, 0 out of memory";
    bool ranOut = false;
    bool readAll = false;
    for (const int jobs : {16, 3}) {
        for (int mib = 0; mib <= 1280; mib += 40) {
            const LimitedRun run = ReadUnderLimit(mib, jobs, paths, folder.Root() / "out.txt");
            const std::string where =
                std::to_string(mib) + " MiB, " + std::to_string(jobs) + " jobs";
            ASSERT_TRUE(WIFEXITED(run.status)) << where << ": ended by signal "
                                               << WTERMSIG(run.status) << " (" << run.output << ")";
            EXPECT_EQ(WEXITSTATUS(run.status), 0) << where << ": " << run.output;
            ranOut = ranOut || run.output.find(", 0 out of memory") == std::string::npos;
            readAll = readAll || run.output == all;
        }
    }
    // The limits reached both ends: memory ran out, and there was room for it all.
    EXPECT_TRUE(ranOut);
    EXPECT_TRUE(readAll);
#endif
}

// A reader that throws, whatever it throws, gives that path's error and nothing
// else: the paths around it are read, on workers and on the taking thread alike.
TEST(ReadAheadTest, EveryExceptionOfAReadIsThatPathsError) {
    struct Thrown {
        const char* what;
        std::function<void()> raise;
        Error error;
    };
    const Thrown cases[] = {
        {"no memory", [] { throw std::bad_alloc(); }, {Failure::OutOfMemory, "b.gb", ""}},
        {"a standard exception",
         [] { throw std::length_error("vector too long"); },
         {Failure::Read, "b.gb", "vector too long"}},
        {"an error",
         [] {
             throw Error{Failure::Damaged, "", "bad block"};
         },
         {Failure::Damaged, "b.gb", "bad block"}},
        {"anything else", [] { throw 7; }, {Failure::Read, "b.gb", "unknown exception"}},
    };
    const std::vector<std::string> paths = {"a.gb", "b.gb", "c.gb"};
    for (const Thrown& c : cases) {
        for (const int jobs : {0, 1, 4}) {
            SCOPED_TRACE(std::string(c.what) + ", jobs " + std::to_string(jobs));
            const PathReader reader = [&c](const std::string& path, const ReadOptions&,
                                           const MemberBegun&) {
                if (path == "b.gb") {
                    c.raise();
                }
                return OneItem({path, path, Error{Failure::Missing, path, ""}});
            };
            ItemsAhead ahead(paths, ReadOptions{}, jobs, KeepItem, reader);
            std::vector<std::string> seen;
            for (std::size_t k = 0; k < paths.size(); ++k) {
                const auto items = TakeInTime(ahead, k);
                ASSERT_TRUE(items) << Stuck(k, paths[k], jobs);
                ASSERT_EQ(items->size(), 1u);
                const ReadItem& item = items->front();
                EXPECT_EQ(item.name, paths[k]);
                EXPECT_EQ(item.rowPath, paths[k]);
                const Error& error = std::get<Error>(item.result);
                EXPECT_EQ(error, k == 1 ? c.error : (Error{Failure::Missing, paths[k], ""}));
            }
        }
    }
}

// What the finish step of the next test made of an item, and where.
struct MadeHere {
    std::string rowPath;
    std::thread::id thread;
    bool row = false;  // a record, not an error
    std::string error;
};

// Every item, a file's, an archive member's or an error, reaches the taker through
// the finish step, made on the thread that read it: a worker, or the taker itself at
// jobs 0. A step that throws for one item makes that item's error in turn, and the
// items around it are made as ever. Taken in parts, the same. With the taker making
// for a lone worker, a file's only item (a row or its error) is made on the taker,
// an archive's members still on the worker, in the same order.
TEST(ReadAheadTest, EveryItemIsMadeOnceByTheFinishStepOnTheThreadThatReadIt) {
    const test::TempFolder folder("zider-read-ahead-made");
    std::vector<test::ArchiveMember> members;
    for (int i = 0; i < 300; ++i) {
        members.push_back({"z/" + std::to_string(i) + ".gb",
                           test::RomBuilder(1024).Title("Z" + std::to_string(i)).Build()});
    }
    const fs::path zip = folder.Root() / "members.zip";
    test::WriteArchive(zip, test::ArchiveKind::ZipBest, members);
    std::vector<std::string> paths;
    for (int i = 0; i < 200; ++i) {
        const fs::path loose = folder.Root() / (std::to_string(i) + ".gb");
        test::WriteAll(loose, members[static_cast<std::size_t>(i)].bytes);
        paths.push_back(loose.string());
        if (i % 50 == 7) {
            paths.push_back(zip.string());
            paths.push_back((folder.Root() / "gone.gb").string());
        }
    }
    const std::string refused = (folder.Root() / "13.gb").string();
    const std::string refusedMember = zip.string() + "|z/250.gb";
    const ReadAhead<MadeHere>::Finish finish = [&](ReadItem& item, MadeHere& into) {
        if (item.rowPath == refused || item.rowPath == refusedMember) {
            if (std::holds_alternative<RomRecord>(item.result)) {
                throw std::runtime_error("no row for it");
            }
        }
        into.rowPath = item.rowPath;
        into.thread = std::this_thread::get_id();
        into.row = std::holds_alternative<RomRecord>(item.result);
        into.error = into.row ? "" : std::get<Error>(item.result).reason;
    };
    std::vector<std::string> zipRows;
    for (const ReadItem& item : ReadPath(zip.string(), ReadOptions{})) {
        zipRows.push_back(item.rowPath);
    }
    ASSERT_EQ(zipRows.size(), members.size());
    for (const int jobs : {0, 1, 4}) {
        for (const int how : {0, 1, 2, 3}) {
            const bool inParts = (how & 1) != 0;
            const bool takerMakes = (how & 2) != 0;
            SCOPED_TRACE(std::to_string(jobs) + " jobs" + (inParts ? ", in parts" : "") +
                         (takerMakes ? ", the taker making" : ""));
            ReadAhead<MadeHere> ahead(ReadOptions{}, jobs, finish);
            if (inParts) {
                ahead.TakeInParts();
            }
            if (takerMakes) {
                ahead.MakeOnTakerWithOneWorker();
            }
            std::vector<std::string> given = paths;
            ahead.Add(given);
            ahead.Close();
            const auto deadline = Clock::now() + test::kStuckAfter;
            TakenPart<MadeHere> part;
            std::vector<std::string> rows;  // of the path taken, over its parts
            for (std::size_t k = 0; k < paths.size() && Clock::now() < deadline;) {
                if (!ahead.Take(k, std::chrono::milliseconds(50), part)) {
                    continue;
                }
                EXPECT_EQ(part.path, paths[k]);
                const bool here =
                    jobs == 0 || (takerMakes && jobs == 1 && paths[k] != zip.string());
                for (const MadeHere& made : part.made) {
                    EXPECT_EQ(made.thread == std::this_thread::get_id(), here) << made.rowPath;
                    if (made.rowPath == refused || made.rowPath == refusedMember) {
                        EXPECT_FALSE(made.row) << made.rowPath;
                        EXPECT_EQ(made.error, "no row for it");
                    } else if (paths[k].ends_with("gone.gb")) {
                        EXPECT_FALSE(made.row) << made.rowPath;
                    } else {
                        EXPECT_TRUE(made.row) << made.rowPath;
                    }
                }
                for (const MadeHere& made : part.made) {
                    rows.push_back(made.rowPath);
                }
                if (!part.last) {
                    continue;
                }
                EXPECT_EQ(rows, paths[k] == zip.string() ? zipRows : std::vector{paths[k]});
                rows.clear();
                ++k;
            }
            EXPECT_LT(Clock::now(), deadline) << "the read-ahead is stuck";
        }
    }
}

// One zip's members are made into rows on the threads that read them, not all on
// the one walking it: the first member's step waits until another thread makes one,
// which never comes where one thread makes them all. Every row still comes once, in
// member order.
TEST(ReadAheadTest, OneZipsRowsAreMadeOnTheThreadsThatReadItsMembers) {
    const test::TempFolder folder("zider-read-ahead-spread");
    std::vector<test::ArchiveMember> members;
    for (int i = 0; i < 600; ++i) {
        members.push_back({std::to_string(i) + ".gb", test::RomBuilder(1024).Build()});
    }
    const fs::path zip = folder.Root() / "members.zip";
    test::WriteArchive(zip, test::ArchiveKind::ZipBest, members);
    std::mutex mutex;
    std::condition_variable another;
    std::set<std::thread::id> threads;
    const ReadAhead<MadeHere>::Finish finish = [&](ReadItem& item, MadeHere& into) {
        into.rowPath = item.rowPath;
        into.thread = std::this_thread::get_id();
        std::unique_lock lock(mutex);
        const bool first = threads.empty();
        threads.insert(into.thread);
        another.notify_all();
        if (first) {
            another.wait_for(lock, test::kStuckAfter, [&] { return threads.size() > 1; });
        }
    };
    for (const bool inParts : {false, true}) {
        SCOPED_TRACE(inParts ? "in parts" : "whole");
        threads.clear();
        ReadAhead<MadeHere> ahead(ReadOptions{}, 4, finish);
        if (inParts) {
            ahead.TakeInParts();
        }
        std::vector<std::string> given = {zip.string()};
        ahead.Add(given);
        ahead.Close();
        const auto deadline = Clock::now() + 2 * test::kStuckAfter;
        std::optional<std::vector<MadeHere>> made;
        while (!(made = ahead.Take(0, std::chrono::milliseconds(50))) && Clock::now() < deadline) {
        }
        ASSERT_TRUE(made) << "the read-ahead is stuck";
        ASSERT_EQ(made->size(), members.size());
        for (std::size_t i = 0; i < members.size(); ++i) {
            EXPECT_EQ((*made)[i].rowPath, zip.string() + "|" + members[i].path);
        }
        std::lock_guard lock(mutex);
        EXPECT_GT(threads.size(), 1u);
    }
}

}  // namespace
}  // namespace zider
