/*
 * Checks the ROM list model through its public calls alone: rows go in at the top, are read back
 * by positions counted from 1, and are sorted, renamed, judged, deleted and cleared. Small
 * builders make records and fill lists, so that a test can state the expected order of names from
 * top to bottom. Much of what is checked is state that outlives a single call: the one sort
 * direction shared by the columns, the selected position, the row ids and the index of paths. An
 * observer that logs the row count with each notification shows whether it came before or after
 * the change.
 */
#include "list/rom_list.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "support/records.h"

namespace zider {
namespace {

// The size travels as a number and the other fourteen cells as texts in column order, from the
// cart name in column 2 to the path in column 15. The order of the list matters: a text put
// elsewhere in it would land in another field.
RomRecord Record(std::string path, std::string cartName = "TITLE", std::int64_t size = 32768,
                 std::string cgb = "No") {
    return test::RecordOfTexts(
        size, {std::move(cartName), "No", std::move(cgb), "ROM ONLY", "256Kbit", "None", "Japan",
               "0(UnKnown)", "0", "00C35001", "OK", "OK", "OK(12345)", std::move(path)});
}

// Reads positions 1 to Count, so the result runs from the top row to the bottom one and an empty
// list gives an empty vector.
std::vector<std::string> Names(const RomList& list) {
    std::vector<std::string> names;
    for (int i = 1; i <= list.Count(); ++i) {
        names.push_back(list.Name(i));
    }
    return names;
}

// Inserts the names so that they end up top to bottom in the order given.
void Fill(RomList& list, const std::vector<std::string>& topToBottom) {
    // InsertTop puts each row above the ones before it, so the names go in from last to first: for
    // c, a, b the calls are b, a, c, and c ends in row 1.
    for (auto it = topToBottom.rbegin(); it != topToBottom.rend(); ++it) {
        list.InsertTop(*it, Record("/roms/" + *it));
    }
}

using Names_ = std::vector<std::string>;

TEST(RomList, InsertTopPutsTheNewRowFirstWithEveryCell) {
    RomList list;
    list.InsertTop("a.gb", Record("/r/a.gb"));
    // Three billion is beyond a signed 32-bit integer, so a size narrowed anywhere on its way to
    // the cell would show here.
    RomRecord b = Record("/r/b.gb", "BEE", 3'000'000'000LL, "Yes");
    b.InfoSum = "NG(5A)";  // every field distinct, so a field in the wrong column shows
    list.InsertTop("b.gb", b);

    ASSERT_EQ(list.Count(), 2);
    EXPECT_EQ(Names(list), (Names_{"b.gb", "a.gb"}));
    const std::vector<std::string> expected = {
        "3000000000", "BEE", "No",       "Yes", "ROM ONLY", "256Kbit",   "None",    "Japan",
        "0(UnKnown)", "0",   "00C35001", "OK",  "NG(5A)",   "OK(12345)", "/r/b.gb", ""};
    // Walks the columns by number, 1 to 16, against a table that starts at index 0; column 0, the
    // name, is not in the table. The checks by enumerator that follow tie some of the names to
    // their numbers, so a column moved in the enum fails too.
    for (int cell = 1; cell <= 16; ++cell) {
        EXPECT_EQ(list.Text(1, static_cast<Column>(cell)), expected[cell - 1]) << "cell " << cell;
    }
    EXPECT_EQ(list.Text(1, Column::Name), "b.gb");
    EXPECT_EQ(list.Text(1, Column::FileSize), "3000000000");
    EXPECT_EQ(list.Text(1, Column::CheckSum), "OK(12345)");
    EXPECT_EQ(list.Text(1, Column::FilePath), "/r/b.gb");
    EXPECT_EQ(list.Text(1, Column::Blank), "");
    EXPECT_EQ(list.Text(2, Column::FilePath), "/r/a.gb");
}

// The text has no separators, padding or unit, and zero and negative sizes are written out like
// others. The number is read back as well, since the row keeps it beside the text.
TEST(RomList, FileSizeIsPlainDecimal) {
    const struct {
        std::int64_t size;
        const char* text;
    } cases[] = {{0, "0"}, {7, "7"}, {32768, "32768"}, {-1, "-1"}, {1LL << 40, "1099511627776"}};
    for (const auto& c : cases) {
        RomList list;
        list.InsertTop("x.gb", Record("/x.gb", "T", c.size));
        EXPECT_EQ(list.Text(1, Column::FileSize), c.text);
        EXPECT_EQ(list.FileSize(1), c.size);
    }
}

// The size, the verdict and the hashes a row holds as values stay with the row's texts through
// a sort by text, a verdict set again, and a deletion above it.
TEST(RomList, TypedValuesStayWithTheirTexts) {
    const struct {
        std::int64_t size;
        DatCheck check;
        const char* checkText;
    } cases[] = {
        {1048576, DatCheck::Ok, "OK"}, {262144, DatCheck::BadDump, "BadDump"},
        {32768, DatCheck::Bad, "BAD"}, {9, DatCheck::Unknown, "UnKnown"},
        {100000, DatCheck::None, ""},
    };
    RomList list;
    for (const auto& c : cases) {
        RomRecord record = Record("/" + std::to_string(c.size), "T", c.size);
        if (c.size != 9) {  // one row without hashes
            // The unsigned product wraps modulo 2^32, and because the factor is odd, different
            // sizes give different values. A hash that strayed to another row is therefore noticed
            // when it is worked out again from that row's size.
            record.CRC32 = static_cast<std::uint32_t>(c.size) * 2654435761u;
            record.SHA1 = Sha1Digest{0xAB, static_cast<std::uint8_t>(c.size)};
        }
        list.InsertTop("n", record);
        list.SetDatVerdict(1, c.checkText, c.check);
    }
    // The first sort of a new list is ascending, and by text the order is 100000, 1048576, 262144,
    // 32768, 9. By number, 9 would come first.
    list.SortByColumn(static_cast<int>(Column::FileSize));
    ASSERT_EQ(list.Text(1, Column::FileSize), "100000") << "sorted by text, not by number";
    // Position 2 is the row of 1048576, whose verdict was Ok. Once row 1, the one of 100000, is
    // deleted, this row moves up to position 1 with its new verdict.
    list.SetDatVerdict(2, "again", DatCheck::Unknown);
    list.SetSelectedIndex(1);
    list.DeleteSelected();
    for (int position = 1; position <= list.Count(); ++position) {
        // Finds the case a row came from by its size text, which is unique among the cases, so the
        // loop needs no knowledge of the order after the sort and the deletion.
        const auto& c = *std::find_if(std::begin(cases), std::end(cases), [&](const auto& k) {
            return std::to_string(k.size) == list.Text(position, Column::FileSize);
        });
        // Only the row judged a second time differs from its table entry, and after the deletion
        // it stands at position 1.
        const DatCheck check = position == 1 ? DatCheck::Unknown : c.check;
        EXPECT_EQ(list.FileSize(position), c.size) << position;
        EXPECT_EQ(list.Check(position), check) << position;
        EXPECT_EQ(list.Text(position, Column::DatCheck), DatCheckText(check)) << position;
        const auto crc = list.Crc32(position);
        const auto sha1 = list.Sha1(position);
        // The optionals must be empty for the row of size 9 and filled for the others. This is
        // asserted before the values are used, because the block below dereferences both hashes
        // after testing only the CRC.
        ASSERT_EQ(crc.has_value(), c.size != 9) << position;
        ASSERT_EQ(sha1.has_value(), c.size != 9) << position;
        EXPECT_EQ(list.Text(position, Column::CRC32), crc ? Crc32Text(*crc) : "") << position;
        EXPECT_EQ(list.Text(position, Column::SHA1), sha1 ? Sha1Text(*sha1) : "") << position;
        if (crc) {
            EXPECT_EQ(*crc, static_cast<std::uint32_t>(c.size) * 2654435761u) << position;
            EXPECT_EQ((*sha1)[1], static_cast<std::uint8_t>(c.size)) << position;
        }
    }
}

// The comparison is exact: a different case, a trailing space or an empty text all give GB, and
// only the very text No gives GB1. The key comes from the record, so renaming the row leaves it
// alone.
TEST(RomList, IconKeyIsMonoOnlyForExactlyNo) {
    const struct {
        const char* cgb;
        const char* key;
    } cases[] = {{"No", "GB1"}, {"Yes", "GB"}, {"no", "GB"},
                 {"No ", "GB"}, {"", "GB"},    {"Yes(Only)", "GB"}};
    for (const auto& c : cases) {
        RomList list;
        list.InsertTop("x.gb", Record("/x.gb", "T", 1, c.cgb));
        EXPECT_EQ(list.IconKey(1), c.key) << "CGB '" << c.cgb << "'";
        list.SetName(1, "renamed");
        EXPECT_EQ(list.IconKey(1), c.key);
    }
}

// There is one direction for the whole list, not one per column. It starts at 1, and each sort
// flips it before use: 0 sorts ascending, 1 descending. The cart names are W for c, X for b and Y
// for a, so ascending by column 2 gives c, b, a.
TEST(RomList, EachSortFlipsTheOneDirectionWhicheverColumn) {
    RomList list;
    // Name and CartName run in opposite orders, so each sort's direction shows.
    list.InsertTop("b", Record("/b", "X"));
    list.InsertTop("c", Record("/c", "W"));
    list.InsertTop("a", Record("/a", "Y"));
    ASSERT_EQ(list.SortOrder(), 1);

    const struct {
        int column;
        int order;
        Names_ names;
    } clicks[] = {
        {0, 0, {"a", "b", "c"}},  // the first click of a run sorts ascending
        {0, 1, {"c", "b", "a"}},  // the same header again: the other way
        {2, 0, {"c", "b", "a"}},  // another header: opposite to the previous sort
        {2, 1, {"a", "b", "c"}}, {0, 0, {"a", "b", "c"}},
    };
    for (const auto& click : clicks) {
        list.SortByColumn(click.column);
        EXPECT_EQ(list.SortOrder(), click.order) << "column " << click.column;
        EXPECT_EQ(Names(list), click.names) << "column " << click.column;
    }
}

// A sort of an empty list must not flip the direction, or the first sort after rows arrive would
// run the wrong way. It stays 1 before the first row and stays 0 after Clear.
TEST(RomList, SortOnAnEmptyListChangesNothing) {
    RomList list;
    list.SortByColumn(0);
    EXPECT_EQ(list.SortOrder(), 1);
    list.InsertTop("a", Record("/a"));
    list.SortByColumn(0);
    EXPECT_EQ(list.SortOrder(), 0);
    list.Clear();
    list.SortByColumn(3);
    EXPECT_EQ(list.SortOrder(), 0);
}

TEST(RomList, SortComparesTextsAsTextNeverAsNumbers) {
    const struct {
        Column column;
        std::vector<std::string> texts;  // the ascending order
    } cases[] = {
        {Column::FileSize, {"1048576", "262144", "32768"}},
        {Column::Name, {"B.gb", "a.gb", "b.gb"}},      // upper case before lower case
        {Column::Name, {"", "abc", "abcd"}},           // a prefix first
        {Column::Name, {"Zelda", "ゼルダ", "ｾﾞﾙﾀﾞ"}},  // code point order
        // Around the eighth byte, zero bytes included.
        {Column::Name,
         {"", std::string("\0", 1), "ab", std::string("ab\0", 3),
          std::string("ab\0\0\0\0\0\0\0", 9), "abcdefgh", "abcdefgh1", "abcdefgh2x", "abcdefgi",
          "b", "\xff"}},
    };
    // A fixed seed makes a failure repeat on the next run. In the last case the texts ab, ab with
    // one zero byte and ab with seven agree in their first eight bytes once short ones are padded
    // with zeros, so length must still decide. The byte 0xff comes last only if bytes compare as
    // unsigned.
    std::mt19937 rng(99);
    for (const auto& c : cases) {
        RomList list;
        std::vector<std::string> shuffled = c.texts;
        std::shuffle(shuffled.begin(), shuffled.end(), rng);
        for (const auto& t : shuffled) {
            RomRecord r = Record("/" + t);
            // The number is set in the record because the size text is made from it. These rows
            // all share the name n, so nothing but the size column can order them.
            if (c.column == Column::FileSize) {
                r.FileSize = std::stoll(t);
            }
            list.InsertTop(c.column == Column::Name ? t : "n", r);
        }
        list.SortByColumn(static_cast<int>(c.column));
        std::vector<std::string> got;
        for (int i = 1; i <= list.Count(); ++i) {
            got.push_back(list.Text(i, c.column));
        }
        EXPECT_EQ(got, c.texts);
    }
}

TEST(RomList, SortIsStableInBothDirections) {
    RomList list;
    // CartName keys top to bottom: B A B A C B, names number the rows.
    const char* keys[] = {"B", "A", "B", "A", "C", "B"};
    // Inserting from the last key to the first puts the row named 1 on top, so each name equals
    // its starting position: key B is on rows 1, 3 and 6, A on 2 and 4, C on 5.
    for (int i = 5; i >= 0; --i) {
        list.InsertTop(std::to_string(i + 1), Record("/" + std::to_string(i), keys[i]));
    }
    list.SortByColumn(2);
    EXPECT_EQ(Names(list), (Names_{"2", "4", "1", "3", "6", "5"}));
    // Descending is not the ascending result turned round, which would give 5, 6, 3, 1, 4, 2. Rows
    // with equal keys keep their order, so the B rows still read 1, 3, 6.
    list.SortByColumn(2);
    EXPECT_EQ(Names(list), (Names_{"5", "1", "3", "6", "2", "4"}))
        << "equal keys keep the order they had before this sort";
    list.SortByColumn(16);  // every text empty: nothing moves
    EXPECT_EQ(Names(list), (Names_{"5", "1", "3", "6", "2", "4"}));
}

// A sort is a single act, not a lasting order: later rows go on top whatever their names. Were the
// list kept sorted, z would stand last instead of second.
TEST(RomList, InsertAfterSortGoesOnTopOfTheSortedRows) {
    RomList list;
    Fill(list, {"c", "a", "b"});
    list.SortByColumn(0);
    list.InsertTop("z", Record("/z"));
    list.InsertTop("0", Record("/0"));
    EXPECT_EQ(Names(list), (Names_{"0", "z", "a", "b", "c"}));
}

// An id stays with its row while the position changes: a moves from 2 to 1 by the sort and back to
// 2 when d goes above it. An id that is gone, and the id 0 that no listed row has, both give
// position 0.
TEST(RomList, RowIdsFollowTheirRows) {
    RomList list;
    Fill(list, {"c", "a", "b"});
    const auto idA = list.RowId(2);
    EXPECT_NE(idA, 0u);
    list.SortByColumn(0);
    EXPECT_EQ(list.PositionOf(idA), 1);
    list.InsertTop("d", Record("/d"));
    EXPECT_EQ(list.PositionOf(idA), 2);
    list.SetSelectedIndex(2);
    list.DeleteSelected();
    EXPECT_EQ(list.PositionOf(idA), 0);
    EXPECT_EQ(list.PositionOf(0), 0);
}

// A selection past the end is first lowered to Count and kept so, and the deletion does not lower
// it again: with 3 rows and 5 selected, row 3 goes and the index stays 3 although 2 rows remain.
// The next deletion bounds it anew. At zero, below zero or on an empty list nothing changes, not
// even the index.
TEST(RomList, DeleteSelectedIsBoundedAndNeverAtZero) {
    const struct {
        int rows;
        int selected;
        int deletes;
        Names_ remaining;  // of rows named 1..rows
        int selectedAfter;
    } cases[] = {
        {3, 5, 1, {"1", "2"}, 3},  // bounded to Count first
        {3, 2, 2, {"1"}, 2},       // the row that moved up goes next
        {3, 3, 2, {"1"}, 2},       // past the end: the last row
        {3, 1, 3, {}, 1},
        {3, 0, 1, {"1", "2", "3"}, 0},  // no row clicked since start-up
        {3, -4, 1, {"1", "2", "3"}, -4},
        {0, 1, 1, {}, 1},  // empty list
        {0, 0, 1, {}, 0},
    };
    for (const auto& c : cases) {
        RomList list;
        Names_ all;
        for (int i = 1; i <= c.rows; ++i) {
            all.push_back(std::to_string(i));
        }
        Fill(list, all);
        list.SetSelectedIndex(c.selected);
        for (int i = 0; i < c.deletes; ++i) {
            list.DeleteSelected();
        }
        EXPECT_EQ(Names(list), c.remaining) << c.rows << " rows, selected " << c.selected;
        EXPECT_EQ(list.SelectedIndex(), c.selectedAfter);
    }
}

// The row named clicked is at position 2 when selected, but the insertion pushes it to 3 and x to
// 2. The deletion goes by position and takes x.
TEST(RomList, SelectedIndexIsAPositionNotARow) {
    RomList list;
    Fill(list, {"x", "clicked"});
    list.SetSelectedIndex(2);
    list.InsertTop("new", Record("/new"));
    list.DeleteSelected();
    EXPECT_EQ(Names(list), (Names_{"new", "clicked"}));
}

// Only the rows and their paths go. The next sort continues from the kept direction, and the
// selected position stays at 2 even though no row is there.
TEST(RomList, ClearKeepsSortOrderAndSelectedIndex) {
    RomList list;
    Fill(list, {"a", "b"});
    list.SortByColumn(0);
    list.SetSelectedIndex(2);
    list.Clear();
    EXPECT_EQ(list.Count(), 0);
    EXPECT_EQ(list.SortOrder(), 0);
    EXPECT_EQ(list.SelectedIndex(), 2);
    EXPECT_FALSE(list.ContainsPath("/roms/a"));
}

// Paths are compared as plain text, without folding case, trimming spaces or matching a prefix, so
// two spellings that a file system may treat as one file count as different paths.
TEST(RomList, PathIdentityIsExactText) {
    RomList list;
    list.InsertTop("A.GB", Record("C:\\ROMS\\A.GB"));
    const struct {
        const char* path;
        bool listed;
    } cases[] = {
        {"C:\\ROMS\\A.GB", true},   {"C:\\roms\\a.gb", false}, {"C:\\ROMS\\A.GB ", false},
        {" C:\\ROMS\\A.GB", false}, {"C:\\ROMS\\A.G", false},  {"", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(list.ContainsPath(c.path), c.listed) << c.path;
    }
    // The model itself accepts a second row with a listed path.
    list.InsertTop("A.GB", Record("C:\\ROMS\\A.GB"));
    // Refusing duplicates is left to the caller, who can ask ContainsPath first.
    EXPECT_EQ(list.Count(), 2);
}

// The index must always give the linear pass's answer, through every kind of change,
// duplicate paths and paths that differ only in case included.
TEST(RomList, PathIndexAgreesWithALinearPassThroughAnySequence) {
    const std::vector<std::string> pool = {"/a.gb", "/A.gb", "/b.gbc", "/c.gb", "", "/a.gb "};
    // The seeded generator is used directly with a remainder, without a library distribution, so
    // the same sequence of steps comes out on any standard library.
    std::mt19937 rng(12345);
    RomList list;
    for (int step = 0; step < 3000; ++step) {
        // Of twenty values, ten insert, seven delete, two sort and one clears. The list thus grows
        // and shrinks, and the same path is often listed more than once.
        const int what = static_cast<int>(rng() % 20);
        if (what < 10) {
            const auto& p = pool[rng() % pool.size()];
            list.InsertTop("n", Record(p, std::to_string(rng() % 3)));
        } else if (what < 17) {
            // Gives positions from -1 to 10, so deletions that do nothing and ones bounded to the
            // last row are tried along with plain ones.
            list.SetSelectedIndex(static_cast<int>(rng() % 12) - 1);
            list.DeleteSelected();
        } else if (what < 19) {
            list.SortByColumn(static_cast<int>(rng() % 3) + 1);
        } else {
            list.Clear();
        }
        for (const auto& p : pool) {
            bool linear = false;
            // With duplicates listed, deleting one must leave the path known as long as another
            // row has it, which an index keeping a mere set of paths would get wrong.
            for (int i = 1; i <= list.Count() && !linear; ++i) {
                linear = list.Text(i, Column::FilePath) == p;
            }
            ASSERT_EQ(list.ContainsPath(p), linear) << "step " << step << " path '" << p << "'";
        }
    }
}

// Records each notification with the row count the observer can see at that moment.
class Recorder : public RomListObserver {
  public:
    // Keeps a reference to the list, so the list must outlive the recorder.
    explicit Recorder(const RomList& list) : list_(list) {}
    std::vector<std::string> log;

    // A single row is logged without its count, so a batch of one would read the same as a plain
    // insertion.
    void BeginInsertTop(int count) override {
        Add(count == 1 ? "BeginInsertTop" : "BeginInsertTop " + std::to_string(count));
    }
    // The notification carries no position. Reading row 1 here works because the new rows are
    // already in place by now, the last of them on top.
    void EndInsertTop() override { Add("EndInsertTop " + list_.Name(1)); }
    void NameChanged(int position) override {
        Add("NameChanged " + std::to_string(position) + " " + list_.Name(position));
    }
    void DatVerdictChanged(int position) override {
        Add("DatVerdictChanged " + std::to_string(position) + " " +
            list_.Text(position, Column::DatName) + "/" + list_.Text(position, Column::DatCheck));
    }
    // Reads the name of the row about to go, which proves that the observer is told while the row
    // can still be read.
    void BeginRemove(int position) override {
        Add("BeginRemove " + std::to_string(position) + " " + list_.Name(position));
    }
    void EndRemove() override { Add("EndRemove"); }
    void BeginClear() override { Add("BeginClear"); }
    void EndClear() override { Add("EndClear"); }
    void BeginReorder() override { Add("BeginReorder " + list_.Name(1)); }
    void EndReorder() override { Add("EndReorder " + list_.Name(1)); }

  private:
    void Add(std::string e) { log.push_back(e + " #" + std::to_string(list_.Count())); }
    const RomList& list_;
};

TEST(RomList, ObserverHearsEveryChangeBeforeAndAfter) {
    RomList list;
    Recorder rec(list);
    list.SetObserver(&rec);

    list.InsertTop("b", Record("/b"));
    list.InsertTop("a", Record("/a"));
    list.SetName(2, "c");
    list.SetDatVerdict(1, "Game A", DatCheck::Ok);
    list.SortByColumn(0);  // ascending: a, c
    list.SortByColumn(0);  // descending: c, a
    // Position 9 is bounded to 2, where a stands after the descending sort, so the observer is
    // told 2 and not the 9 that was set.
    list.SetSelectedIndex(9);
    list.DeleteSelected();
    list.SetSelectedIndex(0);
    list.DeleteSelected();  // nothing happens, nothing is told
    list.Clear();
    list.SortByColumn(0);  // empty: nothing is told
    list.SetSelectedIndex(1);
    list.DeleteSelected();

    // The first sort finds a and c already in order and is still reported, as a begin and an end.
    // The counts show the timing: a removal begins at 2 rows and ends at 1.
    EXPECT_EQ(rec.log, (std::vector<std::string>{
                           "BeginInsertTop #0",
                           "EndInsertTop b #1",
                           "BeginInsertTop #1",
                           "EndInsertTop a #2",
                           "NameChanged 2 c #2",
                           "DatVerdictChanged 1 Game A/OK #2",
                           "BeginReorder a #2",
                           "EndReorder a #2",
                           "BeginReorder a #2",
                           "EndReorder c #2",
                           "BeginRemove 2 a #2",
                           "EndRemove #1",
                           "BeginClear #1",
                           "EndClear #0",
                       }));
}

// Rows inserted together stand where inserting them one at a time puts them, with
// ids in the same order and their paths indexed, and the observer hears of them once.
TEST(RomList, RowsInsertedTogetherStandAsIfInsertedOneByOne) {
    RomList one;
    RomList together;
    Recorder rec(together);
    together.SetObserver(&rec);
    one.InsertTop("x", Record("/x"));
    together.InsertTop("x", Record("/x"));
    std::vector<std::unique_ptr<RomRow>> rows;
    for (const char* name : {"a", "b", "c"}) {
        one.InsertTop(name, Record(std::string("/") + name));
        rows.push_back(RomList::RowOf(name, Record(std::string("/") + name)));
    }
    // The rows of the batch go in from front to back, each above the one before, so c ends on top.
    // Equal ids in both lists show that ids are given out in that order too.
    together.InsertTop(rows);
    EXPECT_TRUE(rows.empty());  // moved in, not copied
    std::vector<std::unique_ptr<RomRow>> none;
    together.InsertTop(none);  // nothing is told
    ASSERT_EQ(together.Count(), one.Count());
    for (int p = 1; p <= one.Count(); ++p) {
        EXPECT_EQ(together.Name(p), one.Name(p)) << p;
        EXPECT_EQ(together.Text(p, Column::FilePath), one.Text(p, Column::FilePath)) << p;
        EXPECT_EQ(together.RowId(p), one.RowId(p)) << p;
    }
    EXPECT_TRUE(together.ContainsPath("/b"));
    // The batch of three makes one pair of notifications: it begins with the single row x in the
    // list and ends with four.
    EXPECT_EQ(rec.log, (std::vector<std::string>{"BeginInsertTop #0", "EndInsertTop x #1",
                                                 "BeginInsertTop 3 #1", "EndInsertTop c #4"}));
}

// A row filled again is the row RowOf makes of the same name and record: nothing of
// the row before stays, not its verdict, hashes or icon, whichever it was.
TEST(RomList, ARowFilledAgainIsTheRowMadeAnew) {
    RomRecord judged = Record("/old/judged.gbc", "OLD", 65536, "Yes");
    judged.CRC32 = 0x12345678u;
    judged.SHA1 = Sha1Digest{};
    RomList list;
    list.InsertTop("judged.gbc", std::move(judged));
    list.SetDatVerdict(1, "Old Game", DatCheck::Ok);
    // This is a copy of the listed row, so filling it again does not touch the list. It brings
    // along a verdict, both hashes, an icon key and an id, all of which FillRow has to reset.
    RomRow reused = list.Row(1);
    ASSERT_EQ(reused.datCheck, DatCheck::Ok);

    // The copy starts with the icon key for Yes, so the first round changes it to the one for No
    // and the second changes it back.
    for (const char* cgb : {"No", "Yes"}) {
        const std::unique_ptr<RomRow> made =
            RomList::RowOf("new.gb", Record("/new.gb", "NEW", 2048, cgb));
        RomList::FillRow(reused, "new.gb", Record("/new.gb", "NEW", 2048, cgb));
        EXPECT_EQ(reused.text, made->text) << cgb;
        EXPECT_EQ(reused.iconKey, made->iconKey) << cgb;
        EXPECT_EQ(reused.fileSize, 2048) << cgb;
        EXPECT_EQ(reused.datCheck, DatCheck::None) << cgb;
        // The old SHA-1 was a digest of zeros, which is still a value. The field must become
        // empty, not merely zero.
        EXPECT_EQ(reused.crc32, std::nullopt) << cgb;
        EXPECT_EQ(reused.sha1, std::nullopt) << cgb;
        // A row outside a list has id 0; a real id left over from the old row could be taken for
        // that of a listed one.
        EXPECT_EQ(reused.id, 0u) << cgb;
    }
}

TEST(RomList, PositionsOutsideTheListReadEmpty) {
    RomList list;
    list.InsertTop("a", Record("/a"));
    // In a debug build each of these statements must end a child process with a message holding
    // the given text. With NDEBUG the macro simply runs the statement, so the calls must then
    // return normally.
    EXPECT_DEBUG_DEATH(list.Name(2), "out of range");
    EXPECT_DEBUG_DEATH(list.Text(0, Column::FileSize), "out of range");
    EXPECT_DEBUG_DEATH(list.Text(1, static_cast<Column>(kColumnCount)), "out of range");
    EXPECT_DEBUG_DEATH(list.SetName(-1, "x"), "out of range");
#ifdef NDEBUG
    // Without the assertions, reads outside the list give an empty text or id 0, for columns below
    // and above the range as well, and a rename at a position that does not exist changes no row.
    EXPECT_EQ(list.Name(2), "");
    EXPECT_EQ(list.Text(0, Column::FileSize), "");
    EXPECT_EQ(list.Text(1, static_cast<Column>(-1)), "");
    EXPECT_EQ(list.Text(1, static_cast<Column>(kColumnCount)), "");
    EXPECT_EQ(list.IconKey(5), "");
    EXPECT_EQ(list.RowId(5), 0u);
    list.SetName(2, "x");
    EXPECT_EQ(Names(list), (Names_{"a"}));
#endif
}

}  // namespace
}  // namespace zider
