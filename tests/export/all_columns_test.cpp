/*
 * Builds small ROM lists in memory and compares the CSV made from them, byte for byte, with
 * literal text, from the quoting of one field up to a file saved on disk. Rows come from a shared
 * record maker, while names, hashes and DAT verdicts are set by each test. The save test takes the
 * generated text as its expected file content, so it relies on the earlier tests to prove that
 * text right.
 */
#include "export/all_columns.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <set>
#include <string>
#include <vector>

#include "core/csv.h"
#include "export/game_list.h"
#include "support/files.h"
#include "support/records.h"
#include "support/temp_folder_test.h"

namespace zider {
namespace {

using namespace std::string_literals;
using test::FilesIn;
using test::ReadAll;
using test::WriteAll;

constexpr const char* kHeader =
    "Name,FileSize,CartName,SGB,CGB,CartType,ROMSize,RAMSize,Country,Licence,Ver.,BootCode,"
    "ScrollCode,InfoSum,CheckSum,FilePath,CRC32,SHA1,DatName,DatCheck\r\n";

// Fills the cells that the tests don't vary. CRC32 and SHA1 stay unset, and the display name and
// DAT verdict are given through the list.
RomRecord Record(std::string cartName, std::string licence, std::string path) {
    // The texts go by position, in header order from CartName to FilePath; 32768 is the FileSize
    // cell.
    RomRecord r = test::RecordOfTexts(
        32768, {std::move(cartName), "No", "Yes", "ROM ONLY", "256Kbit", "None", "Japan",
                std::move(licence), "0", "00C35001", "OK", "OK(91)", "OK(12345)", std::move(path)});
    return r;
}

TEST(AllColumnsCsv, QuotesAFieldOnlyWhenRfc4180AsksForIt) {
    const struct {
        std::string text;
        std::string written;
    } cases[] = {
        {"", ""},
        {"plain", "plain"},
        {" spaced ", " spaced "},
        {"ポケットモンスター 赤", "ポケットモンスター 赤"},
        {"8(Capcom, Inc.)", "\"8(Capcom, Inc.)\""},
        {"say \"hi\"", "\"say \"\"hi\"\"\""},
        {"\"", "\"\"\"\""},
        {"a\r\nb", "\"a\r\nb\""},
        {"a\nb", "\"a\nb\""},
        {"a\rb", "\"a\rb\""},
        {"a\0b"s, "a\0b"s},
    };
    for (const auto& c : cases) {
        // Starting from a non-empty buffer shows that the field is appended and that what stood
        // before it is kept.
        std::string out = "x,";
        AppendCsvField(out, c.text);
        EXPECT_EQ(out, "x," + c.written) << c.text;
    }
}

TEST(AllColumnsCsv, WritesEveryTitledColumnInTheListsOrder) {
    RomList list;
    RomRecord hashed = Record("POKEMON RED", "1(Nintendo)", "/r/赤, \"red\".gb");
    hashed.CRC32 = 0x9F7FDD53;
    hashed.SHA1 = Sha1Digest{0xEA, 0x9B, 0xCA, 0xE6, 0x17, 0xFD, 0xF1, 0x59, 0xB0, 0x45,
                             0x18, 0x5B, 0x88, 0xDE, 0xBE, 0x8D, 0xD2, 0x5D, 0x36, 0x35};
    list.InsertTop("ポケモン, \"赤\".gb", hashed);
    list.InsertTop("a.gb", Record("A", "8(Capcom, Inc.)", "/r/a.gb"));
    // Rows count from 1 at the top, and each insert goes on top: the hashed record, inserted
    // first, is now row 2.
    list.SetDatVerdict(2, "Pocket Monsters - Aka (Japan), \"SGB\"", DatCheck::Ok);
    list.SetDatVerdict(1, "", DatCheck::Unknown);
    // The four commas after the path enclose three empty cells: CRC32, SHA1 and DatName.
    const std::string a =
        "a.gb,32768,A,No,Yes,ROM ONLY,256Kbit,None,Japan,\"8(Capcom, Inc.)\",0,00C35001,OK,"
        "OK(91),OK(12345),/r/a.gb,,,,UnKnown\r\n";
    const std::string red =
        "\"ポケモン, \"\"赤\"\".gb\",32768,POKEMON RED,No,Yes,ROM ONLY,256Kbit,None,Japan,"
        "1(Nintendo),0,00C35001,OK,OK(91),OK(12345),\"/r/赤, \"\"red\"\".gb\",9F7FDD53,"
        "EA9BCAE617FDF159B045185B88DEBE8DD25D3635,"
        "\"Pocket Monsters - Aka (Japan), \"\"SGB\"\"\",OK\r\n";
    EXPECT_EQ(AllColumnsCsv(list), kHeader + a + red);

    // The current order, as a header click left it; no empty line at the end.
    list.SortByColumn(0);
    // The first sort is ascending and leaves a.gb on top; this second one on the same column turns
    // the order round.
    list.SortByColumn(0);
    EXPECT_EQ(AllColumnsCsv(list), kHeader + red + a);
    EXPECT_EQ(AllColumnsCsv(RomList()), kHeader);
}

// The file is UTF-8 throughout, and each cell the text the lister writes: a name keeps
// no control character, a made-up title keeps its line end inside quotes, a
// Windows-31J file name reads as such, and a byte that starts no character becomes
// U+FFFD.
TEST(AllColumnsCsv, CellsAreTheListersTextsAsValidUtf8) {
    RomList list;
    // The s suffix keeps both NULs in the licence; a plain literal would end at the first.
    list.InsertTop("ctl\x01\r\n.gb",
                   Record("A\r\nB", "51.\0\0(UnKnown)"s, "/r/\x83\x7C\x83\x50.gb"));
    // 0xC3 opens a two-byte UTF-8 sequence, but a space follows, so that byte alone is replaced.
    list.SetDatVerdict(1, "bad \xC3 byte", DatCheck::Bad);
    const std::string csv = AllColumnsCsv(list);
    EXPECT_EQ(csv, kHeader +
                       "ctl\uFFFD\uFFFD\uFFFD.gb,32768,\"A\r\nB\",No,Yes,ROM ONLY,256Kbit,None,"
                       "Japan,51.\0\0(UnKnown),0,00C35001,OK,OK(91),OK(12345),/r/ポケ.gb,,,"
                       "bad \uFFFD byte,BAD\r\n"s);
}

class SaveAllColumnsTest : public test::TempFolderTest {};

TEST_F(SaveAllColumnsTest, ReplacesTheChosenFileWholeOrNotAtAll) {
    RomList list;
    list.InsertTop("a.gb", Record("A", "0(UnKnown)", "/r/a.gb"));
    const std::string target = Path("全部.csv");
    // Far longer than the new CSV, so any old bytes left behind it would show.
    WriteAll(folder_ / "全部.csv", std::string(100000, 'x'));
    const SaveOutcome saved = SaveAllColumns(list, target);
    EXPECT_EQ(saved.kind, SaveOutcome::Kind::Saved);
    EXPECT_EQ(saved.path, target);
    EXPECT_EQ(ReadAll(folder_ / "全部.csv"), AllColumnsCsv(list));

    // A save that cannot make its new file leaves the earlier one as it was.
    list.InsertTop("b.gb", Record("B", "0(UnKnown)", "/r/b.gb"));
    // The callback stands in for creating the new file and reports a full disk.
    const SaveOutcome failed =
        SaveAllColumns(list, target, [](const std::string&) { return std::optional<int>(ENOSPC); });
    EXPECT_EQ(failed.kind, SaveOutcome::Kind::Failed);
    ASSERT_TRUE(failed.error.has_value());
    EXPECT_EQ(failed.error->what, Failure::Create);
    EXPECT_EQ(failed.error->path, target);
    // The list has two rows by now, so its text differs from the one-row file saved before.
    EXPECT_NE(ReadAll(folder_ / "全部.csv"), AllColumnsCsv(list));
    // Neither save leaves a temporary file behind.
    EXPECT_EQ(FilesIn(folder_), (std::set<std::string>{"全部.csv"}));
}

}  // namespace
}  // namespace zider
