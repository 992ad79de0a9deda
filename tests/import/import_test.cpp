/*
 * Drives ImportDroppedFiles over made-up images, archives and unreadable paths, and checks the
 * rows, the outcome's counts and the order of the progress reports. ImportTest keeps one RomList
 * and one UserList through a test, so a later drop meets the rows and the loaded names of an
 * earlier one. RecordingProgress logs what the import reports and can change the list or ask for a
 * stop at a chosen event run, which is how a command in mid-import is played. Classes derived from
 * it let events run at some turns only, or end an import that no longer moves.
 */
#include "import/import.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/paths.h"
#include "support/archive_writer.h"
#include "support/files.h"
#include "support/rom_builder.h"
#include "support/stuck.h"
#include "support/temp_folder_test.h"
#include "userlist/user_list.h"

namespace zider {
namespace {

namespace fs = std::filesystem;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::Not;

// Records every report in order; RunPendingEvents runs the test's "menu command".
class RecordingProgress : public ImportProgress {
  public:
    void PhaseBegun(ImportPhase phase, int steps) override {
        switch (phase) {
            case ImportPhase::Begin:
                calls.push_back("begin" + Steps(steps));
                break;
            case ImportPhase::Checking:
                calls.push_back("checking" + Steps(steps));
                break;
            case ImportPhase::Renaming:
                calls.push_back("renaming" + Steps(steps));
                break;
            case ImportPhase::End:
                calls.push_back("end" + Steps(steps));
                break;
        }
    }
    // Checking steps carry a path and renaming steps none, so the log reads "check 1/2 <path>" but
    // "rename 1/2". A step in some other phase gets a text of its own that no expected sequence
    // contains.
    void StepBegun(ImportPhase phase, int step, int steps, std::string_view path) override {
        const std::string counter = std::to_string(step) + "/" + std::to_string(steps);
        counters.push_back(counter);
        std::string call = phase == ImportPhase::Checking   ? "check "
                           : phase == ImportPhase::Renaming ? "rename "
                                                            : "step in another phase ";
        call += counter;
        if (!path.empty()) {
            call += " " + std::string(path);
        }
        calls.push_back(call);
    }
    void RunPendingEvents() override {
        // Counted before the hook is called, so the first run is number 1 and the hook is told the
        // number of the run it is in.
        ++eventRuns;
        calls.push_back("events");
        if (onEvents) {
            onEvents(eventRuns);
        }
    }
    // With stopAt 0 the import is never stopped. Otherwise the answer stays true once reached,
    // since eventRuns only grows: with stopAt 2 it is false after run 1 and true from run 2 on.
    bool Cancelled() const override { return stopAt != 0 && eventRuns >= stopAt; }

    std::vector<std::string> calls;
    std::vector<std::string> counters;  // every step's "k/n", in order
    int eventRuns = 0;
    int stopAt = 0;  // the RunPendingEvents call after which the program is ending
    std::function<void(int)> onEvents;

    bool Saw(const std::string& call) const {
        for (const auto& c : calls) {
            if (c == call) {
                return true;
            }
        }
        return false;
    }
    // Looks at the start of each call, since both the phase ("renaming 2") and its steps ("rename
    // 1/2") end in numbers that vary.
    bool SawRenaming() const {
        for (const auto& c : calls) {
            if (c.rfind("renaming", 0) == 0 || c.rfind("rename ", 0) == 0) {
                return true;
            }
        }
        return false;
    }

  private:
    // A phase reported with 0 steps is logged by its bare name, hence "begin" and "end" in the
    // expected sequences.
    static std::string Steps(int steps) { return steps != 0 ? " " + std::to_string(steps) : ""; }
};

// A 32 KiB image with a title and a correct global checksum, so that its CheckSum
// text is "OK(" + five digits + ")". The fill byte makes images of one title differ.
std::vector<std::uint8_t> MakeRom(const std::string& title, std::uint8_t fill = 0) {
    // The checksum is asked for last because the fill, the title and the size code all count
    // towards the sum it stores.
    return test::RomBuilder(32768)
        .Fill(fill)
        .Title(title)
        .Set(hdr::kRomSize, 0)  // 256 Kbit, the image's size
        .GlobalChecksum()
        .Build();
}

// The stored checksum in the form a user list record carries it: five digits with leading zeros,
// so 258 becomes "00258".
std::string KeyOf(const std::vector<std::uint8_t>& rom) {
    char key[8];
    std::snprintf(key, sizeof key, "%05u", test::StoredGlobalChecksum(rom));
    return key;
}

class ImportTest : public test::TempFolderTest {
  protected:
    void SetUp() override {
        // Images and program live in separate folders; the import is handed the program folder to
        // find the user list in.
        fs::create_directories(folder_ / "roms");
        fs::create_directories(folder_ / "program");
    }

