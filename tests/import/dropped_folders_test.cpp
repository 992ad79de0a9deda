// Folders in a drop: their files, found as the lister finds them, go through the
// import as if dropped one by one after the folder; a walk that hangs never holds
// the import once the program is ending.
#include "import/dropped_folders.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <future>
#include <memory>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "core/paths.h"
#include "import/import.h"
#include "support/archive_writer.h"
#include "support/files.h"
#include "support/rom_builder.h"
#include "support/stuck.h"
#include "support/temp_folder_test.h"
#include "userlist/user_list.h"

namespace zider {
namespace {

namespace fs = std::filesystem;
using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::IsEmpty;
using ::testing::Not;

// Records the reports that tell where the import is (the walk's, the checking
// phase's and the turns of events), in order, and the path of every checking step.
class WalkProgress : public ImportProgress {
  public:
    void PhaseBegun(ImportPhase phase, int steps) override {
        if (phase == ImportPhase::Checking) {
            calls.push_back("checking " + std::to_string(steps));
        }
    }
    void StepBegun(ImportPhase phase, int /*step*/, int /*steps*/, std::string_view path) override {
        if (phase == ImportPhase::Checking) {
            checked.emplace_back(path);
        }
    }
    void RunPendingEvents() override { calls.push_back("events"); }
    bool Cancelled() const override { return cancelWhen && cancelWhen(*this); }
    void FolderWalked(std::string_view folder, int found) override {
        calls.push_back("walked " + std::string(folder) + " " + std::to_string(found));
        lastFound = found;
    }

    std::vector<std::string> calls;
    std::vector<std::string> checked;  // the path of every checking step
    int lastFound = -1;
    std::function<bool(const WalkProgress&)> cancelWhen;
};

std::vector<std::uint8_t> MakeRom(const std::string& title) {
    return test::RomBuilder(32768).Title(title).Set(hdr::kRomSize, 0).GlobalChecksum().Build();
}

class DroppedFoldersTest : public test::TempFolderTest {
  protected:
    std::string Rom(const std::string& relative, const std::string& title = "GAME") {
        const fs::path p = folder_ / relative;
        fs::create_directories(p.parent_path());
        test::WriteAll(p, MakeRom(title));
        return p.string();
    }

    // A collection as a collector keeps it: nested folders, a folder of archives, a
    // link to a folder of ROMs elsewhere, names in Japanese and a file no ROM. Its
    // paths as read, in the lister's order, below the folder named root.
    std::vector<std::string> MakeCollection() {
        Rom("outside/elsewhere.gb", "ELSEWHERE");
        Rom("collection/b.gb", "BEE");
        Rom("collection/a/z.gbc", "ZED");
        Rom("collection/a/ワン.gb", "ONE");
        Rom("collection/a/deeper/c.gb", "CEE");
        Rom("collection/ポケモン/赤.gb", "RED");
        test::WriteAll(folder_ / "collection" / "notes.txt", std::string_view("x"));
        fs::create_directories(folder_ / "collection" / "archives");
        test::WriteArchive(
            folder_ / "collection" / "archives" / "set.zip", test::ArchiveKind::ZipDeflated,
            {{"m1.gb", MakeRom("MONE")}, {"notes.txt", {'x'}}, {"sub/m2.gb", MakeRom("MTWO")}});
        test::WriteArchive(folder_ / "collection" / "archives" / "set.7z",
                           test::ArchiveKind::SevenZip, {{"三.gbc", MakeRom("THREE")}});
        fs::create_directory_symlink(folder_ / "outside", folder_ / "collection" / "link");
        return {"/a/deeper/c.gb",
                "/a/z.gbc",
                "/a/ワン.gb",
                "/archives/set.7z|三.gbc",
                "/archives/set.zip|m1.gb",
                "/archives/set.zip|sub/m2.gb",
                "/b.gb",
                "/ポケモン/赤.gb"};
    }

    ImportOutcome Drop(const std::vector<std::string>& paths, FolderWalk walk = {}) {
        ImportOptions options;
        options.folderWalk = std::move(walk);
        return ImportDroppedFiles(list, users, Folder(), paths, progress, options);
    }

