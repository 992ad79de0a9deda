// The collection's report over the shared ROM images with DATs written here: each
// game's state and rows, the counts, the missing games by name, the duplicate
// groups, and both CSV files read back by Python's csv module.
#include "dat/collection_report.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dat/collection.h"
#include "dat/dat_reader.h"
#include "support/csv_records.h"
#include "support/dat_writer.h"
#include "support/temp_folder_test.h"

namespace zider {
namespace {

using test::DatEntry;
using test::DatKind;
using test::SharedRom;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;

// Rows hold images 0 to 3. Image 4 is given to a game but to no row, so a game with a real hash
// can still be missing.
constexpr std::size_t kRoms = 5;

// ReadDat gives either a DatFile or an Error. ADD_FAILURE marks the test as failed without ending
// it, so on an error a DatFile made from the format alone is returned and the caller runs on.
DatFile Parsed(const std::string& text) {
    DatRead read = ReadDat(text);
    if (auto* error = std::get_if<Error>(&read)) {
        ADD_FAILURE() << error->reason;
        return DatFile(DatFormat::Logiqx);
    }
    return std::move(std::get<DatFile>(read));
}

// The mark goes in the first byte and the other bytes stay zero, so two digests are equal exactly
// when their marks are.
Sha1Digest Digest(std::uint8_t first) {
    Sha1Digest d{};
    d[0] = first;
    return d;
}

// SetUp lays out seven rows over four images: rows 0 to 3 hold images 0 to 3, rows 4 and 5 hold
// images 0 and 1 again, and row 6 holds image 2 without its SHA-1. The expected lists in the tests
// name rows by these numbers, so a new row belongs at the end.
class CollectionReportTest : public test::TempFolderTest {
  protected:
    void SetUp() override {
        roms_ = test::SharedRoms(ZIDER_ROMS_DIR, kRoms);
        // A skip here returns from SetUp and keeps the test body from running, so the fixed
        // indexes into roms_ below and in the tests stay in range.
        if (roms_.size() < kRoms) {
            GTEST_SKIP() << "not enough ROM images at " << ZIDER_ROMS_DIR;
        }
        const auto& r = roms_;
        // The row's image, its file name and FilePath; without a SHA-1 when asked.
        const struct {
            std::size_t rom;
            std::string fileName;
            std::string filePath;
            bool sha1 = true;
        } rows[] = {
            {0, r[0].fileName, "a/" + r[0].fileName}, {1, r[1].fileName, "b/" + r[1].fileName},
            {2, r[2].fileName, "c/" + r[2].fileName}, {3, r[3].fileName, "d/" + r[3].fileName},
            {0, "copy.gb", "e/copy, of \"r0\".gb"},   {1, r[1].fileName, "f.zip|" + r[1].fileName},
            {2, "nosha.gb", "g/nosha.gb", false},
        };
        // names_ and paths_ are filled completely before the second loop takes from them. A
        // push_back can move the strings already stored, so anything that refers into them must be
        // taken after the last one.
        for (const auto& row : rows) {
            names_.push_back(row.fileName);
            paths_.push_back(row.filePath);
            // The file name is left empty here and set in the second loop. An empty SHA-1 text
            // stands for a row that has none.
            queries_.push_back(test::TextQuery{
                r[row.rom].size, r[row.rom].crc, row.sha1 ? r[row.rom].sha1 : "", {}});
        }
        for (std::size_t i = 0; i < queries_.size(); ++i) {
            queries_[i].fileName = names_[i];
            rows_.push_back({queries_[i], paths_[i]});
        }
    }

    std::string Size(std::size_t i) const { return std::to_string(roms_[i].size); }

    // Each game a case; in file order their names are not in name order.
    std::vector<DatEntry> Games() const {
        const auto& r = roms_;
        // Neighbouring entries with one game name form one game, so "Alpha Partly" has two roms
        // and no row holds its second. Beta's CRC is wrong and its file name is that of rows 1 and
        // 5, which makes it a bad copy. Gamma's CRC is wrong too, but Delta knows row 3 by its
        // hashes, so that row is good and Gamma is just missing.
        return {
            {"Zeta Had", r[0].fileName, Size(0), r[0].crc, r[0].sha1, {}},
            {"Beta Bad Copy", r[1].fileName, Size(1), "DEADBEEF", {}, {}},
            {"Alpha Partly", r[2].fileName, Size(2), r[2].crc, r[2].sha1, {}},
            {"Alpha Partly", "alpha2.gb", "16", "12345678", {}, {}},
            {"Gamma Named But Good", r[3].fileName, Size(3), "0BADBEEF", {}, {}},
            {"Delta Had", "delta.gb", Size(3), r[3].crc, r[3].sha1, {}},
            {"Uncounted", "nohash.gb", "16", {}, {}, {}},
            {"Epsilon Sha1 Only", r[4].fileName, Size(4), {}, r[4].sha1, {}},
        };
    }