    std::string Write(const std::string& name, const std::vector<std::uint8_t>& bytes) {
        const std::string path = JoinPath(Roms(), name);
        test::WriteAll(path, bytes);
        return path;
    }
    std::string Rom(const std::string& name, const std::string& title = "GAME",
                    std::uint8_t fill = 0) {
        return Write(name, MakeRom(title, fill));
    }
    void WriteUserList(const std::string& bytes) { test::WriteAll(UserListPath(Program()), bytes); }
    std::string Roms() const { return (folder_ / "roms").string(); }
    std::string Program() const { return (folder_ / "program").string(); }

    ImportOutcome Drop(const std::vector<std::string>& paths) {
        // A fresh recorder for each drop, so host tells of the last drop alone, while list and
        // users carry over. It also wipes stopAt and onEvents; tests that set those call
        // ImportDroppedFiles themselves.
        host = RecordingProgress{};
        return ImportDroppedFiles(list, users, Program(), paths, host);
    }
    // Name of the row holding this path, or "<gone>".
    std::string NameOfPath(const std::string& path) const {
        // Rows count from 1, and row 1 is the newest.
        for (int i = 1; i <= list.Count(); ++i) {
            if (list.Text(i, Column::FilePath) == path) {
                return list.Name(i);
            }
        }
        return "<gone>";
    }
    std::vector<std::string> Names() const {
        std::vector<std::string> out;
        for (int i = 1; i <= list.Count(); ++i) {
            out.push_back(list.Name(i));
        }
        return out;
    }

