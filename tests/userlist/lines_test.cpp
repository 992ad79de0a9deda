/*
 * Checks the text built from a RomList: one row joined with commas, the same line given when a row
 * is selected, the report of rows whose name still ends like a ROM file, and the count of rows the
 * DATs do not know. Lists come from short Row values through MakeList, so a position in a test is
 * the place of the row in its braces, counted from 1. The table-driven cases run through
 * parameterized suites, with each case described by its what text.
 */
#include "userlist/lines.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "support/case_name.h"

namespace zider {
namespace {

struct Row {
    std::string name;
    std::string cartName;
    std::string checkSum;
};

// Rows in display order, position 1 first.
RomList MakeList(const std::vector<Row>& rows) {
    RomList list;
    // InsertTop puts each record at position 1 and pushes the earlier ones down, so the rows go in
    // backwards. For a, b, c the inserts are c, b, a, which leaves a at position 1.
    for (auto it = rows.rbegin(); it != rows.rend(); ++it) {
        RomRecord record;
        record.FileSize = 32768;
        record.CartName = it->cartName;
        record.CGB = "No";
        record.CheckSum = it->checkSum;
        record.FilePath = "/roms/" + it->name;
        list.InsertTop(it->name, record);
    }
    return list;
}

// The remark is the fourth field of the line. Its comma stays even when it is empty, so such a
// line ends in a comma.
struct LineCase {
    const char* what;
    Row row;
    std::string remark;
    std::string expected;
};

// GoogleTest finds this overload through the namespace of its argument, so it has to stay in the
// same namespace as LineCase.
void PrintTo(const LineCase& c, std::ostream* os) {
    *os << c.what;
}

class UserListLineTest : public testing::TestWithParam<LineCase> {};

TEST_P(UserListLineTest, JoinsTheFieldsWithCommas) {
    const LineCase& c = GetParam();
    const RomList list = MakeList({c.row});
    EXPECT_EQ(UserListLine(list, 1, c.remark), c.expected);
}

// The third field is the five characters after the opening parenthesis of the checksum text:
// OK(04660) gives 04660, while BAD(4660.CALC=... gives 4660. with the dot.
INSTANTIATE_TEST_SUITE_P(
    Lines, UserListLineTest,
    testing::Values(
        LineCase{"no remark", {"sample.gb", "SAMPLE", "OK(04660)"}, "", "sample.gb,SAMPLE,04660,"},
        LineCase{"a remark",
                 {"sample.gb", "SAMPLE", "OK(04660)"},
                 "sample.gb",
                 "sample.gb,SAMPLE,04660,sample.gb"},
        LineCase{"the key of a bad checksum",
                 {"bad.gb", "BADSUM", "BAD(4660.CALC=4661(-1))"},
                 "",
                 "bad.gb,BADSUM,4660.,"},
        // Taken as the list shows it: no quoting, no escaping.
        LineCase{"commas, quotes and blanks as they are",
                 {"a, \"b\".gbc", " T ", "OK(00001)"},
                 "r",
                 "a, \"b\".gbc, T ,00001,r"},
        LineCase{
            "Japanese name, empty title", {"ゼルダ.gb", "", "OK(65535)"}, "", "ゼルダ.gb,,65535,"}),
    test::NamedByWhat());

// Positions count from 1, so in a list of one row both 0 and 2 lie just outside.
TEST(UserListLine, PositionWithoutARowGivesNoLine) {
    const RomList list = MakeList({{"a.gb", "A", "OK(00001)"}});
    EXPECT_EQ(UserListLine(list, 0, ""), "");
    EXPECT_EQ(UserListLine(list, 2, ""), "");
}

TEST(ShowSelectedRow, RecordsThePositionAndGivesTheLine) {
    RomList list = MakeList({{"first.gb", "FIRST", "OK(00001)"},
                             {"sample.gb", "SAMPLE", "OK(04660)"},
                             {"third.gb", "THIRD", "OK(00003)"}});
    EXPECT_EQ(ShowSelectedRow(list, 2), "sample.gb,SAMPLE,04660,");
    EXPECT_EQ(list.SelectedIndex(), 2);
    EXPECT_EQ(ShowSelectedRow(list, 3), "third.gb,THIRD,00003,");
    EXPECT_EQ(list.SelectedIndex(), 3);

    // A position without a row gives an empty line and must leave the earlier selection alone,
    // hence still 3 after both calls.
    EXPECT_EQ(ShowSelectedRow(list, 4), "");
    EXPECT_EQ(ShowSelectedRow(list, 0), "");
    EXPECT_EQ(list.SelectedIndex(), 3);
}

// The expected text is the whole report: each found line ends in CRLF, then come a blank line and
// the count. With nothing found, a single message replaces all of it.
struct SearchCase {
    const char* what;
    std::vector<Row> rows;
    std::string expected;
};

void PrintTo(const SearchCase& c, std::ostream* os) {
    *os << c.what;
}

class SearchTest : public testing::TestWithParam<SearchCase> {};

TEST_P(SearchTest, ListsTheRowsStillNamedLikeFiles) {
    const SearchCase& c = GetParam();
    const RomList list = MakeList(c.rows);
    EXPECT_EQ(SearchNotInList(list), c.expected) << c.what;
    // A second search starts afresh.
    EXPECT_EQ(SearchNotInList(list), c.expected) << c.what;
}

// In the last case three of seven rows match. The ending is compared without regard to case and
// needs no dot, so testgbc counts, yet names are printed as stored. The bare gb is too short, and
// .bak and .gba end otherwise.
INSTANTIATE_TEST_SUITE_P(
    Search, SearchTest,
    testing::Values(
        SearchCase{"one row",
                   {{"sample.gb", "SAMPLE", "OK(04660)"}},
                   "sample.gb,SAMPLE,04660,sample.gb\r\n\r\n1個検出"},
        SearchCase{"an empty list", {}, "みつかりません。"},
        SearchCase{"every row named by the user list",
                   {{"Sample Game", "SAMPLE", "OK(04660)"}, {"Zelda", "ZELDA", "OK(01234)"}},
                   "みつかりません。"},
        SearchCase{"display order, lower-casing, and names too short or ending otherwise",
                   {{"GAME.GBC", "GAME", "OK(00010)"},
                    {"gb", "SHORT", "OK(00020)"},
                    {"Named Game", "NAMED", "OK(00030)"},
                    {"testgbc", "TEST", "BAD(4660.CALC=4661(-1))"},
                    {"game.gb.bak", "BAK", "OK(00040)"},
                    {"game.gba", "GBA", "OK(00050)"},
                    {"x.Gb", "X", "OK(00060)"}},
                   "GAME.GBC,GAME,00010,GAME.GBC\r\n"
                   "testgbc,TEST,4660.,testgbc\r\n"
                   "x.Gb,X,00060,x.Gb\r\n"
                   "\r\n3個検出"}),
    test::NamedByWhat());

// The found name is repeated as the remark, and both follow the current display name. Known A
// drops out because it no longer ends in gb or gbc.
TEST(SearchNotInList, FollowsRenamesAndChangesNothing) {
    RomList list = MakeList({{"a.gb", "A", "OK(00001)"}, {"b.gbc", "B", "OK(00002)"}});
    list.SetName(1, "Known A");
    list.SetSelectedIndex(2);
    EXPECT_EQ(SearchNotInList(list), "b.gbc,B,00002,b.gbc\r\n\r\n1個検出");
    // A display name that happens to end like a file name is reported as well.
    list.SetName(2, "Pokémon GBC");
    EXPECT_EQ(SearchNotInList(list), "Pokémon GBC,B,00002,Pokémon GBC\r\n\r\n1個検出");
    EXPECT_EQ(list.Name(1), "Known A");
    EXPECT_EQ(list.SelectedIndex(), 2);
}

// The line the search adds while DATs are loaded counts the rows whose bytes they do
// not know, also those that only share an entry's name (BAD); rows they know, as a
// good or a bad dump, and rows never judged are not counted.
TEST(NotInDatsLine, CountsTheRowsTheDatsDoNotKnow) {
    RomList list = MakeList({{"a.gb", "A", "OK(00001)"},
                             {"b.gb", "B", "OK(00002)"},
                             {"c.gb", "C", "OK(00003)"},
                             {"d.gb", "D", "OK(00004)"},
                             {"e.gb", "E", "OK(00005)"},
                             {"f.gb", "F", "OK(00006)"}});
    // Before any verdict is set the count is 0, but the line is still given, led by its own line
    // break.
    EXPECT_EQ(NotInDatsLine(list), "\r\nDATに無いもの: 0個");
    list.SetDatVerdict(1, "", DatCheck::Unknown);
    list.SetDatVerdict(2, "Game B", DatCheck::Ok);
    list.SetDatVerdict(3, "Game C", DatCheck::Bad);
    list.SetDatVerdict(4, "Game D", DatCheck::BadDump);
    list.SetDatVerdict(5, "", DatCheck::Unknown);
    // Rows 1 and 5 (Unknown) and 3 (Bad) make the 3; row 6 has no verdict and stays out.
    EXPECT_EQ(NotInDatsLine(list), "\r\nDATに無いもの: 3個");
    EXPECT_EQ(NotInDatsLine(RomList{}), "\r\nDATに無いもの: 0個");
}

}  // namespace
}  // namespace zider
