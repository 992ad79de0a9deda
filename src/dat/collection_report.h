// The collection's report: for each DAT what the rows hold of it, game by game,
// and the rows that are copies of one another. The collection window shows it and
// the lister's --report and --duplicates write it, both through these functions.
#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "dat/dat_library.h"
#include "dat/duplicates.h"

namespace zider {

// A row as the report sees it: its size, hashes and own file name (what a verdict
// asks for) and its FilePath. Views into the caller's rows.
struct CollectionRow {
    DatQuery file;
    std::string_view filePath;
};

enum class GameState {
    Had,      // every counted rom of it is held
    Missing,  // some counted rom is not, and no row is a bad copy of it
    BadCopy,  // not had, and some row judged BAD bears the name of a rom it misses
};

// One counted game of a DAT (HaveAndMiss counts the same games).
struct GameReport {
    std::size_t game = 0;  // in its DAT: DatFile::GameRoms
    GameState state = GameState::Missing;
    // The rows holding any of its counted roms or being a bad copy of it; in row
    // order, each once.
    std::vector<std::size_t> rows;
};

struct DatReport {
    std::size_t dat = 0;    // its place among the DATs loaded
    std::string_view name;  // DatDisplayName
    std::string_view file;  // LoadedDat::path
    std::size_t games = 0;  // counted
    std::size_t gamesHad = 0;
    // Counted and had as HoldTitles counts them: a game and its clones as one. The
    // same as the games for a DAT without clones.
    std::size_t titles = 0;
    std::size_t titlesHad = 0;
    std::size_t roms = 0;  // counted: the entries that can match a file
    std::size_t romsHad = 0;
    std::size_t badCopies = 0;        // the games held only as a bad copy
    std::vector<GameReport> counted;  // every counted game, in file order
    // Into counted: the games not had, by name (byte order of the UTF-8 text; games
    // of one name in file order). A BadCopy among them is marked by its state.
    std::vector<std::size_t> missing;
};

struct CollectionReport {
    std::vector<DatReport> dats;  // in load order
    std::vector<DuplicateGroup> duplicates;
};

// The report of the DATs the library holds against the rows. A rom entry is held by
// a row as HaveAndMiss holds it; a row is a bad copy when the library judges it BAD
// (a known rom name with other bytes) and its file name is that of a counted rom
// the game misses.
CollectionReport MakeCollectionReport(const DatLibrary& dats, std::span<const CollectionRow> rows);

// The status words of the report's CSV: "had", "missing", "bad copy".
std::string_view GameStateText(GameState state);

// The report as CSV (RFC 4180, UTF-8, CR LF after each record), with the header
// DatName,DatFile,Game,Status,FilePath: one record for each counted game of each
// DAT, DATs in load order and games in file order, FilePath the FilePaths of the
// game's rows joined by line feeds within the one field. Then one record for each
// group of duplicates: DatName and DatFile empty, Game the group's SHA-1, Status
// "duplicates" and FilePath the group's FilePaths, the first first.
std::string ReportCsv(const CollectionReport& report, const DatLibrary& dats,
                      std::span<const CollectionRow> rows);

// The groups of duplicates as CSV with the header SHA1,FileSize,FilePath: one
// record for each row of each group, groups in the order of their first rows.
std::string DuplicatesCsv(std::span<const DuplicateGroup> groups,
                          std::span<const CollectionRow> rows);

}  // namespace zider
