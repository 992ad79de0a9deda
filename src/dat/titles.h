// Titles: a game and its clones counted as one (DatFile::TitleOf), and the one game
// of a title a collector keeps when one copy of each is enough. No-Intro names carry
// their regions and revision in parentheses: "Tetris (Japan, USA) (Rev 1)".
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "dat/collection.h"
#include "dat/dat_file.h"
#include "dat/dat_library.h"

namespace zider {

// The regions wanted, the most wanted first ("USA", "World", "Europe", "Japan").
using RegionOrder = std::vector<std::string>;

// "USA,World,Europe,Japan": the items between commas, blanks around each dropped;
// nullopt when the text or any item is empty.
std::optional<RegionOrder> ParseRegionOrder(std::string_view text);

// The place in order of the most wanted region the name names, order.size() when it
// names none. A name names a region when one of its parenthesised groups lists it as
// a whole item between commas, ASCII case ignored ("(Japan, USA)" names USA; "(En)"
// names no "England"). The first group naming any region of order is the one read,
// so a title's own parentheses before its region group do no harm, and a later group
// (languages, a publisher) is never taken for the region group.
std::size_t RegionRank(std::string_view name, const RegionOrder& order);

// N of the name's first group "(Rev N)", N decimal digits; 0 without one.
std::uint64_t Revision(std::string_view name);

// Of games, which are games of one title of dat (and not none), the one preferred:
// the one naming the most wanted region (RegionRank), then the latest revision, then
// the title's own game (the parent), then the first in the file.
std::size_t PreferredGame(const DatFile& dat, std::span<const std::size_t> games,
                          const RegionOrder& order);

// For each game of dat, whether it is the preferred (PreferredGame) of the held games
// of its title: of each title with a held game exactly one is, and no game not held.
// held has an element for each game.
std::vector<bool> PreferredHeldGames(const DatFile& dat, const std::vector<bool>& held,
                                     const RegionOrder& order);

// One DAT's titles against the rows: a title is counted when one of its games is
// counted (DatHolding), had when one of its counted games is had.
struct TitleHolding {
    std::size_t titles = 0;
    std::size_t had = 0;
};

// How each game of a DAT stands against the rows.
enum class GameHeld : std::uint8_t { Uncounted, Missing, Had };

// games has an element for each game of dat.
TitleHolding HoldTitles(const DatFile& dat, std::span<const GameHeld> games);
// Each game of dat as holding counts it.
std::vector<GameHeld> GamesHeld(const DatFile& dat, const DatHolding& holding);

// The holding with its missing games cut to one for each title not had: the preferred
// of the title's counted games, in file order. The counts and romHad are kept, so a
// fixdat of it gives that game with the roms it misses.
DatHolding OnePerTitle(const DatFile& dat, const DatHolding& holding, const RegionOrder& order);

// "NAME: have H of T titles, M missing", NAME as DatDisplayName gives it.
std::string TitleLine(const LoadedDat& dat, const TitleHolding& titles);

}  // namespace zider