    RomList list;
    UserList users;
    RecordingProgress host;
};

TEST_F(ImportTest, EmptyDropDoesNothing) {
    const auto outcome = Drop({});
    EXPECT_THAT(host.calls, IsEmpty());
    EXPECT_EQ(outcome.foundCount, 0);
    // An empty drop ends before the user list is loaded, and not even the begin and end phases are
    // reported.
    EXPECT_FALSE(users.ListLoaded());
}

TEST_F(ImportTest, StepsRunInOrderAndTheLastDroppedIsOnTop) {
    const auto a = Rom("a.gb", "ALPHA");
    const auto b = Rom("b.gbc", "BETA");
    const auto outcome = Drop({a, b});

    EXPECT_EQ(outcome.foundCount, 0);
    EXPECT_EQ(outcome.inserted, 2);
    // New rows go in on top, so the path dropped last comes first.
    EXPECT_THAT(Names(), ElementsAre("b.gbc", "a.gb"));
    EXPECT_EQ(list.Text(1, Column::FilePath), b);
    EXPECT_EQ(list.Text(1, Column::CartName), "BETA");
    EXPECT_TRUE(users.ListLoaded());
    // A checked path is reported before events run; a renamed row after them.
    EXPECT_THAT(host.calls, ElementsAre("begin", "checking 2",       //
                                        "check 1/2 " + a, "events",  //
                                        "check 2/2 " + b, "events",  //
                                        "renaming 2",                //
                                        "events", "rename 1/2",      //
                                        "events", "rename 2/2", "end"));
}

TEST_F(ImportTest, CounterCountsEveryPathIncludingSkippedOnes) {
    const auto a = Rom("a.gb");
    Drop({a, JoinPath(Roms(), "readme.txt"), a});
    // All three paths are counted in the checking pass, the text file and the repeated path too.
    // The closing "1/1" is the renaming pass, which counts only the one row that was added.
    EXPECT_THAT(host.counters, ElementsAre("1/3", "2/3", "3/3", "1/1"));
}

TEST_F(ImportTest, SamePathTwiceInOneDropIsImportedOnce) {
    const auto a = Rom("a.gb");
    const auto outcome = Drop({a, a});
    // foundCount takes in more than listed paths: as the tests below show, names that fail the
    // rule and files that cannot be read raise it as well.
    EXPECT_EQ(outcome.foundCount, 1);
    EXPECT_EQ(outcome.inserted, 1);
    EXPECT_EQ(list.Count(), 1);
}

TEST_F(ImportTest, AlreadyListedPathStillShowsItsProgress) {
    const auto a = Rom("a.gb");
    Drop({a});
    const auto outcome = Drop({a});
    EXPECT_EQ(list.Count(), 1);
    EXPECT_EQ(outcome.foundCount, 1);
    EXPECT_TRUE(host.Saw("check 1/1 " + a));
    // With no new row there is no renaming phase at all, yet the import still reports its end.
    EXPECT_FALSE(host.SawRenaming());
    EXPECT_EQ(host.calls.back(), "end");
}

TEST_F(ImportTest, PathDifferingOnlyInCaseIsASecondRow) {
    const auto lower = Rom("game.gb");
    const auto upper = Rom("GAME.GB");
    Drop({lower});
    const auto outcome = Drop({upper});
    // Paths are compared with their letter case, so the upper-case one does not count as listed
    // already.
    EXPECT_EQ(outcome.foundCount, 0);
    EXPECT_THAT(Names(), ElementsAre("GAME.GB", "game.gb"));
}

TEST_F(ImportTest, NameRule) {
    // 255 bytes is the longest file name common Linux file systems take, so this is the upper edge
    // for a name on disk.
    const std::string longName = std::string(252, 'n') + ".gb";  // 255 characters
    struct Case {
        std::string name;
        bool imported;
    };
    const Case cases[] = {
        {"GAME.GB", true}, {"game.gbc", true},  {"testgbc", true},   {"Game.Gbc", true},
        {longName, true},  {"game.gba", false}, {"game.sgb", false}, {"game.gb.bak", false},
        {"gb", false},     {"game.gb ", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto path = Rom(c.name);
        // The list grows from case to case, so the difference is checked and not the count itself.
        const int before = list.Count();
        const auto outcome = Drop({path});
        EXPECT_EQ(list.Count() - before, c.imported ? 1 : 0);
        EXPECT_EQ(outcome.foundCount, c.imported ? 0 : 1);
        if (c.imported) {
            EXPECT_EQ(list.Name(1), c.name);
        }
    }
}

TEST_F(ImportTest, UnreadablePathsAreSkippedCountedAndReported) {
    fs::create_directories(folder_ / "roms" / "folder.gb");
    const auto folder = JoinPath(Roms(), "folder.gb");
    const auto missing = JoinPath(Roms(), "missing.gbc");
    const auto good = Rom("good.gb");
    const auto plainFolder = JoinPath(Roms(), "plain");
    fs::create_directories(plainFolder);

    const auto outcome = Drop({folder, missing, good, plainFolder});

    EXPECT_THAT(Names(), ElementsAre("good.gb"));
    // All three bad paths are counted, but the folder without a ROM ending is merely counted: it
    // is never opened, and so it leaves no entry among the unreadable ones.
    EXPECT_EQ(outcome.foundCount, 3);
    EXPECT_EQ(outcome.inserted, 1);
    ASSERT_EQ(outcome.unreadable.size(), 2u);  // the plain folder fails the name rule first
    EXPECT_EQ(outcome.unreadable[0].path, folder);
    EXPECT_EQ(outcome.unreadable[1].path, missing);
    EXPECT_EQ(outcome.unreadable[0].what, Failure::Folder);
    EXPECT_EQ(outcome.unreadable[1].what, Failure::Missing);
    EXPECT_THAT(outcome.unreadable[1].reason, Not(IsEmpty()));
    EXPECT_THAT(host.counters, ElementsAre("1/4", "2/4", "3/4", "4/4", "1/1"));
}

TEST_F(ImportTest, RenamesFromTheFirstMatchingUserListRecord) {
    const auto zelda = MakeRom("ZELDA");
    const auto other = MakeRom("OTHER");
    const auto z = Write("zelda.gb", zelda);
    const auto o = Write("other.gb", other);
    const auto k = KeyOf(zelda);
    // CP932 for the display name, then a second record with the same title and key,
    // one with the right title in other case, and one with the wrong key.
    WriteUserList("\x83\x5b\x83\x8b\x83\x5f\x82\xcc\x93\x60\x90\xe0,ZELDA," + k +
                  ",\r\n"  //
                  "Second,ZELDA," +
                  k +
                  ",\r\n"  //
                  "Other Case,other," +
                  KeyOf(other) +
                  ",\r\n"  //
                  "Wrong Key,OTHER,00000,\r\n");

    const auto outcome = Drop({z, o});

    EXPECT_EQ(outcome.userListError, std::nullopt);
    // "Second" has the same title and key, so this shows that the earlier record wins, and that
    // its CP932 bytes arrive as UTF-8.
    EXPECT_EQ(NameOfPath(z), "ゼルダの伝説");
    // Title and key must both match, the title with its letter case: one record has the right key
    // but "other", the next has OTHER but another key, so the file name stays.
    EXPECT_EQ(NameOfPath(o), "other.gb");
}

TEST_F(ImportTest, EveryPathSkippedStillLoadsTheUserListButDoesNotRename) {
    WriteUserList("Name,GAME,00000,\r\n");
    const auto outcome = Drop({JoinPath(Roms(), "a.txt"), JoinPath(Roms(), "b.doc")});
    EXPECT_EQ(outcome.foundCount, 2);
    EXPECT_EQ(outcome.inserted, 0);
    EXPECT_TRUE(users.ListLoaded());
    // The one record has been read although there is no row to name.
    EXPECT_EQ(users.InputCount(), 1);
    EXPECT_FALSE(host.SawRenaming());
    EXPECT_EQ(host.calls.back(), "end");
}

TEST_F(ImportTest, EarlierDropsAreNeverRenamedAgain) {
    const auto rom = MakeRom("SAME");
    const auto first = Write("first.gb", rom);
    const auto second = Write("second.gb", rom);
    Drop({first});  // no gb.dat yet: keeps its file name
    WriteUserList("Known Name,SAME," + KeyOf(rom) + ",\r\n");
    // The drop above has already loaded the user list, when there was no file yet. Without arming
    // the reload, the next drop would go on with that empty list.
    users.ArmUserListReload();

    Drop({second});

    EXPECT_EQ(NameOfPath(second), "Known Name");
    // Both files hold the same bytes and so match the same record; the first keeps its name only
    // because it belongs to an earlier drop.
    EXPECT_EQ(NameOfPath(first), "first.gb");
}

// Menu commands that reach the list between two steps of the import. The list holds
// two rows of an earlier drop whose titles the user list also knows; only rows of
// the running drop may be renamed, whatever the command did to positions.
TEST_F(ImportTest, CommandsRunDuringTheImportNeverRenameAnotherRow) {
    struct Case {
        const char* what;
        int atEventRun;  // runs 1 to 3 are the three paths, 4 to 6 the rename steps
        std::function<void(RomList&)> command;
    };
    const Case cases[] = {
        {"clear before the first file", 1, [](RomList& l) { l.Clear(); }},
        {"clear after the first file", 2, [](RomList& l) { l.Clear(); }},
        {"clear in the rename pass", 5, [](RomList& l) { l.Clear(); }},
        {"delete the newest row in the rename pass", 4,
         [](RomList& l) {
             // Row 1 is the file read last, since rows go in on top.
             l.SetSelectedIndex(1);
             l.DeleteSelected();
         }},
        {"delete a middle row in the rename pass", 5,
         [](RomList& l) {
             // Five rows stand at this point, the three new ones on top, so row 2 is one of the
             // running drop.
             l.SetSelectedIndex(2);
             l.DeleteSelected();
         }},
        {"delete an earlier row during the reads", 3,
         [](RomList& l) {
             // The last row is old0, the oldest. Removing it shifts no position above it but does
             // change the count while files are still being read.
             l.SetSelectedIndex(l.Count());
             l.DeleteSelected();
         }},
        {"delete the first file's row during the reads", 2,
         [](RomList& l) {
             // At run 2 only the first path has been read, so row 1 is new0.
             l.SetSelectedIndex(1);
             l.DeleteSelected();
         }},
        {"sort in the rename pass", 4, [](RomList& l) { l.SortByColumn(0); }},
        {"sort twice in the rename pass", 5,
         [](RomList& l) {
             // Sorting moves rows in the middle of the pass, so a position remembered from before
             // may now belong to another row.
             l.SortByColumn(15);
             l.SortByColumn(0);
         }},
        {"delete everything one by one", 6,
         [](RomList& l) {
             // The count is asked again on each turn, since every deletion shortens the list until
             // none is left.
             while (l.Count() > 0) {
                 l.SetSelectedIndex(1);
                 l.DeleteSelected();
             }
         }},
    };

    std::vector<std::vector<std::uint8_t>> roms;
    std::string gbdat;
    for (int i = 0; i < 3; ++i) {
        // old0 and new0 share these bytes, and so do old1 and new1. An old row renamed by mistake
        // would therefore show "Named 0" or "Named 1" and be noticed.
        roms.push_back(MakeRom("TITLE" + std::to_string(i)));
        gbdat += "Named " + std::to_string(i) + ",TITLE" + std::to_string(i) + "," +
                 KeyOf(roms.back()) + ",\r\n";
    }
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        list.Clear();
        users.ArmUserListReload();
        // The order matters: the file goes and the reload is armed, so the two old rows get no
        // names. Only then is the file written and the reload armed again, for the drop under
        // test.
        fs::remove(UserListPath(Program()));
        const auto old0 = Write("old0.gb", roms[0]);
        const auto old1 = Write("old1.gb", roms[1]);
        Drop({old0, old1});
        WriteUserList(gbdat);
        users.ArmUserListReload();

        std::vector<std::string> paths;
        for (int i = 0; i < 3; ++i) {
            paths.push_back(Write("new" + std::to_string(i) + ".gb", roms[i]));
        }
        // The recorder is replaced before the hook is set, since Drop left its own log in host and
        // would wipe the hook if it were used here.
        host = RecordingProgress{};
        host.onEvents = [&](int run) {
            if (run == c.atEventRun) {
                c.command(list);
            }
        };
        ImportDroppedFiles(list, users, Program(), paths, host);

        // Either the old name or no row at all: some commands delete these rows, but none may lead
        // to a new name.
        EXPECT_THAT(NameOfPath(old0), ::testing::AnyOf("old0.gb", "<gone>"));
        EXPECT_THAT(NameOfPath(old1), ::testing::AnyOf("old1.gb", "<gone>"));
        for (int i = 0; i < 3; ++i) {
            EXPECT_THAT(NameOfPath(paths[i]),
                        ::testing::AnyOf("Named " + std::to_string(i), "<gone>"));
        }
        EXPECT_EQ(host.calls.back(), "end");
    }
}

TEST_F(ImportTest, AnEndingProgramStopsTheImportAtOnce) {
    WriteUserList("Named,GAME,00000,\r\n");
    const auto a = Rom("a.gb");
    const auto b = Rom("b.gb");
    struct Case {
        int stopAt;
        int rowsLeft;
        bool userListLoaded;
    };
    // Runs 1 and 2 belong to the two paths, 3 and 4 to the rename steps.
    for (const Case c :
         {Case{1, 0, false}, Case{2, 1, false}, Case{3, 2, true}, Case{4, 2, true}}) {
        SCOPED_TRACE(c.stopAt);
        list.Clear();
        users.ArmUserListReload();
        host = RecordingProgress{};
        host.stopAt = c.stopAt;
        ImportDroppedFiles(list, users, Program(), {a, b}, host);
        // Events run after a path is reported and before its row goes in. A stop at run 1 thus
        // leaves no row and one at run 2 leaves the first. At run 3 both are in and the user list
        // is loaded, as that happens between the two passes.
        EXPECT_EQ(list.Count(), c.rowsLeft);
        EXPECT_EQ(users.ListLoaded(), c.userListLoaded);
        // A stopped import reports nothing more, not even the end phase.
        EXPECT_EQ(host.calls.back(), "events");
        EXPECT_EQ(host.eventRuns, c.stopAt);
    }
}

}  // namespace
}  // namespace zider

