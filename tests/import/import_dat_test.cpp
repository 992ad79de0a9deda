// The drop import with DAT files in the program folder's "dat": the verdict of each
// new row, beside the names gb.dat gives, over the shared ROM images.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <future>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "core/checksum.h"
#include "core/paths.h"
#include "dat/dat_library.h"
#include "import/import.h"
#include "support/archive_writer.h"
#include "support/dat_writer.h"
#include "support/hung_share.h"
#include "support/temp_folder_test.h"
#include "userlist/user_list.h"

namespace zider {
namespace {

namespace fs = std::filesystem;
using test::DatEntry;
using test::DatKind;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Every report of the import as one line, in order.
class Calls : public ImportProgress {
  public:
    void PhaseBegun(ImportPhase phase, int steps) override {
        log.push_back("phase " + std::to_string(static_cast<int>(phase)) + " " +
                      std::to_string(steps));
    }
    void StepBegun(ImportPhase phase, int step, int steps, std::string_view path) override {
        log.push_back("step " + std::to_string(static_cast<int>(phase)) + " " +
                      std::to_string(step) + "/" + std::to_string(steps) + " " + std::string(path));
    }
    void RunPendingEvents() override { log.push_back("events"); }
    std::vector<std::string> log;
};

class ImportDatTest : public test::TempFolderTest {
  protected:
    void SetUp() override {
        roms_ = test::SharedRoms(ZIDER_ROMS_DIR, 5);
        if (roms_.size() < 5) {
            GTEST_SKIP() << "not enough ROM images at " << ZIDER_ROMS_DIR;
        }
        fs::create_directories(folder_ / "program" / "dat");
    }

    std::string Program() const { return (folder_ / "program").string(); }
    void WriteDat(const std::string& name, DatKind kind, const std::vector<DatEntry>& entries) {
        test::WriteAll(fs::path(DatFolderPath(Program())) / name, test::DatText(kind, entries));
    }
    std::vector<std::string> Paths(std::size_t count) const {
        std::vector<std::string> paths;
        for (std::size_t i = 0; i < count; ++i) {
            paths.push_back(roms_[i].path.string());
        }
        return paths;
    }

    ImportOutcome Drop(const std::vector<std::string>& paths, DatLibrary* dats) {
        calls = Calls{};
        return ImportDroppedFiles(list, users, Program(), paths, calls,
                                  ImportOptions{0, ReadOptions{true}, dats, {}, {}});
    }

    // "Name|DatName|DatCheck" of the row holding the path.
    std::string RowOf(const std::string& path) const {
        for (int i = 1; i <= list.Count(); ++i) {
            if (list.Text(i, Column::FilePath) == path) {
                return list.Name(i) + "|" + list.Text(i, Column::DatName) + "|" +
                       list.Text(i, Column::DatCheck);
            }
        }
        return "<gone>";
    }