    // The rows' FilePaths in the order read: the bottom row first.
    std::vector<std::string> PathsAsRead() const {
        std::vector<std::string> out;
        for (int i = list.Count(); i >= 1; --i) {
            out.push_back(list.Text(i, Column::FilePath));
        }
        return out;
    }

    RomList list;
    UserList users;
    WalkProgress progress;
};

// However the folder is named, its files are read in the lister's order after its
// own step, between the files dropped beside it, and under the folder as named
// without its trailing separators; a link dropped is followed, links inside it not.
TEST_F(DroppedFoldersTest, AFolderGivesItsFilesInTheListersOrderWhereItWasDropped) {
    const std::vector<std::string> inside = MakeCollection();
    const std::string collection = Path("collection");
    fs::create_directory_symlink(folder_ / "collection", folder_ / "chosen");
    struct Case {
        std::string dropped;  // the folder as the drop names it
        std::string root;     // the folder its rows are under
    };
    const Case cases[] = {
        {collection, collection},
        {collection + "/", collection},
        {collection + "//", collection},
        {Path("chosen"), Path("chosen")},
    };
    const std::string before = Rom("loose/before.gb", "BEFORE");
    const std::string after = Rom("loose/after.gbc", "AFTER");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.dropped);
        list.Clear();
        progress = WalkProgress{};
        const ImportOutcome outcome = Drop({before, c.dropped, after});

        std::vector<std::string> rows{before};
        for (const std::string& file : inside) {
            rows.push_back(c.root + file);
        }
        rows.push_back(after);
        EXPECT_THAT(PathsAsRead(), ElementsAreArray(rows));
        // One step per path as if each file had been dropped, the folder's own first.
        std::vector<std::string> steps{before, c.dropped};
        for (const std::string& file : inside) {
            const std::string path = c.root + file;
            const std::string stepPath = path.substr(0, path.find('|'));
            if (steps.back() != stepPath) {
                steps.push_back(stepPath);
            }
        }
        steps.push_back(after);
        EXPECT_THAT(progress.checked, ElementsAreArray(steps));
        EXPECT_EQ(outcome.inserted, static_cast<int>(rows.size()));
        EXPECT_EQ(outcome.foundCount, 1);  // the folder: it makes no row of its own
        EXPECT_THAT(outcome.unreadable, IsEmpty());
    }
}

// Files dropped alone are read as they always were, without a walk: also a name
// that is neither a ROM's nor an archive's when it is no folder (a FIFO, which the
// walk must look at without opening), and a folder named like a ROM.
TEST_F(DroppedFoldersTest, WhatIsNoFolderKeepsItsOneStepAndNothingElseIsWalked) {
    const std::string rom = Rom("roms/a.gb", "ALPHA");
    test::WriteAll(folder_ / "roms" / "notes.txt", std::string_view("x"));
    const std::string fifo = Path("roms/pipe");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    fs::create_symlink(folder_ / "roms" / "a.gb", folder_ / "roms" / "file link");
    fs::create_directories(folder_ / "roms" / "folder.gb");
    Rom("roms/folder.gb/inside.gb");
    int walks = 0;
    const FolderWalk counting = [&walks](const std::string& folder, const FilesFound& found,
                                         std::vector<Error>& unread) {
        ++walks;
        WalkFolder(folder, found, unread);
    };

    const std::vector<std::string> dropped{rom,
                                           Path("roms/notes.txt"),
                                           fifo,
                                           Path("roms/file link"),
                                           Path("roms/gone"),
                                           Path("roms/folder.gb")};
    const ImportOutcome outcome = Drop(dropped, counting);

    EXPECT_EQ(walks, 0);
    EXPECT_THAT(progress.checked, ElementsAreArray(dropped));
    EXPECT_THAT(PathsAsRead(), ElementsAre(rom));
    EXPECT_EQ(outcome.foundCount, 5);
    ASSERT_EQ(outcome.unreadable.size(), 1u);
    EXPECT_EQ(outcome.unreadable[0].what, Failure::Folder);
    // Only ROM and archive names: not a single path is looked at before the checking.
    progress = WalkProgress{};
    Drop({Rom("roms/b.gbc"), Path("roms/c.zip")}, counting);
    ASSERT_THAT(progress.calls, Not(IsEmpty()));
    EXPECT_EQ(progress.calls.front(), "checking 2");
    EXPECT_EQ(walks, 0);
}

