/*
 * Checks the way from the bytes of gb.dat to the name offered for a row: the text is decoded, cut
 * into fields, grouped by four into records, and searched by title and checksum key. The parse
 * cases run against both the bare reader and the UserList store, so the two cannot drift apart.
 * The file tests cover state that spans calls: a load, even a failed one, marks the list loaded,
 * and later loads do nothing until ArmUserListReload clears the mark. They write gb.dat into a
 * temporary folder, while the parse and match cases hand over bytes directly.
 */
#include "userlist/user_list.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#ifndef _WIN32
#include <sys/stat.h>
#endif

#include "core/checksum.h"
#include "core/codepage.h"
#include "core/paths.h"
#include "core/utf8.h"
#include "list/rom_list.h"
#include "support/case_name.h"
#include "support/fifo_watchdog.h"
#include "support/files.h"
#include "support/temp_folder_test.h"
#include "userlist/lines.h"

namespace zider {
namespace {

namespace fs = std::filesystem;

using Entries = std::vector<UserListEntry>;

// The bytes are built from a string literal, which ends at its first zero byte; a case that holds
// one would need a std::string made with an explicit length.
struct ParseCase {
    const char* what;
    std::string bytes;
    Entries expected;
};

void PrintTo(const ParseCase& c, std::ostream* os) {
    *os << c.what;
}

// Both TEST_P bodies below belong to this suite, so each row of the FieldRules and Text tables
// runs twice, once through ParseUserList and once through the store.
class ParseTest : public testing::TestWithParam<ParseCase> {};

TEST_P(ParseTest, ReadsFields) {
    const ParseCase& c = GetParam();
    EXPECT_EQ(ParseUserList(c.bytes), c.expected) << c.what;
}

// The store keeps its records in a form of its own; it must hold what the reader gives.
TEST_P(ParseTest, TheStoreHoldsTheSameRecords) {
    const ParseCase& c = GetParam();
    UserList list;
    list.LoadFromBytes(c.bytes);
    EXPECT_EQ(list.InputCount(), static_cast<int>(c.expected.size())) << c.what;
    Entries held;
    // Entries() hands out views, so the text is copied into owning strings to compare with the
    // expected records. The order of the four fields must match the order in UserListEntry.
    for (const UserListEntryView e : list.Entries()) {
        held.push_back({std::string(e.displayName), std::string(e.cartName), std::string(e.sumKey),
                        std::string(e.remark)});
    }
    EXPECT_EQ(held, c.expected) << c.what;
}

// Fields fill records of four, whatever the line ends do. In the shifting case the empty line adds
// one field to the twelve letters: 13 fields make three full records and a fourth holding L and
// three empty fields. Empty lines at the end of the file are dropped, but empty fields made by
// commas are kept, so ",,," is a record. A quote opens a quoted field only as the first character
// after any blanks, and only if it is closed on the same line; otherwise it is plain text.
INSTANTIATE_TEST_SUITE_P(
    FieldRules, ParseTest,
    testing::Values(
        ParseCase{"the line the lines window writes",
                  "Sample Game,SAMPLE,04660,\r\n",
                  {{"Sample Game", "SAMPLE", "04660", ""}}},
        ParseCase{"no line end after the last record", "A,B,C,D", {{"A", "B", "C", "D"}}},
        ParseCase{"a quoted comma belongs to the field",
                  "\"Zelda, The\",ZELDA,01234,\r\n",
                  {{"Zelda, The", "ZELDA", "01234", ""}}},
        ParseCase{"a record split over two lines", "A,B\r\nC,D\r\n", {{"A", "B", "C", "D"}}},
        ParseCase{
            "an empty line is one empty field and shifts every later field",
            "A,B,C,D\r\n\r\nE,F,G,H\r\nI,J,K,L\r\n",
            {{"A", "B", "C", "D"}, {"", "E", "F", "G"}, {"H", "I", "J", "K"}, {"L", "", "", ""}}},
        ParseCase{"two commas, and a comma before the line end, give empty fields",
                  "A,,C,\r\n,,,\r\n",
                  {{"A", "", "C", ""}, {"", "", "", ""}}},
        ParseCase{"blanks before and after unquoted fields are dropped; a tab is no blank",
                  "  Sample Game  ,\tSAMPLE\t, 04660 ,  x y  \r\n",
                  {{"Sample Game", "\tSAMPLE\t", "04660", "x y"}}},
        ParseCase{"tabs are text wherever they stand",
                  "\tName\t,\t \"T\",K\t ,\t\r\n",
                  {{"\tName\t", "\t \"T\"", "K\t", "\t"}}},
        ParseCase{"quotes keep the blanks inside them",
                  "  \" Name \" ,C,K,\r\n",
                  {{" Name ", "C", "K", ""}}},
        ParseCase{"a doubled quote inside quotes is one quote",
                  "\"Say \"\"Hi\"\"\",C,K,\"\"\r\n",
                  {{"Say \"Hi\"", "C", "K", ""}}},
        ParseCase{"text after the closing quote is kept",
                  "\"Zelda, The\" DX ,C,K,R\r\n",
                  {{"Zelda, The DX", "C", "K", "R"}}},
        ParseCase{"a quote in the middle of an unquoted field is text",
                  "12\" Disk,C,K,R\r\n",
                  {{"12\" Disk", "C", "K", "R"}}},
        ParseCase{"a quote not closed on its line is text; the next line is intact",
                  "\"Broken,C,K,R\r\nN,C2,K2,R2\r\n",
                  {{"\"Broken", "C", "K", "R"}, {"N", "C2", "K2", "R2"}}},
        ParseCase{"a quote never closed before the end of the file",
                  "A,B,C,\"open",
                  {{"A", "B", "C", "\"open"}}},
        ParseCase{
            "LF line ends", "A,B,C,D\nE,F,G,H\n", {{"A", "B", "C", "D"}, {"E", "F", "G", "H"}}},
        ParseCase{"lone CR line ends",
                  "A,B,C,D\rE,F,G,H\r",
                  {{"A", "B", "C", "D"}, {"E", "F", "G", "H"}}},
        ParseCase{"LF then CR is two line ends, so an empty field",
                  "A,B,C,D\n\rE,F,G,H",
                  {{"A", "B", "C", "D"}, {"", "E", "F", "G"}, {"H", "", "", ""}}},
        ParseCase{"a last record cut short keeps its fields",
                  "A,B,C,D\r\nE,F",
                  {{"A", "B", "C", "D"}, {"E", "F", "", ""}}},
        ParseCase{"empty lines at the end add no record",
                  "A,B,C,D\r\n\r\n \r\n\r\n",
                  {{"A", "B", "C", "D"}}},
        ParseCase{"a short record followed by empty lines",
                  "A,B\r\n\r\n\r\n\r\n\r\n\r\n",
                  {{"A", "B", "", ""}}},
        ParseCase{"five fields: the fifth starts a record",
                  "A,B,C,D,E\r\n",
                  {{"A", "B", "C", "D"}, {"E", "", "", ""}}},
        ParseCase{"an empty file", "", {}},
        ParseCase{"a tab among empty lines at the end is a field",
                  "  \r\n\t\r\n\n",
                  {{"", "\t", "", ""}}},
        ParseCase{"only blanks and empty lines", "  \r\n \r\n\n", {}}),
    test::NamedByWhat());

// A byte order mark decides for UTF-8. Without one, a three-byte sequence does, and text with only
// two-byte sequences is read as Windows-31J, since pairs such as C4 B3 are valid in both. After a
// mark, broken bytes turn into U+FFFD: the cut sequence E3 82 gives two of them. In the last case
// the lone lead byte 81 becomes one character and the comma after it still separates fields. Some
// literals are split because a hex escape would otherwise swallow a following A or B as another
// digit.
INSTANTIATE_TEST_SUITE_P(
    Text, ParseTest,
    testing::Values(
        // ゼルダ and 表ソ in Shift_JIS; 0x5C, a backslash on its own, is a trail byte
        // in both 表 and ソ.
        ParseCase{"Windows-31J",
                  "\x83\x5B\x83\x8B\x83\x5F,ZELDA,01234,\x95\x5C\x83\x5C\r\n",
                  {{"ゼルダ", "ZELDA", "01234", "表ソ"}}},
        ParseCase{"Windows-31J half-width katakana",
                  "\xBB\xDD\xCC\xDF\xD9,S,K,\r\n",
                  {{"ｻﾝﾌﾟﾙ", "S", "K", ""}}},
        ParseCase{"UTF-8 without a byte order mark",
                  "ゼルダ,ZELDA,01234,表ソ\r\n",
                  {{"ゼルダ", "ZELDA", "01234", "表ソ"}}},
        ParseCase{"UTF-8 with a byte order mark, which is no part of the first field",
                  "\xEF\xBB\xBFSample,SAMPLE,04660,\r\n",
                  {{"Sample", "SAMPLE", "04660", ""}}},
        ParseCase{"byte order mark and Japanese",
                  "\xEF\xBB\xBF\"ゼルダ, 伝説\",ZELDA,01234,\n",
                  {{"ゼルダ, 伝説", "ZELDA", "01234", ""}}},
        ParseCase{"broken UTF-8 after a byte order mark is replaced, not passed on",
                  "\xEF\xBB\xBF"
                  "A\xFF"
                  "B,\xE3\x82,K,\r\n",
                  {{"A\xEF\xBF\xBD"
                    "B",
                    "\xEF\xBF\xBD\xEF\xBF\xBD", "K", ""}}},
        // ﾄｳ is C4 B3, which is also valid UTF-8 for U+0133.
        ParseCase{"Windows-31J half-width katakana that happen to form two-byte UTF-8",
                  "\xC4\xB3,TOU,00001,\xC4\xB3\xC4\xB3\r\n",
                  {{"ﾄｳ", "TOU", "00001", "ﾄｳﾄｳ"}}},
        ParseCase{"a three-byte sequence anywhere makes the whole file UTF-8",
                  "\xC4\xB3,TOU,00001,\r\nゼルダ,ZELDA,01234,\r\n",
                  {{"\xC4\xB3", "TOU", "00001", ""}, {"ゼルダ", "ZELDA", "01234", ""}}},
        ParseCase{"a byte order mark makes two-byte sequences UTF-8",
                  "\xEF\xBB\xBF\xC4\xB3,TOU,00001,\r\n",
                  {{"\xC4\xB3", "TOU", "00001", ""}}},
        ParseCase{"a Windows-31J character whose lead byte stands before a comma",
                  "\x81,B,C,D\r\n",
                  {{"\xE3\x83\xBB", "B", "C", "D"}}}),
    test::NamedByWhat());

// Random bytes reach mixes of quotes, line ends and broken sequences that the tables do not list.
// The fixed seed repeats the same 200 inputs of 300 bytes on each run with a given standard
// library. Only the form of the fields is checked, as there is no expected text for such input.
TEST(ParseUserList, EveryFieldIsUtf8WithoutLineEnds) {
    std::mt19937 random(7);
    std::uniform_int_distribution<int> byte(0, 255);
    for (int round = 0; round < 200; ++round) {
        std::string bytes;
        for (int i = 0; i < 300; ++i) {
            bytes += static_cast<char>(byte(random));
        }
        for (const UserListEntry& e : ParseUserList(bytes)) {
            for (const std::string* f : {&e.displayName, &e.cartName, &e.sumKey, &e.remark}) {
                EXPECT_TRUE(utf8::IsValid(*f));
                EXPECT_EQ(f->find_first_of("\r\n"), std::string::npos);
            }
        }
    }
}

TEST(UserList, LoadsEveryRecordBeyondThreeThousand) {
    std::string bytes;
    for (int i = 1; i <= 5000; ++i) {
        bytes += "Game " + std::to_string(i) + ",TITLE" + std::to_string(i) + ",04660,\r\n";
    }
    UserList list;
    list.LoadFromBytes(bytes);
    EXPECT_EQ(list.InputCount(), 5000);
    // Record 3001 is the first one past three thousand and 5000 is the last. All records share one
    // key, so the title alone tells them apart.
    EXPECT_EQ(list.FindDisplayName("TITLE3001", "04660"), "Game 3001");
    EXPECT_EQ(list.FindDisplayName("TITLE5000", "04660"), "Game 5000");
}

// expected separates two outcomes that look alike on screen: an empty string is a record found
// with an empty display name, while nullopt means that no record matched.
struct MatchCase {
    const char* what;
    std::string cartName;
    std::string key;
    std::optional<std::string> expected;
};

void PrintTo(const MatchCase& c, std::ostream* os) {
    *os << c.what;
}

class MatchTest : public testing::TestWithParam<MatchCase> {};

TEST_P(MatchTest, FindsTheFirstExactMatch) {
    UserList list;
    // The first two records share title and key, so only file order can choose between them. The
    // third has the same title under the key of a mismatching checksum. The quotes around PAD keep
    // its blanks, which the reader would drop from an unquoted field.
    list.LoadFromBytes(
        "Sample Game,SAMPLE,04660,\r\n"
        "Later Duplicate,SAMPLE,04660,\r\n"
        "Bad Dump,SAMPLE,4660.,\r\n"
        ",NONAME,00001,\r\n"
        "Spaced,\" PAD \",00002,\r\n");
    const MatchCase& c = GetParam();
    EXPECT_EQ(list.FindDisplayName(c.cartName, c.key), c.expected) << c.what;
}

// Title and key must both be equal, character for character. No field the reader gives can hold a
// line end, so a title asked for with \n inside it has nothing to match.
INSTANTIATE_TEST_SUITE_P(
    Matching, MatchTest,
    testing::Values(MatchCase{"the first of two equal records", "SAMPLE", "04660", "Sample Game"},
                    MatchCase{"key of a mismatching checksum", "SAMPLE", "4660.", "Bad Dump"},
                    MatchCase{"title equal, key different", "SAMPLE", "04661", std::nullopt},
                    MatchCase{"title differs in letter case", "Sample", "04660", std::nullopt},
                    MatchCase{"nothing trimmed from the title", "SAMPLE ", "04660", std::nullopt},
                    MatchCase{"quoted blanks are part of the title", " PAD ", "00002", "Spaced"},
                    MatchCase{"an empty display name is a match", "NONAME", "00001", ""},
                    MatchCase{"the joining character cannot fake a match", "SAMPLE\n04660", "",
                              std::nullopt},
                    MatchCase{"empty title and key", "", "", std::nullopt}),
    test::NamedByWhat());

TEST(UserList, NamesTheRowsOfTheSampleLine) {
    UserList list;
    list.LoadFromBytes("Sample Game,SAMPLE,04660,\r\n");
    EXPECT_EQ(list.FindDisplayName("SAMPLE", ChecksumKey("OK(04660)")), "Sample Game");
    // The key of this text is "4660.", which differs from the stored "04660". A row with a bad
    // checksum therefore does not take the name listed for the good one.
    EXPECT_EQ(list.FindDisplayName("SAMPLE", ChecksumKey("BAD(4660.CALC=4661(-1))")), std::nullopt);
}

// The index must give exactly what a pass over the records in file order gives.
TEST(UserList, IndexAgreesWithAPassInFileOrder) {
    std::mt19937 random(11);
    std::uniform_int_distribution<int> pick(0, 5);
    // The values differ by letter case, a trailing blank, a leading zero or a full stop, or are
    // empty, so an index that trims, folds or treats keys as numbers would disagree with the plain
    // pass.
    const char* titles[] = {"A", "B", "a", "", "A ", "AB"};
    const char* keys[] = {"1", "2", "", "1.", "01", "12345"};
    for (int round = 0; round < 50; ++round) {
        std::string bytes;
        // Six titles and six keys make 36 pairs, so 40 records hold at least one repeated pair in
        // every round. The numbered names N0 to N39 show which of the duplicates was returned. The
        // quotes keep the blank at the end of "A ".
        for (int i = 0; i < 40; ++i) {
            bytes += "N" + std::to_string(i) + ",\"" + titles[pick(random)] + "\",\"" +
                     keys[pick(random)] + "\",\r\n";
        }
        UserList list;
        list.LoadFromBytes(bytes);
        for (const char* t : titles) {
            for (const char* k : keys) {
                // Stays nullopt when no record has the pair, which is then what the index must
                // answer too. The break keeps the first match, as a later duplicate must not win.
                std::optional<std::string> linear;
                for (const UserListEntryView e : list.Entries()) {
                    if (e.cartName == t && e.sumKey == k) {
                        linear = e.displayName;
                        break;
                    }
                }
                EXPECT_EQ(list.FindDisplayName(t, k), linear) << t << "/" << k;
            }
        }
    }
}

// A header title may hold tabs; the line offered for its row must name it again.
TEST(UserList, NamesARowByTheLineItsTitleWithTabsGives) {
    // A tab at the start, at the end and in the middle, the last together with a blank. If the
    // reader dropped tabs around a field as it drops blanks, the first two titles would no longer
    // equal the row's own.
    for (const char* title : {"\tTAB", "TAB\t", "T\tA B"}) {
        RomRecord record;
        record.CartName = title;
        record.CheckSum = "OK(04660)";
        RomList rows;
        rows.InsertTop("tab.gb", record);
        UserList list;
        // UserListLine gives no line end, so one is added here to form a complete line of the
        // file. For the first title the text is tab.gb, then the tab and TAB, then 04660 and an
        // empty remark.
        list.LoadFromBytes(UserListLine(rows, 1, "") + "\r\n");
        EXPECT_EQ(list.FindDisplayName(rows.Text(1, Column::CartName),
                                       ChecksumKey(rows.Text(1, Column::CheckSum))),
                  "tab.gb")
            << testing::PrintToString(std::string(title));
    }
}

class UserListFileTest : public test::TempFolderTest {
  protected:
    // Replaces the content of gb.dat on disk only. A UserList that is already loaded does not
    // notice until its reload is armed.
    void Write(const std::string& bytes) const { test::WriteAll(folder_ / "gb.dat", bytes); }
};

// No gb.dat is an ordinary state: no error is returned and the list still counts as loaded, with
// zero records.
TEST_F(UserListFileTest, MissingFileIsAnEmptyListSilently) {
    UserList list;
    EXPECT_EQ(list.LoadUserList(Folder()), std::nullopt);
    EXPECT_TRUE(list.ListLoaded());
    EXPECT_EQ(list.InputCount(), 0);
}

TEST_F(UserListFileTest, FolderNamedGbDatIsAnErrorShownOnce) {
    // On Linux a folder can be opened for reading and fails only when it is read, so a successful
    // open alone does not prove that there is a file.
    fs::create_directory(folder_ / "gb.dat");
    UserList list;
    const std::optional<Error> error = list.LoadUserList(Folder());
    ASSERT_TRUE(error.has_value());
    EXPECT_EQ(error->path, UserListPath(Folder()));
    EXPECT_TRUE(list.ListLoaded());
    EXPECT_EQ(list.InputCount(), 0);
    // Marked loaded before the file was opened, so the next drop does not ask again.
    EXPECT_EQ(list.LoadUserList(Folder()), std::nullopt);
}

TEST_F(UserListFileTest, UnreadableFileIsAnError) {
    Write("Sample Game,SAMPLE,04660,\r\n");
    fs::permissions(folder_ / "gb.dat", fs::perms::none);
    // Root, for one, can read a file without any permission bits. Opening it here first finds that
    // out, and the test is skipped instead of failing on the missing error.
    if (std::ifstream(folder_ / "gb.dat").good()) {
        GTEST_SKIP() << "running with rights that read any file";
    }
    UserList list;
    const std::optional<Error> error = list.LoadUserList(Folder());
    ASSERT_TRUE(error.has_value());
    EXPECT_EQ(error->path, UserListPath(Folder()));
    EXPECT_EQ(list.InputCount(), 0);
}

#ifndef _WIN32
// Kinds of "gb.dat" that exist but give no file to read, even with every right.
TEST_F(UserListFileTest, PipeOrLinkLoopIsAnErrorNotAHang) {
    for (const bool pipe : {true, false}) {
        // The second round has to clear away the pipe of the first. In the first round there is
        // nothing to remove, which fs::remove reports by its result and not by throwing. It
        // removes a link itself, never the target.
        fs::remove(folder_ / "gb.dat");
        if (pipe) {
            // Opening a pipe for reading normally blocks until somebody opens it for writing, and
            // nobody does here.
            ASSERT_EQ(::mkfifo((folder_ / "gb.dat").c_str(), 0600), 0);
        } else {
            // The relative target is resolved in the folder of the link, so the link points to
            // itself and following it ends in an error.
            fs::create_symlink("gb.dat", folder_ / "gb.dat");
        }
        // Must be new in each round: a list that already failed on the pipe counts as loaded and
        // would return no error for the link.
        UserList list;
        std::optional<Error> error;
        // Runs the load under a time limit, so a blocking open shows up as a failed test. The
        // error is captured by reference to be checked after the call.
        ASSERT_TRUE(test::AnswersInTime((folder_ / "gb.dat").string(),
                                        [&] { error = list.LoadUserList(Folder()); }));
        ASSERT_TRUE(error.has_value()) << (pipe ? "pipe" : "link loop");
        EXPECT_EQ(error->path, UserListPath(Folder()));
        EXPECT_EQ(list.InputCount(), 0);
    }
}
#endif

TEST_F(UserListFileTest, FileOverTheLimitIsRefusedWhole) {
    // A valid record stands at the head of the file, so a reader that stopped at the limit and
    // kept what it had would find SAMPLE. The checks below demand that nothing is kept.
    Write("Sample Game,SAMPLE,04660,\r\n");
    // Sparse: the size is there without the bytes.
    fs::resize_file(folder_ / "gb.dat", (std::uintmax_t{256} << 20) + 1);
    UserList list;
    const std::optional<Error> error = list.LoadUserList(Folder());
    ASSERT_TRUE(error.has_value());
    EXPECT_EQ(error->what, Failure::TooLarge);
    EXPECT_EQ(error->path, UserListPath(Folder()));
    EXPECT_TRUE(list.ListLoaded());
    EXPECT_EQ(list.InputCount(), 0);
    EXPECT_EQ(list.FindDisplayName("SAMPLE", "04660"), std::nullopt);
    // The refusal counts as a load as well, so a second call returns no error although the file is
    // still too large.
    EXPECT_EQ(list.LoadUserList(Folder()), std::nullopt);
}

TEST_F(UserListFileTest, ReadsOnlyAgainAfterTheReloadIsArmed) {
    Write("Old Name,SAMPLE,04660,\r\n");
    UserList list;
    EXPECT_EQ(list.LoadUserList(Folder()), std::nullopt);
    EXPECT_EQ(list.FindDisplayName("SAMPLE", "04660"), "Old Name");

    // The file changes on disk, but the list is still marked loaded: the next call reads nothing
    // and the old name stays.
    Write("New Name,SAMPLE,04660,\r\nOther,OTHER,00001,\r\n");
    EXPECT_EQ(list.LoadUserList(Folder()), std::nullopt);
    EXPECT_EQ(list.FindDisplayName("SAMPLE", "04660"), "Old Name");

    // Arming takes effect at once. The old records are gone before anything new is read, so a
    // lookup between arming and loading finds no name.
    list.ArmUserListReload();
    EXPECT_FALSE(list.ListLoaded());
    EXPECT_EQ(list.InputCount(), 0);
    EXPECT_EQ(list.FindDisplayName("SAMPLE", "04660"), std::nullopt);

    EXPECT_EQ(list.LoadUserList(Folder()), std::nullopt);
    EXPECT_EQ(list.InputCount(), 2);
    EXPECT_EQ(list.FindDisplayName("SAMPLE", "04660"), "New Name");
}

// Goes from three records to one. The count shows that the records were replaced, and the lookup
// of T3 shows that the index kept no entry for a record that is gone.
TEST_F(UserListFileTest, ShorterReloadLeavesNoOldRecords) {
    Write("A,T1,K,\r\nB,T2,K,\r\nC,T3,K,\r\n");
    UserList list;
    list.LoadUserList(Folder());
    Write("A,T1,K,\r\n");
    list.ArmUserListReload();
    list.LoadUserList(Folder());
    EXPECT_EQ(list.InputCount(), 1);
    EXPECT_EQ(list.FindDisplayName("T3", "K"), std::nullopt);
}

// The same Shift_JIS bytes as in the parse table, this time from disk, so the load must pass them
// to the decoder unchanged.
TEST_F(UserListFileTest, ReadsTheFileAsBytes) {
    Write("\x83\x5B\x83\x8B\x83\x5F,ZELDA,01234,\r\n");
    UserList list;
    list.LoadUserList(Folder());
    EXPECT_EQ(list.FindDisplayName("ZELDA", "01234"), "ゼルダ");
}

TEST(UserList, BytesLoadedCountAsTheLoad) {
    UserList list;
    list.LoadFromBytes("A,T,K,\r\n");
    EXPECT_TRUE(list.ListLoaded());
    // A load from a folder without gb.dat must not drop what the bytes gave.
    EXPECT_EQ(list.LoadUserList((fs::temp_directory_path() / "zider_no_such_folder").string()),
              std::nullopt);
    EXPECT_EQ(list.InputCount(), 1);
}

TEST(EditorCommandLine, WindowsFormWithoutDoubledBackslash) {
    EXPECT_EQ(EditorCommandLine("C:\\Program Files\\Zider"),
              "notepad C:\\Program Files\\Zider\\gb.dat");
    // A drive root already ends in a backslash, so none is added; the folder above has none and
    // gets one.
    EXPECT_EQ(EditorCommandLine("D:\\"), "notepad D:\\gb.dat");
}

// Compares with JoinPath instead of a fixed text, so the check holds whichever separator the
// platform uses.
TEST(UserListPath, JoinsWithTheSeparator) {
    EXPECT_EQ(UserListPath("/opt/zider"), JoinPath("/opt/zider", "gb.dat"));
}

}  // namespace
}  // namespace zider