    std::vector<test::SharedRom> roms_;
    RomList list;
    UserList users;
    DatLibrary dats;
    Calls calls;
};

TEST_F(ImportDatTest, EachNewRowIsJudgedAndStillNamedFromTheUserList) {
    const auto& r = roms_;
    // Row 0 verified in the XML, row 1 a known bad dump in the text DAT, row 2 a file
    // that claims a known name, row 3 known to neither; row 4 verified in both, the
    // XML first by name order.
    WriteDat("a.xml", DatKind::Logiqx,
             {{"Zero (World)", r[0].fileName, std::to_string(r[0].size), r[0].crc, r[0].sha1, {}},
              {"Two (Japan)", r[2].fileName, std::to_string(r[2].size), r[0].crc, {}, {}},
              {"Four (XML)", r[4].fileName, std::to_string(r[4].size), {}, r[4].sha1, {}}});
    WriteDat("b.dat", DatKind::ClrMamePro,
             {{"One [b]", r[1].fileName, std::to_string(r[1].size), r[1].crc, {}, "baddump"},
              {"Four (Text)", r[4].fileName, std::to_string(r[4].size), r[4].crc, {}, {}}});
    // gb.dat names rows 0 and 2; the DAT's name never replaces the user's, and the
    // row gb.dat names is still judged by its file name.
    const auto paths = Paths(5);
    std::string userList;
    for (const auto& [index, name] : {std::pair{0, "My Zero"}, std::pair{2, "My Two"}}) {
        const auto record = ReadRomFile(paths[index], ReadOptions{});
        ASSERT_TRUE(std::holds_alternative<RomRecord>(record));
        const RomRecord& rom = std::get<RomRecord>(record);
        userList +=
            std::string(name) + "," + rom.CartName + "," + ChecksumKey(rom.CheckSum) + ",\r\n";
    }
    test::WriteAll(UserListPath(Program()), userList);

    const ImportOutcome outcome = Drop(paths, &dats);
    EXPECT_THAT(outcome.datErrors, IsEmpty());
    EXPECT_EQ(RowOf(paths[0]), "My Zero|Zero (World)|OK");
    EXPECT_EQ(RowOf(paths[1]), r[1].fileName + "|One [b]|BadDump");
    EXPECT_EQ(RowOf(paths[2]), "My Two|Two (Japan)|BAD");
    EXPECT_EQ(RowOf(paths[3]), r[3].fileName + "||UnKnown");
    EXPECT_EQ(RowOf(paths[4]), r[4].fileName + "|Four (XML)|OK");
}

TEST_F(ImportDatTest, TheDropReportsAsItDoesWithoutDats) {
    const auto paths = Paths(3);
    Drop(paths, nullptr);
    const std::vector<std::string> without = calls.log;
    for (int i = 1; i <= list.Count(); ++i) {
        EXPECT_EQ(list.Text(i, Column::DatName), "");
        EXPECT_EQ(list.Text(i, Column::DatCheck), "");
    }

    // An empty folder "dat", then a DAT in it: the same reports, step for step.
    list.Clear();
    users.ArmUserListReload();
    EXPECT_THAT(Drop(paths, &dats).datErrors, IsEmpty());
    EXPECT_EQ(calls.log, without);
    EXPECT_EQ(list.Text(1, Column::DatCheck), "") << "no DAT loaded: no verdict";

    list.Clear();
    users.ArmUserListReload();
    dats.ArmReload();
    WriteDat("set.dat", DatKind::ClrMamePro,
             {{"Zero", roms_[0].fileName, std::to_string(roms_[0].size), roms_[0].crc, {}, {}}});
    Drop(paths, &dats);
    EXPECT_EQ(calls.log, without);
    EXPECT_EQ(RowOf(paths[0]), roms_[0].fileName + "|Zero|OK");
    EXPECT_EQ(RowOf(paths[1]), roms_[1].fileName + "||UnKnown");
}

TEST_F(ImportDatTest, ABrokenDatIsReportedOnceUntilTheReloadAndTheOthersStillJudge) {
    const auto paths = Paths(2);
    test::WriteAll(fs::path(DatFolderPath(Program())) / "a.dat", "game ( name \"cut");
    WriteDat("b.xml", DatKind::Logiqx,
             {{"One", roms_[1].fileName, std::to_string(roms_[1].size), roms_[1].crc, {}, {}}});

    ImportOutcome outcome = Drop({paths[0]}, &dats);
    ASSERT_EQ(outcome.datErrors.size(), 1u);
    EXPECT_EQ(outcome.datErrors[0].what, Failure::Syntax);
    EXPECT_EQ(outcome.datErrors[0].path, JoinPath(DatFolderPath(Program()), "a.dat"));
    EXPECT_EQ(RowOf(paths[0]), roms_[0].fileName + "||UnKnown");

    // The next drop finds the DATs loaded: nothing is told, and an edit is not seen.
    WriteDat("b.xml", DatKind::Logiqx,
             {{"Edited", roms_[1].fileName, std::to_string(roms_[1].size), roms_[1].crc, {}, {}}});
    outcome = Drop({paths[1]}, &dats);
    EXPECT_THAT(outcome.datErrors, IsEmpty());
    EXPECT_EQ(RowOf(paths[1]), roms_[1].fileName + "|One|OK");

    // The reload command arms both lists; rows already listed keep their verdicts.
    users.ArmUserListReload();
    dats.ArmReload();
    const std::string copy = Path(roms_[1].fileName);
    fs::copy_file(roms_[1].path, copy);
    outcome = Drop({copy}, &dats);
    ASSERT_EQ(outcome.datErrors.size(), 1u);
    EXPECT_EQ(RowOf(copy), roms_[1].fileName + "|Edited|OK");
    EXPECT_EQ(RowOf(paths[1]), roms_[1].fileName + "|One|OK");
}

// An archive member is judged by its own file name, not the archive's.
TEST_F(ImportDatTest, ArchiveMembersAreJudgedByTheirOwnFileNames) {
    const std::string zip = Path("set.zip");
    const std::string zero = test::ReadAll(roms_[0].path);
    const std::string one = test::ReadAll(roms_[1].path);
    test::WriteArchive(zip, test::ArchiveKind::ZipDeflated,
                       {{"deep/" + roms_[0].fileName, {zero.begin(), zero.end()}},
                        {"claimed.gb", {one.begin(), one.end()}}});
    WriteDat("set.dat", DatKind::ClrMamePro,
             {{"Zero", roms_[0].fileName, std::to_string(roms_[0].size), roms_[0].crc, {}, {}},
              {"Claimed", "claimed.gb", "1", "00000000", {}, {}}});
    Drop({zip}, &dats);
    EXPECT_EQ(RowOf(zip + "|deep/" + roms_[0].fileName), roms_[0].fileName + "|Zero|OK");
    EXPECT_EQ(RowOf(zip + "|claimed.gb"), "claimed.gb|Claimed|BAD");
}

// A software list in the dat folder, read by the drop that first loads it: a member
// or a file named as one of its roms is a row whatever its ending, found in a
// dropped folder, dropped itself or packed, with the read-ahead or without; a name
// that is no rom of the list is not. With a Logiqx DAT of the same names instead,
// the names read as they always did.
TEST_F(ImportDatTest, TheFirstDropReadsTheRomNamesOfASoftwareList) {
    const fs::path rompath = folder_ / "roms" / "gameboy";
    fs::create_directories(rompath);
    const std::string zero = test::ReadAll(roms_[0].path);
    test::WriteArchive(rompath / "alpha.zip", test::ArchiveKind::ZipDeflated,
                       {{"dmg-alp-0.u1", {zero.begin(), zero.end()}}, {"readme.txt", {'x'}}});
    fs::copy_file(roms_[1].path, rompath / "beta (japan).bin");
    fs::copy_file(roms_[2].path, rompath / "notes.nfo");
    const std::string loose = Path("U1");
    fs::copy_file(roms_[3].path, loose);
    const auto lower = [](std::string text) {
        for (char& c : text) {
            c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
        }
        return text;
    };
    const auto rom = [&](const std::string& name, const std::string& romName,
                         const test::SharedRom& r) {
        return "\t<software name=\"" + lower(name) + "\"><description>" + name +
               "</description><part name=\"cart\" interface=\"gameboy_cart\">"
               "<dataarea name=\"rom\" size=\"" +
               std::to_string(r.size) + "\"><rom name=\"" + romName + "\" size=\"" +
               std::to_string(r.size) + "\" crc=\"" + lower(r.crc) + "\" sha1=\"" + lower(r.sha1) +
               "\"/></dataarea></part></software>\n";
    };
    const std::string listText =
        "<?xml version=\"1.0\"?>\n<softwarelist name=\"gameboy\" description=\"Game Boy\">\n" +
        rom("Alpha", "dmg-alp-0.u1", roms_[0]) + rom("Beta", "beta (japan).bin", roms_[1]) +
        rom("Delta", "u1", roms_[3]) + "</softwarelist>\n";
    const std::vector<std::string> dropped = {(folder_ / "roms").string(), loose,
                                              roms_[4].path.string()};
    for (const int jobs : {0, 4}) {
        SCOPED_TRACE(jobs);
        fs::remove_all(DatFolderPath(Program()));
        fs::create_directories(DatFolderPath(Program()));
        test::WriteAll(fs::path(DatFolderPath(Program())) / "gameboy.xml", listText);
        list = RomList{};
        dats = DatLibrary{};
        calls = Calls{};
        ImportDroppedFiles(list, users, Program(), dropped, calls,
                           ImportOptions{jobs, ReadOptions{true}, &dats, {}, {}});
        EXPECT_EQ(list.Count(), 4);
        EXPECT_EQ(RowOf((rompath / "alpha.zip").string() + "|dmg-alp-0.u1"),
                  "dmg-alp-0.u1|Alpha|OK");
        EXPECT_EQ(RowOf((rompath / "beta (japan).bin").string()), "beta (japan).bin|Beta|OK");
        EXPECT_EQ(RowOf(loose), "U1|Delta|OK");
        EXPECT_EQ(RowOf(roms_[4].path.string()), roms_[4].fileName + "||UnKnown");

        fs::remove(fs::path(DatFolderPath(Program())) / "gameboy.xml");
        WriteDat("same.dat", DatKind::Logiqx,
                 {{"Alpha", "dmg-alp-0.u1", std::to_string(roms_[0].size), roms_[0].crc, {}, {}},
                  {"Delta", "u1", std::to_string(roms_[3].size), roms_[3].crc, {}, {}}});
        list = RomList{};
        dats = DatLibrary{};
        ImportDroppedFiles(list, users, Program(), dropped, calls,
                           ImportOptions{jobs, ReadOptions{true}, &dats, {}, {}});
        EXPECT_EQ(list.Count(), 1);
        EXPECT_EQ(RowOf(roms_[4].path.string()), roms_[4].fileName + "||UnKnown");
    }
}

// The DATs on a share that never answers: a ROM file dropped first is read and
// listed, and a drop waiting on the DATs for a member's name ends at once when told
// to, with the reading of the DATs still hung.
TEST_F(ImportDatTest, DatsThatHangNeverHoldTheRomFilesNorTheEnd) {
    class Ending : public Calls {
      public:
        void RunPendingEvents() override { ++turns; }
        bool Cancelled() const override { return turns > 20; }
        int turns = 0;
    };
    const std::string zip = Path("rompath.zip");
    const std::string zero = test::ReadAll(roms_[0].path);
    test::WriteArchive(zip, test::ArchiveKind::ZipDeflated,
                       {{"dmg-alp-0.u1", {zero.begin(), zero.end()}}});
    test::HungShare hung(std::chrono::seconds(20));
    const std::shared_future<void> released = hung.Released();
    ImportOptions options{4, ReadOptions{true}, &dats, {}, {}};
    options.listReader = [released](const std::string& folder, bool users, bool withDats) {
        released.wait();
        return ReadListFiles(folder, users, withDats);
    };
    Ending ending;
    ImportDroppedFiles(list, users, Program(), {roms_[1].path.string(), zip}, ending, options);
    const bool stillHung = hung.Open();
    EXPECT_TRUE(stillHung);
    EXPECT_EQ(list.Count(), 1);
    EXPECT_EQ(RowOf(roms_[1].path.string()), roms_[1].fileName + "||");
}

}  // namespace
}  // namespace zider