// A folder that could not be listed is told with the reason, before the files that
// could not be read, and the files found beside it still come.
TEST_F(DroppedFoldersTest, FoldersThatCannotBeListedAreTold) {
    const std::string shelf = Path("shelf");
    const std::string kept = Rom("shelf/kept.gb");
    const std::string missing = Path("shelf/missing.gb");
    const FolderWalk partly = [](const std::string& folder, const FilesFound& found,
                                 std::vector<Error>& unread) {
        std::vector<std::string> run{JoinPath(folder, "kept.gb")};
        found(run);
        unread.push_back(Error{Failure::Open, JoinPath(folder, "locked"), "Permission denied"});
    };

    const ImportOutcome outcome = Drop({shelf, missing}, partly);

    EXPECT_THAT(PathsAsRead(), ElementsAre(kept));
    ASSERT_EQ(outcome.unreadable.size(), 2u);
    EXPECT_EQ(outcome.unreadable[0].path, JoinPath(shelf, "locked"));
    EXPECT_EQ(outcome.unreadable[0].reason, "Permission denied");
    EXPECT_EQ(outcome.unreadable[1].path, missing);
    EXPECT_EQ(outcome.foundCount, 2);  // the folder and the missing file
}

// A folder on a share that has stopped answering: the walk reports where it is while
// events run, and once the program is ending the import returns at once, nothing
// checked, the walk told to stop when it wakes.
TEST_F(DroppedFoldersTest, AHungWalkEndsTheImportAtOnceWhenTheProgramEnds) {
    const std::string share = Path("share");
    fs::create_directories(share);
    auto gate = std::make_shared<std::promise<void>>();
    std::shared_future<void> released = gate->get_future().share();
    auto stopped = std::make_shared<std::promise<bool>>();
    std::future<bool> stoppedSeen = stopped->get_future();
    const FolderWalk hung = [released, stopped](const std::string& folder, const FilesFound& found,
                                                std::vector<Error>&) {
        std::vector<std::string> run{JoinPath(folder, "one.gb"), JoinPath(folder, "two.gb")};
        found(run);
        released.wait();
        try {
            run = {JoinPath(folder, "three.gb")};
            found(run);
            stopped->set_value(false);
        } catch (...) {
            stopped->set_value(true);
            throw;
        }
    };
    // The user gives up once the window shows the two files found.
    progress.cancelWhen = [](const WalkProgress& p) { return p.lastFound == 2; };

    // The watchdog stands for the user who gives up: an import that waited for the
    // walk would otherwise stop the suite.
    std::thread watchdog([gate, released] {
        if (released.wait_for(test::kStuckAfter) != std::future_status::ready) {
            gate->set_value();
        }
    });
    const ImportOutcome outcome = Drop({share, Rom("after.gb")}, hung);
    const bool stillWalking =
        released.wait_for(std::chrono::seconds(0)) != std::future_status::ready;
    if (stillWalking) {
        gate->set_value();
    }
    watchdog.join();

    EXPECT_TRUE(stillWalking);
    EXPECT_THAT(progress.calls, Contains("walked " + share + " 2"));
    EXPECT_THAT(progress.calls, Not(Contains("checking 2")));
    EXPECT_THAT(progress.checked, IsEmpty());
    EXPECT_EQ(list.Count(), 0);
    EXPECT_EQ(outcome.inserted, 0);
    ASSERT_EQ(stoppedSeen.wait_for(test::kStuckAfter), std::future_status::ready)
        << "the walk went on after the import had ended";
    EXPECT_TRUE(stoppedSeen.get());
}

}  // namespace
}  // namespace zider