namespace zider {
namespace {

// Everything about a row that a user can see, for comparing two imports.
std::vector<std::string> RowTexts(const RomList& list) {
    std::vector<std::string> rows;
    for (int i = 1; i <= list.Count(); ++i) {
        std::string row;
        for (int c = 0; c < kColumnCount; ++c) {
            row += list.Text(i, static_cast<Column>(c));
            // The tab keeps neighbouring cells apart; without it "ab" and "c" would equal "a" and
            // "bc".
            row += '\t';
        }
        rows.push_back(row);
    }
    return rows;
}

TEST_F(ImportTest, ArchiveMembersAreRowsAtTheirPlaceInTheDrop) {
    WriteUserList("Named Beta,BETA," + KeyOf(MakeRom("BETA")) + ",\r\n");
    const auto a = Rom("a.gb", "ALPHA");
    const std::string zip = JoinPath(Roms(), "set.zip");
    test::WriteArchive(
        zip, test::ArchiveKind::ZipDeflated,
        {{"b.gb", MakeRom("BETA")}, {"notes.txt", {'x'}}, {"deep/c.gbc", MakeRom("GAMMA")}});
    const auto d = Rom("d.gb", "DELTA");

    auto outcome = Drop({a, zip, d});
    // notes.txt fails the name rule, yet inside an archive it is passed over without being
    // counted, unlike a dropped path with a wrong name.
    EXPECT_EQ(outcome.foundCount, 0);
    EXPECT_EQ(outcome.inserted, 4);
    // As if b.gb and c.gbc had been dropped in their order where the archive stood.
    EXPECT_THAT(Names(), ElementsAre("d.gb", "c.gbc", "Named Beta", "a.gb"));
    // A member's path is the archive's path, a bar and the path inside the archive, while its name
    // is the bare file name.
    EXPECT_EQ(list.Text(2, Column::FilePath), zip + "|deep/c.gbc");
    EXPECT_EQ(list.Text(3, Column::FilePath), zip + "|b.gb");
    // One step per dropped path, the members shown as they are read.
    EXPECT_THAT(host.counters, ElementsAre("1/3", "2/3", "3/3", "1/4", "2/4", "3/4", "4/4"));

    // The same archive again adds nothing; each member counts as found.
    outcome = Drop({zip});
    EXPECT_EQ(outcome.inserted, 0);
    // Two for one dropped path: the count goes by ROM members here, not by archives.
    EXPECT_EQ(outcome.foundCount, 2);
    EXPECT_EQ(list.Count(), 4);
}

TEST_F(ImportTest, DamagedArchiveKeepsTheMembersReadBeforeAndReportsTheRest) {
    const std::string good = JoinPath(Roms(), "good.zip");
    test::WriteArchive(good, test::ArchiveKind::ZipStored,
                       {{"a.gb", MakeRom("ALPHA")}, {"b.gb", MakeRom("BETA")}});
    const std::string bytes = test::ReadAll(good);
    const std::string cut = JoinPath(Roms(), "cut.zip");
    // Stored members are not compressed, so the first 32868 bytes hold all of a.gb behind its
    // local header. The cut takes off nearly all of b.gb and the central directory at the end of
    // the file.
    test::WriteAll(cut, bytes.substr(0, 32768 + 100));
    const std::string locked = JoinPath(Roms(), "locked.zip");
    test::WriteArchive(locked, test::ArchiveKind::ZipEncrypted, {{"c.gb", MakeRom("GAMMA")}});

    const auto outcome = Drop({cut, locked});
    EXPECT_THAT(Names(), ElementsAre("a.gb"));
    ASSERT_EQ(outcome.unreadable.size(), 2u);
    // Only the start is compared, as the error may name the archive or a member in it.
    EXPECT_TRUE(outcome.unreadable[0].path.starts_with(cut)) << outcome.unreadable[0].path;
    EXPECT_EQ(outcome.unreadable[1].path, locked + "|c.gb");
    EXPECT_EQ(outcome.unreadable[1].what, Failure::Encrypted);
    EXPECT_EQ(outcome.foundCount, 2);
}

// A window that lets events run only at some turns (one time slice in several
// steps): the rows of the steps between go in together, one notification each time,
// and a command run at a turn finds every row of the steps before it.
TEST_F(ImportTest, RowsOfOneTimeSliceGoInTogetherBeforeEventsRun) {
    struct Inserts : RomListObserver {
        int notified = 0;
        // Counts insertions as the list announces them, so several rows that go in together count
        // once.
        void BeginInsertTop(int) override { ++notified; }
    };
    class SlicedProgress : public RecordingProgress {
      public:
        int every = 1;
        int turns = 0;
        bool EventsDue() const override { return turns % every == 0; }
        void RunPendingEvents() override {
            // A call that is not due still advances the turn. With every = 5, events run at turns
            // 0, 5 and 10, which are checking steps 1, 6 and 11.
            if (EventsDue()) {
                RecordingProgress::RunPendingEvents();
            }
            ++turns;
        }
    };
    std::vector<std::string> paths;
    for (int i = 0; i < 12; ++i) {
        paths.push_back(Rom("r" + std::to_string(i) + ".gb", "T" + std::to_string(i)));
    }
    paths.push_back(paths[3]);  // read in the same slice as nothing else: found listed
    const auto import = [&](int every, RomList& rows, Inserts& inserts) {
        rows.SetObserver(&inserts);
        SlicedProgress progress;
        progress.every = every;
        std::vector<int> seenAtTurn;
        // Checking step k lets events run before its own read: steps 1..k-1 are in.
        progress.onEvents = [&](int) { seenAtTurn.push_back(rows.Count()); };
        UserList names;
        const ImportOutcome outcome = ImportDroppedFiles(rows, names, Program(), paths, progress);
        EXPECT_EQ(outcome.inserted, 12) << every;
        EXPECT_EQ(outcome.foundCount, 1) << every;
        // Later turns belong to the renaming pass and are left out. With every = 5 the counts seen
        // are 0, 5 and 10; with every = 1 they climb to 12, since the 13th path adds no row.
        for (std::size_t t = 0; t < seenAtTurn.size() && t * every < paths.size(); ++t) {
            EXPECT_EQ(seenAtTurn[t], static_cast<int>(std::min<std::size_t>(t * every, 12)))
                << every << " turn " << t;
        }
        // The observers are declared after the lists and so are destroyed before them; no list may
        // be left pointing at one.
        rows.SetObserver(nullptr);
        return RowTexts(rows);
    };
    RomList one, sliced;
    Inserts oneInserts, slicedInserts;
    const auto alone = import(1, one, oneInserts);
    EXPECT_EQ(import(5, sliced, slicedInserts), alone);
    EXPECT_EQ(oneInserts.notified, 12);
    // The batches hold 5, 5 and 2 rows, as the 13th path is listed already.
    EXPECT_EQ(slicedInserts.notified, 3);  // before steps 6 and 11, and at the end
    for (int p = 1; p <= one.Count(); ++p) {
        // Row ids must be given out in the same order whether rows go in singly or in batches.
        EXPECT_EQ(sliced.RowId(p), one.RowId(p)) << p;
    }
}

// Ends the import, as a closing program would, once no step has begun for
// test::kStuckAfter: a stuck read-ahead fails its case within seconds.
class WatchedProgress : public RecordingProgress {
  public:
    void StepBegun(ImportPhase phase, int step, int steps, std::string_view path) override {
        // The clock is set anew at each step of either pass, so the limit applies to a single step
        // and not to the whole import.
        lastStep_ = std::chrono::steady_clock::now();
        RecordingProgress::StepBegun(phase, step, steps, path);
    }
    bool Cancelled() const override {
        if (std::chrono::steady_clock::now() - lastStep_ > test::kStuckAfter) {
            // Set once and kept: later calls go on answering true, and the test can tell a stuck
            // import from a finished one. It is mutable because Cancelled is const.
            stuck = true;
        }
        return stuck || RecordingProgress::Cancelled();
    }
    mutable bool stuck = false;