    std::vector<SharedRom> roms_;
    std::vector<std::string> names_;
    std::vector<std::string> paths_;
    std::vector<DatQuery> queries_;
    // Parallel to queries_, names_ and paths_: one index means the same row in all four.
    std::vector<CollectionRow> rows_;
};

// Gives one line per counted game, its name, state and row numbers, as in "Zeta Had: had 0 4". A
// game's name is read from the first rom of its range in the DAT.
std::vector<std::string> States(const DatFile& dat, const DatReport& report) {
    std::vector<std::string> states;
    for (const GameReport& g : report.counted) {
        std::string line = std::string(dat.Rom(dat.GameRoms(g.game).first).game) + ": " +
                           std::string(GameStateText(g.state));
        for (const std::size_t row : g.rows) {
            line += " " + std::to_string(row);
        }
        states.push_back(line);
    }
    return states;
}

TEST_F(CollectionReportTest, TellsEachGamesStateAndRowsAndCountsAsHaveAndMiss) {
    DatLibrary dats;
    dats.Add("/dats/set.xml", Parsed(test::DatText(DatKind::Logiqx, Games(), "Set")));
    const CollectionReport report = MakeCollectionReport(dats, rows_);
    ASSERT_EQ(report.dats.size(), 1u);
    const DatReport& set = report.dats[0];
    const DatFile& file = dats.Files()[0].file;
    EXPECT_EQ(set.name, "Set");
    EXPECT_EQ(set.file, "/dats/set.xml");
    // Row 6 has the size and CRC of Alpha's first rom but lacks the SHA-1 which that entry gives,
    // so row 2 alone is listed.
    EXPECT_THAT(States(file, set),
                ElementsAre("Zeta Had: had 0 4", "Beta Bad Copy: bad copy 1 5",
                            "Alpha Partly: missing 2", "Gamma Named But Good: missing",
                            "Delta Had: had 3", "Epsilon Sha1 Only: missing"));
    // Seven game names less "Uncounted", whose one rom has no hash, leave 6 games. Likewise 8
    // entries leave 7 roms.
    EXPECT_EQ(set.games, 6u);
    EXPECT_EQ(set.gamesHad, 2u);
    EXPECT_EQ(set.roms, 7u);
    // The roms of Zeta and Delta and the first of Alpha: a rom counts as had even where its game
    // is missing.
    EXPECT_EQ(set.romsHad, 3u);
    // Counts games, not rows: rows 1 and 5 are both bad copies of Beta.
    EXPECT_EQ(set.badCopies, 1u);
    std::vector<std::string> missing;
    // missing holds places in counted, and counted holds the game's number in the DAT, so a name
    // takes both steps. The list is in name order and includes the bad copy: 2 had and 4 missing
    // make the 6 games.
    for (const std::size_t i : set.missing) {
        missing.emplace_back(file.Rom(file.GameRoms(set.counted[i].game).first).game);
    }
    EXPECT_THAT(missing, ElementsAre("Alpha Partly", "Beta Bad Copy", "Epsilon Sha1 Only",
                                     "Gamma Named But Good"));

    // HaveAndMiss counts the same DATs and rows by its own call, and both must come to the same
    // numbers.
    const auto holdings = HaveAndMiss(dats.Files(), queries_);
    EXPECT_EQ(set.games, holdings[0].games);
    EXPECT_EQ(set.gamesHad, holdings[0].had);
    EXPECT_THAT(report.duplicates, ElementsAre(ElementsAre(0, 4), ElementsAre(1, 5)));
}

// A row that another DAT knows by its bytes is judged OK there, so it is no bad copy.
TEST_F(CollectionReportTest, ARowAnyDatKnowsByItsBytesIsNoBadCopy) {
    DatLibrary dats;
    dats.Add("set.xml", Parsed(test::DatText(DatKind::Logiqx, Games(), "Set")));
    dats.Add("other.dat",
             Parsed(test::DatText(DatKind::ClrMamePro,
                                  {{"Known", "k.gb", Size(1), roms_[1].crc, roms_[1].sha1, {}}})));
    const CollectionReport report = MakeCollectionReport(dats, rows_);
    // In the first DAT alone Beta is a bad copy with rows 1 and 5. Now "Known" matches both by
    // hash, so Beta loses them and becomes missing.
    EXPECT_EQ(report.dats[0].badCopies, 0u);
    EXPECT_EQ(report.dats[0].counted[1].state, GameState::Missing);
    EXPECT_THAT(report.dats[0].counted[1].rows, ::testing::IsEmpty());
    EXPECT_THAT(States(dats.Files()[1].file, report.dats[1]), ElementsAre("Known: had 1 5"));
}

TEST_F(CollectionReportTest, TheReportCsvReadsBackAsTheReport) {
    DatLibrary dats;
    // The comma and quotes in the path and in the set's name, like those in row 4's path, make the
    // CSV fields need quoting.
    dats.Add("/dats/set, \"one\".xml",
             Parsed(test::DatText(DatKind::Logiqx, Games(), "Set, \"One\"")));
    const CollectionReport report = MakeCollectionReport(dats, rows_);
    test::WriteAll(folder_ / "report.csv", ReportCsv(report, dats, rows_));
    const std::vector<test::CsvRecord> records = test::ReadCsvRecords(folder_ / "report.csv");

    std::vector<test::CsvRecord> expected = {{"DatName", "DatFile", "Game", "Status", "FilePath"}};
    // Adds the record expected for one game. Its paths share one field, joined by line breaks:
    // rows {0, 4} give two lines, and no rows give an empty field.
    const auto game = [&](const std::string& name, const std::string& status,
                          std::vector<std::size_t> rows) {
        std::string paths;
        for (const std::size_t r : rows) {
            paths += (paths.empty() ? "" : "\n") + paths_[r];
        }
        expected.push_back({"Set, \"One\"", "/dats/set, \"one\".xml", name, status, paths});
    };
    game("Zeta Had", "had", {0, 4});
    game("Beta Bad Copy", "bad copy", {1, 5});
    game("Alpha Partly", "missing", {2});
    game("Gamma Named But Good", "missing", {});
    game("Delta Had", "had", {3});
    game("Epsilon Sha1 Only", "missing", {});
    // Duplicate groups follow the games in the same columns: both DAT fields are empty and the
    // SHA-1 stands in the Game column.
    expected.push_back({"", "", roms_[0].sha1, "duplicates", paths_[0] + "\n" + paths_[4]});
    expected.push_back({"", "", roms_[1].sha1, "duplicates", paths_[1] + "\n" + paths_[5]});
    EXPECT_THAT(records, ElementsAreArray(expected));
    // Record 0 is the header, so record 1 is "Zeta Had", and field 4 is its FilePath.
    EXPECT_THAT(test::JoinedPaths(records[1][4]), ElementsAre(paths_[0], paths_[4]));
}

TEST_F(CollectionReportTest, TheDuplicatesCsvReadsBackAsTheGroups) {
    const std::vector<DuplicateGroup> groups = DuplicateGroups(queries_);
    test::WriteAll(folder_ / "duplicates.csv", DuplicatesCsv(groups, rows_));
    const auto records = test::ReadCsvRecords(folder_ / "duplicates.csv");
    std::vector<test::CsvRecord> expected = {{"SHA1", "FileSize", "FilePath"}};
    // One record per row, group after group: {0, 4}, then {1, 5}.
    for (const std::size_t r : {0, 4, 1, 5}) {
        // The rows run through images 0, 1, 2, 3, 0, 1, 2, so the remainder by 4 is the row's
        // image: row 5 holds image 1.
        const std::size_t rom = r % 4;
        expected.push_back({roms_[rom].sha1, Size(rom), paths_[r]});
    }
    EXPECT_THAT(records, ElementsAreArray(expected));
}

// Groups in the order of their first rows, whatever order their second rows came in;
// a size apart is another content; a row without a SHA-1 is in none.
TEST(DuplicateGroups, AreOrderedByTheirFirstRows) {
    // In the first case content 2 is complete at row 2, before content 1 at row 3, yet {0, 3}
    // comes first because row 0 does. In the second, mark 1 at sizes 16 and 32 makes two groups.
    // In the third, two rows without a SHA-1 are no duplicates of each other.
    const struct {
        std::vector<std::pair<std::uint64_t, int>> rows;  // size, SHA-1 mark (-1: none)
        std::vector<DuplicateGroup> groups;
    } cases[] = {
        {{{16, 1}, {16, 2}, {16, 2}, {16, 1}}, {{0, 3}, {1, 2}}},
        {{{16, 1}, {32, 1}, {16, -1}, {16, 1}, {32, 1}, {16, 1}}, {{0, 3, 5}, {1, 4}}},
        {{{16, 1}, {16, 2}, {16, -1}, {16, -1}}, {}},
        {{}, {}},
    };
    for (const auto& c : cases) {
        std::vector<DatQuery> rows;
        for (const auto& [size, mark] : c.rows) {
            // CRC and file name stay empty, so size and SHA-1 alone can group the rows.
            rows.push_back(
                {size,
                 std::nullopt,
                 mark < 0 ? std::nullopt : std::optional(Digest(static_cast<std::uint8_t>(mark))),
                 {}});
        }
        EXPECT_EQ(DuplicateGroups(rows), c.groups) << ::testing::PrintToString(c.rows);
    }
}

}  // namespace
}  // namespace zider
