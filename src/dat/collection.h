// The collection as a whole against the DATs loaded: which of their games some row
// holds, which are missing, and the fixdat that lists what is missing.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

#include "absl/container/flat_hash_set.h"
#include "dat/dat_library.h"

namespace zider {

// One DAT's games against the rows. A rom entry is had when some row has its size,
// if it gives one, and every hash it gives (crc, sha1), whatever that row's own
// verdict: the rule of DatLibrary::Judge. An entry that cannot match a file
// (DatRomView::Matchable: it gives no hash) is not counted, and a game is counted
// when it has a counted entry and had when all its counted entries are.
struct DatHolding {
    std::size_t games = 0;
    std::size_t had = 0;
    std::vector<std::size_t> missingGames;  // counted games not had, in file order
    std::vector<bool> romHad;               // for each rom entry of the file
};

// The rows' sizes and hashes, gathered a row at a time (the lister holds no list),
// kept as numbers.
class HeldFiles {
  public:
    void Add(const DatQuery& row);
    // For each DAT, in order, against the rows added so far.
    std::vector<DatHolding> HaveAndMiss(std::span<const LoadedDat> dats) const;

  private:
    bool Has(const DatRomView& rom) const;

    absl::flat_hash_set<std::pair<std::uint64_t, std::uint32_t>> crc_;
    absl::flat_hash_set<std::pair<std::uint64_t, Sha1Digest>> sha1_;
    // An entry with both hashes needs one row having both.
    absl::flat_hash_set<std::tuple<std::uint64_t, std::uint32_t, Sha1Digest>> both_;
};

// For each DAT, in order. The rows' fileName is not looked at.
std::vector<DatHolding> HaveAndMiss(std::span<const LoadedDat> dats,
                                    std::span<const DatQuery> rows);

// A Logiqx XML datafile of every missing counted game of the DATs in order, each
// with its missing counted roms only, their values as the DAT gave them.
std::string FixDatText(std::span<const LoadedDat> dats, std::span<const DatHolding> holdings);

// One DAT's own fixdat: a Logiqx datafile, valid by the Logiqx datafile DTD, of the
// DAT's missing counted games with their missing counted roms. Its header names
// the DAT and its file and gives the day it was made as its version and date. A
// software list's software goes by its short name, its description the game's
// description; the other formats' games are described by their names. A status
// the DTD does not know is left out; a rom its DAT gave no size keeps none (a
// made-up size would keep a rebuilder from finding the file).
struct DatFixDat {
    std::size_t dat = 0;   // its place among the DATs
    std::string fileName;  // as FixDatFileNames names it
    std::string text;
};

// For each DAT in order, the file name of its fixdat: its name (DatDisplayName)
// made safe for a file name on any system, then " fixdat.xml". A name met before,
// in any ASCII case (a case-blind file system takes them for one), gets " (2)",
// " (3)", ... before " fixdat.xml". Every DAT takes its name whether it misses
// anything or not, so a DAT's file keeps its name as the collection grows.
std::vector<std::string> FixDatFileNames(std::span<const LoadedDat> dats);

// A name from outside made one file name on any system: no character Windows or a
// POSIX system refuses in a name (separators, NUL, controls, <>:"|?*) but '_' in
// its place, no leading or trailing blank, no trailing dot, no leading dot (no
// "." or ".."), no Windows device name (CON, NUL, COM1, ... with any ending: '_'
// before it), at most 200 bytes cut at a character's start; fallback when nothing
// is left. The text is UTF-8 already (DatFile cleans its names).
std::string SafeFileName(std::string_view name, std::string_view fallback = "dat");

// For each DAT in order, its name made safe (SafeFileName) and then ending; a name
// met before in any ASCII case gets " (2)", " (3)", ... before the ending. With
// listNames, a software list that has a list name goes by it ("gameboy"), the folder
// MAME looks for its softwares in.
std::vector<std::string> UniqueDatNames(std::span<const LoadedDat> dats, std::string_view ending,
                                        bool listNames = false);

// The fixdat of each DAT that misses a counted game, in DAT order; day as YYYY-MM-DD.
std::vector<DatFixDat> PerDatFixDats(std::span<const LoadedDat> dats,
                                     std::span<const DatHolding> holdings, std::string_view day);

// The rows whose bytes no DAT loaded knows: every row with a hash whose verdict is
// neither Ok nor BadDump (Bad and Unknown; all of them when no DAT is loaded), in
// order, as places in rows.
std::vector<std::size_t> UnknownRows(const DatLibrary& dats, std::span<const DatQuery> rows);

// A Logiqx datafile, valid by the Logiqx datafile DTD, of the files picked from rows
// (UnknownRows): a game for each, named by its file name without the ending (from
// the last '.'), holding one rom of its file name, size, crc and sha1 (those the
// row has). A second file of the same bytes adds no game; a game name met before in
// any ASCII case gets " (2)", " (3)", ... The header names it "unknown", with
// day (YYYY-MM-DD) as its version and date.
std::string UnknownDatText(std::span<const DatQuery> rows, std::span<const std::size_t> picked,
                           std::string_view day);

// Today in the local time zone, as YYYY-MM-DD.
std::string TodayText();

// "NAME: have H of G games, M missing", NAME as DatDisplayName gives it.
std::string HoldingLine(const LoadedDat& dat, const DatHolding& holding);

}  // namespace zider
