// The collection as a whole against the DATs loaded: which of their games some row
// holds, which are missing, and the fixdat that lists what is missing.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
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

// "NAME: have H of G games, M missing", NAME as DatDisplayName gives it.
std::string HoldingLine(const LoadedDat& dat, const DatHolding& holding);

}  // namespace zider
