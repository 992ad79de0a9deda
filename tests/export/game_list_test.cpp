#include "export/game_list.h"

#include "core/paths.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <set>
#include <string>

#ifdef __unix__
#include <sys/resource.h>
#include <csignal>
#endif

#include "support/files.h"
#include "support/records.h"
#include "support/temp_folder_test.h"

namespace zider {
namespace {

namespace fs = std::filesystem;

RomRecord Record(std::string cartName, std::string licence, std::string path) {
    return test::RecordOfTexts(1048576, {std::move(cartName), "Yes", "No", "MBC3+RAM+BATTERY",
                                         "8Mbit", "256Kbit", "Japan", std::move(licence), "0",
                                         "00C35001", "OK", "OK(91)", "OK(12345)", std::move(path)});
}

// Two rows: a Japanese display name on top, then a name with markup characters and a
// licensee holding a comma, both written as they stand.
RomList SmallList() {
    RomList list;
    list.InsertTop("a&b<c>.gbc", Record("AB", "8(Capcom, Inc.)", "/r/a.gbc"));
    list.InsertTop("ポケモン", Record("POKEMON RED", "1(Nintendo)", "/r/p.gb"));
    return list;
}

constexpr const char* kPokemonCp932 = "\x83\x7C\x83\x50\x83\x82\x83\x93";

std::string ExpectedCsv(const std::string& pokemon) {
    return "Name,FileSize,CartName,SGB,CGB,CartType,ROMSize,RAMSize,Country,Licence,Ver.,"
           "BootCode,ScrollCode,InfoSum,CheckSum\r\n" +
           pokemon +
           ",1048576,POKEMON RED,Yes,No,MBC3+RAM+BATTERY,8Mbit,256Kbit,Japan,1(Nintendo),0,"
           "00C35001,OK,OK(91),OK(12345)\r\n"
           "a&b<c>.gbc,1048576,AB,Yes,No,MBC3+RAM+BATTERY,8Mbit,256Kbit,Japan,8(Capcom, Inc.),0,"
           "00C35001,OK,OK(91),OK(12345)\r\n"
           "\r\n";
}

std::string ExpectedHtml(const std::string& pokemon) {
    return "<table width=150% border=1><tr><td>Name</td><td>FileSize</td><td>CartName</td>"
           "<td>SGB</td><td>CGB</td><td>CartType</td><td>ROMSize</td><td>RAMSize</td>"
           "<td>Country</td><td>Licence</td><td>Ver.</td><td>BootCode</td><td>ScrollCode</td>"
           "<td>InfoSum</td><td>CheckSum</td></tr>\r\n"
           "<tr><td>" +
           pokemon +
           "</td><td>1048576</td><td>POKEMON RED</td><td>Yes</td><td>No</td>"
           "<td>MBC3+RAM+BATTERY</td><td>8Mbit</td><td>256Kbit</td><td>Japan</td>"
           "<td>1(Nintendo)</td><td>0</td><td>00C35001</td><td>OK</td><td>OK(91)</td>"
           "<td>OK(12345)</td></tr>\r\n"
           "<tr><td>a&b<c>.gbc</td><td>1048576</td><td>AB</td><td>Yes</td><td>No</td>"
           "<td>MBC3+RAM+BATTERY</td><td>8Mbit</td><td>256Kbit</td><td>Japan</td>"
           "<td>8(Capcom, Inc.)</td><td>0</td><td>00C35001</td><td>OK</td><td>OK(91)</td>"
           "<td>OK(12345)</td></tr>\r\n"
           "</table>\r\n";
}

using test::FilesIn;
using test::ReadAll;
using test::WriteAll;

class SaveGameListTest : public test::TempFolderTest {};

TEST(GameListText, CsvAndHtmlAreByteExact) {
    const RomList list = SmallList();
    EXPECT_EQ(GameListText(list, true), ExpectedCsv("ポケモン"));
    EXPECT_EQ(GameListText(list, false), ExpectedHtml("ポケモン"));
}

// The DAT verdict is shown and sorted but never exported; only the lister asks for
// it, after the hashes.
TEST(GameListText, DatVerdictStaysOutOfTheExportAndFollowsTheHashesForTheLister) {
    RomList list = SmallList();
    list.SetDatVerdict(1, "Pocket Monsters - Aka (Japan)", "OK");
    list.SetDatVerdict(2, "", "UnKnown");
    EXPECT_EQ(GameListText(list, true), ExpectedCsv("ポケモン"));
    EXPECT_EQ(GameListText(list, false), ExpectedHtml("ポケモン"));

    const std::string lister = GameListText(list, true, ListerColumns(false, true, true));
    EXPECT_TRUE(
        lister.starts_with("Name,FileSize,CartName,SGB,CGB,CartType,ROMSize,RAMSize,"
                           "Country,Licence,Ver.,BootCode,ScrollCode,InfoSum,CheckSum,"
                           "CRC32,SHA1,DatName,DatCheck\r\n"))
        << lister;
    EXPECT_NE(lister.find(",OK(12345),,,Pocket Monsters - Aka (Japan),OK\r\n"), std::string::npos)
        << lister;
    EXPECT_NE(lister.find(",OK(12345),,,,UnKnown\r\n"), std::string::npos) << lister;
}

TEST(GameListText, FollowsTheDisplayOrderAndReadsNamesAsTheyAreNow) {
    RomList list = SmallList();
    list.SetName(2, "Z");
    list.SortByColumn(0);  // ascending: "Z" before "ポケモン"
    const std::string csv = GameListText(list, true);
    const auto z = csv.find("\r\nZ,");
    const auto p = csv.find("\r\nポケモン,");
    ASSERT_NE(z, std::string::npos);
    ASSERT_NE(p, std::string::npos);
    EXPECT_LT(z, p);
}

TEST(GameListText, ExtraPathColumnAddsTheSixteenthField) {
    RomList list;
    list.InsertTop("a.gb", Record("A", "0(UnKnown)", "/r/a.gb"));
    const std::string row =
        "a.gb,1048576,A,Yes,No,MBC3+RAM+BATTERY,8Mbit,256Kbit,Japan,0(UnKnown),0,00C35001,OK,"
        "OK(91),OK(12345)";
    EXPECT_EQ(GameListText(list, true, ListerColumns(true, false)),
              "Name,FileSize,CartName,SGB,CGB,CartType,ROMSize,RAMSize,Country,Licence,Ver.,"
              "BootCode,ScrollCode,InfoSum,CheckSum,FilePath\r\n" +
                  row + ",/r/a.gb\r\n\r\n");
    const std::string html = GameListText(list, false, ListerColumns(true, false));
    EXPECT_NE(html.find("<td>CheckSum</td><td>FilePath</td></tr>\r\n"), std::string::npos);
    EXPECT_NE(html.find("<td>OK(12345)</td><td>/r/a.gb</td></tr>\r\n</table>\r\n"),
              std::string::npos);
}

TEST_F(SaveGameListTest, WritesCodePageBytesAndConfirms) {
    const RomList list = SmallList();
    const struct {
        bool asCsv;
        const char* file;
        std::string bytes;
    } cases[] = {
        {true, "list.txt", ExpectedCsv(kPokemonCp932)},
        {false, "list.htm", ExpectedHtml(kPokemonCp932)},
    };
    for (const auto& c : cases) {
        const SaveOutcome out = SaveGameList(list, Folder(), "GB", c.asCsv);
        EXPECT_EQ(out.kind, SaveOutcome::Kind::Saved);
        EXPECT_EQ(out.path, JoinPath(Folder(), c.file));
        EXPECT_EQ(ReadAll(folder_ / c.file), c.bytes) << c.file;
    }
    // Both lists side by side, and no temporary file left behind.
    EXPECT_EQ(FilesIn(folder_), (std::set<std::string>{"list.htm", "list.txt"}));
}

TEST_F(SaveGameListTest, ReplacesTheEarlierFile) {
    WriteAll(folder_ / "list.txt", std::string(100000, 'x'));
    RomList list;
    list.InsertTop("a.gb", Record("A", "0(UnKnown)", "/a.gb"));
    ASSERT_EQ(SaveGameList(list, Folder(), "GB", true).kind, SaveOutcome::Kind::Saved);
    EXPECT_EQ(ReadAll(folder_ / "list.txt"), GameListText(list, true));
}

TEST_F(SaveGameListTest, EmptyListTouchesNothing) {
    RomList list;
    for (const bool asCsv : {true, false}) {
        const SaveOutcome out = SaveGameList(list, Folder(), "GB", asCsv);
        EXPECT_EQ(out.kind, SaveOutcome::Kind::Nothing);
        EXPECT_EQ(out.path, "");
    }
    EXPECT_TRUE(FilesIn(folder_).empty());

    WriteAll(folder_ / "list.txt", "old");
    EXPECT_EQ(SaveGameList(list, Folder(), "GB", true).kind, SaveOutcome::Kind::Nothing);
    EXPECT_EQ(ReadAll(folder_ / "list.txt"), "old");
    // Even a folder that does not exist is no error when there is nothing to write.
    EXPECT_EQ(SaveGameList(list, Folder() + "/missing", "GB", true).kind,
              SaveOutcome::Kind::Nothing);
}

TEST_F(SaveGameListTest, CodesWithoutAWriterLeaveAnEmptyFile) {
    const RomList list = SmallList();
    for (const char* code : {"FC", "GG", "MD", "N64", "NGP", "PCE", "SFC", "gb", "GB ", ""}) {
        WriteAll(folder_ / "list.htm", "old");
        const SaveOutcome out = SaveGameList(list, Folder(), code, false);
        EXPECT_EQ(out.kind, SaveOutcome::Kind::Saved) << "'" << code << "'";
        EXPECT_EQ(out.path, JoinPath(Folder(), "list.htm"));
        EXPECT_TRUE(fs::exists(folder_ / "list.htm"));
        EXPECT_EQ(ReadAll(folder_ / "list.htm"), "") << "'" << code << "'";
    }
    EXPECT_EQ(FilesIn(folder_), (std::set<std::string>{"list.htm"}));
}

TEST_F(SaveGameListTest, FolderEndingInASeparatorIsKeptAsGiven) {
    const RomList list = SmallList();
    const std::string folder = Folder() + "/";
    const SaveOutcome out = SaveGameList(list, folder, "GB", true);
    EXPECT_EQ(out.kind, SaveOutcome::Kind::Saved);
    EXPECT_EQ(out.path, JoinPath(folder, "list.txt"));
    EXPECT_EQ(ReadAll(folder_ / "list.txt"), ExpectedCsv(kPokemonCp932));
}

// Tests run as root, so the failures come from the shape of the file system, not
// from permissions.
TEST_F(SaveGameListTest, FailureNamesTheFolderAndTheReasonAndClaimsNothing) {
    WriteAll(folder_ / "plain-file", "not a folder");
    fs::create_directories(folder_ / "taken" / "list.txt" / "inside");
    const struct {
        std::string folder;
        int err;
    } cases[] = {
        {Folder() + "/missing", ENOENT},
        {Folder() + "/plain-file", ENOTDIR},
        {Folder() + "/taken", EISDIR},  // list.txt is a folder that holds something
    };
    const RomList list = SmallList();
    for (const auto& c : cases) {
        const SaveOutcome out = SaveGameList(list, c.folder, "GB", true);
        EXPECT_EQ(out.kind, SaveOutcome::Kind::Failed) << c.folder;
        EXPECT_EQ(out.error.path, JoinPath(c.folder, "list.txt"));
        EXPECT_EQ(out.error.reason, SystemReason(c.err)) << c.folder;
    }
    EXPECT_EQ(FilesIn(folder_ / "taken"), (std::set<std::string>{"list.txt"}));
    EXPECT_TRUE(fs::is_directory(folder_ / "taken" / "list.txt" / "inside"));
}

#ifdef __unix__
// A write that fails part-way (here: past the process's file size limit, as a full
// disk would) must leave the previous list exactly as it was.
TEST_F(SaveGameListTest, FailedWriteKeepsThePreviousList) {
    WriteAll(folder_ / "list.txt", "the previous list");
    const RomList list = SmallList();

    rlimit saved{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit tight = saved;
    tight.rlim_cur = 64;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &tight), 0);
    const SaveOutcome out = SaveGameList(list, Folder(), "GB", true);
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, oldHandler);

    EXPECT_EQ(out.kind, SaveOutcome::Kind::Failed);
    EXPECT_EQ(out.error.what, Failure::Write);
    EXPECT_EQ(out.error.path, JoinPath(Folder(), "list.txt"));
    EXPECT_EQ(out.error.reason, SystemReason(EFBIG));
    EXPECT_EQ(ReadAll(folder_ / "list.txt"), "the previous list");
    EXPECT_EQ(FilesIn(folder_), (std::set<std::string>{"list.txt"}));
}
#endif

}  // namespace
}  // namespace zider
