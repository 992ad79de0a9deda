// Reading ahead on workers gives, path for path, what reading on the one taking
// thread gives: the shared ROMs loose and in archives, in their order.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <new>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "files/read_ahead.h"
#include "support/archive_writer.h"

namespace zider {
namespace {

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

std::vector<std::vector<ReadItem>> TakeAll(const std::vector<std::string>& paths, int jobs,
                                           const std::vector<bool>& skip = {}) {
    ReadAhead ahead(paths, ReadOptions{true}, jobs);
    std::vector<std::vector<ReadItem>> all(paths.size());
    for (std::size_t k = 0; k < paths.size(); ++k) {
        if (k < skip.size() && skip[k]) {
            ahead.Skip(k);
            continue;
        }
        for (;;) {
            if (auto items = ahead.Take(k, std::chrono::milliseconds(50))) {
                all[k] = std::move(*items);
                break;
            }
        }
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

TEST(ReadAheadTest, WorkersGiveWhatTheTakingThreadReads) {
    std::vector<std::string> paths = SharedRomPaths();
    if (paths.empty()) {
        GTEST_SKIP() << "no ROM folder at " << kRoms;
    }
    const fs::path zip = fs::temp_directory_path() / "zider-read-ahead-all.zip";
    std::vector<std::string> roms;
    std::copy_if(paths.begin(), paths.end(), std::back_inserter(roms),
                 [](const std::string& p) { return KindOfPath(p) == PathKind::Rom; });
    paths.push_back(ZipOf(roms, zip));
    // A path twice, and one that is gone, are read like any other.
    paths.push_back(paths.front());
    paths.push_back((kRoms / "not-there.gb").string());

    const auto alone = TakeAll(paths, 0);
    for (const int jobs : {1, 2, 4, DefaultReadJobs()}) {
        const auto pooled = TakeAll(paths, jobs);
        for (std::size_t k = 0; k < paths.size(); ++k) {
            EXPECT_TRUE(SameItems(alone[k], pooled[k])) << paths[k] << " with " << jobs;
        }
    }
    // The zip gives one row per ROM, each equal to the loose file's but for FilePath.
    const auto& members = alone[paths.size() - 3];
    std::size_t romCount = 0;
    for (std::size_t k = 0; k + 3 < paths.size(); ++k) {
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
    fs::remove(zip);
}

TEST(ReadAheadTest, SkippedPathsAreNeverWaitedFor) {
    const std::vector<std::string> paths = SharedRomPaths();
    if (paths.empty()) {
        GTEST_SKIP() << "no ROM folder at " << kRoms;
    }
    std::vector<bool> skip(paths.size());
    for (std::size_t k = 0; k < skip.size(); k += 3) {
        skip[k] = true;
    }
    const auto alone = TakeAll(paths, 0);
    const auto pooled = TakeAll(paths, 4, skip);
    for (std::size_t k = 0; k < paths.size(); ++k) {
        if (!skip[k]) {
            EXPECT_TRUE(SameItems(alone[k], pooled[k])) << paths[k];
        }
    }
}

// Paths handed over in runs from another thread while the taker already takes, as
// the lister's walk hands them: the same items in the same order, and the taker
// learns where the paths end only once they are closed.
TEST(ReadAheadTest, PathsAddedAsTheyAreFoundGiveTheSameItems) {
    const std::vector<std::string> paths = SharedRomPaths();
    if (paths.empty()) {
        GTEST_SKIP() << "no ROM folder at " << kRoms;
    }
    const auto alone = TakeAll(paths, 0);
    for (const int jobs : {0, 1, 3, DefaultReadJobs()}) {
        ReadAhead ahead(ReadOptions{true}, jobs);
        std::thread feeder([&] {
            // Runs of one path, of a few, and of many, with pauses between.
            for (std::size_t k = 0, run = 1; k < paths.size(); k += run, run = run * 3 % 17 + 1) {
                std::vector<std::string> some(
                    paths.begin() + static_cast<long>(k),
                    paths.begin() + static_cast<long>(std::min(paths.size(), k + run)));
                ahead.Add(some);
                std::this_thread::sleep_for(std::chrono::microseconds(300));
            }
            ahead.Close();
        });
        std::size_t k = 0;
        std::string path;
        for (;; ++k) {
            std::optional<std::vector<ReadItem>> items;
            while (!(items = ahead.Take(k, std::chrono::milliseconds(5), &path)) &&
                   !ahead.Beyond(k)) {
            }
            if (!items) {
                break;
            }
            ASSERT_LT(k, paths.size());
            EXPECT_EQ(path, paths[k]);
            EXPECT_TRUE(SameItems(alone[k], *items)) << paths[k] << " with " << jobs;
        }
        feeder.join();
        EXPECT_EQ(k, paths.size()) << jobs;
        EXPECT_TRUE(ahead.Beyond(paths.size()));
        EXPECT_EQ(ahead.Count(), paths.size());
    }
}

TEST(ReadAheadTest, LettingGoBeforeTheEndWaitsForNothing) {
    const std::vector<std::string> paths = SharedRomPaths();
    for (int round = 0; round < 20; ++round) {
        ReadAhead ahead(paths, ReadOptions{true}, 8);
        if (!paths.empty()) {
            ahead.Take(0, std::chrono::milliseconds(1));
        }
    }
    SUCCEED();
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
        {"no memory", [] { throw std::bad_alloc(); }, {Failure::TooLarge, "b.gb", ""}},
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
                return std::vector<ReadItem>{{path, path, Error{Failure::Missing, path, ""}}};
            };
            ReadAhead ahead(paths, ReadOptions{}, jobs, reader);
            std::vector<std::string> seen;
            for (std::size_t k = 0; k < paths.size(); ++k) {
                std::optional<std::vector<ReadItem>> items;
                while (!(items = ahead.Take(k, std::chrono::milliseconds(50)))) {
                }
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

}  // namespace
}  // namespace zider