  private:
    std::chrono::steady_clock::time_point lastStep_ = std::chrono::steady_clock::now();
};

using RowList = std::vector<std::string>;
using CounterList = std::vector<std::string>;

TEST_F(ImportTest, ThreadedImportGivesTheRowsOfTheOneThreadImport) {
    // Made-up images, more than the read-ahead window of any number of workers, then
    // the shared ROMs when they are there.
    std::vector<std::string> paths;
    // The fill repeats after 256 images, but the titles run in sevens and 256 is no multiple of 7,
    // so made0 and made256 still differ and all 300 images are distinct.
    for (int i = 0; i < 300; ++i) {
        paths.push_back(Rom("made" + std::to_string(i) + ".gb", "MADE" + std::to_string(i % 7),
                            static_cast<std::uint8_t>(i)));
    }
    const fs::path roms = ZIDER_ROMS_DIR;
    if (fs::is_directory(roms)) {
        std::vector<std::string> shared;
        for (const auto& e : fs::recursive_directory_iterator(roms)) {
            if (e.is_regular_file()) {
                shared.push_back(e.path().string());
            }
        }
        // A directory is listed in no fixed order; sorting gives the same drop from run to run.
        std::sort(shared.begin(), shared.end());
        paths.insert(paths.begin() + 150, shared.begin(), shared.end());
    }
    std::vector<test::ArchiveMember> members;
    // The shared images went in at position 150, so the last 40 paths are the made-up ones from
    // made260 to made299.
    for (std::size_t i = paths.size() - 40; i < paths.size(); ++i) {
        const std::string bytes = test::ReadAll(paths[i]);
        members.push_back({std::string(FileNameOf(paths[i])),
                           std::vector<std::uint8_t>(bytes.begin(), bytes.end())});
    }
    const std::string zip = JoinPath(Roms(), "shared.zip");
    const std::string sevenZip = JoinPath(Roms(), "shared.7z");
    test::WriteArchive(zip, test::ArchiveKind::ZipDeflated, members);
    test::WriteArchive(sevenZip, test::ArchiveKind::SevenZip, members);
    // One archive stands amid loose files and the other near the end, so members have to take
    // their place between files that are read ahead.
    paths.insert(paths.begin() + static_cast<std::ptrdiff_t>(paths.size() / 2), zip);
    paths.push_back(sevenZip);
    paths.push_back(paths.front());  // listed already by then

    // The rows and the counters shown; nothing, once the import is stuck.
    const auto import = [&](int jobs) -> std::optional<std::pair<RowList, CounterList>> {
        // Each run starts with an empty list and a user list not yet loaded; rows left from
        // another run would count as found.
        RomList rows;
        UserList names;
        WatchedProgress progress;
        ImportDroppedFiles(rows, names, Program(), paths, progress,
                           ImportOptions{jobs, ReadOptions{true}, nullptr, {}, {}});
        // Rows of an import that was cut off would differ anyway, so being stuck is told as the
        // cause and nothing is handed back for comparison.
        if (progress.stuck) {
            ADD_FAILURE() << "no step began for " << test::kStuckAfter.count() << " s with " << jobs
                          << " jobs: the read-ahead is stuck";
            return std::nullopt;
        }
        return std::make_pair(RowTexts(rows), progress.counters);
    };
    // With 0 jobs this is the one-thread import that the others are measured against.
    const auto alone = import(0);
    ASSERT_TRUE(alone);
    // Makes sure the comparison is not between two nearly empty lists: 300 loose images and 40
    // members in each archive give at least 380 rows.
    EXPECT_GT(alone->first.size(), 300u);
    for (const int jobs : {1, 2, 4, 16}) {
        const auto pooled = import(jobs);
        if (!pooled) {
            // One stuck import ends the test, so the larger job counts do not each wait out the
            // limit again.
            return;
        }
        // Compares the rows and the step counters together: more workers may change neither the
        // order of the rows nor the progress shown.
        EXPECT_EQ(*pooled, *alone) << jobs << " jobs";
    }
}

}  // namespace
}  // namespace zider
