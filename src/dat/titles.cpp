/*
 * Picks one game to stand for each title and counts titles instead of games. Names are read by
 * walking their parenthesised groups, which yields a region rank and a revision; PreferredGame
 * compares games by these. PreferredHeldGames and OnePerTitle both group games by title and ask it
 * for one game a group, and both return their input as it is when the DAT has no clones. GamesHeld
 * turns a holding into a state for each game, which HoldTitles folds into title counts and
 * OnePerTitle uses to find titles not had.
 */
#include "dat/titles.h"

#include <algorithm>
#include <charconv>
#include <system_error>
#include <tuple>

#include "core/ascii.h"

namespace zider {

namespace {

constexpr std::string_view kRevision = "Rev ";

std::string_view Trimmed(std::string_view text) {
    const std::size_t first = text.find_first_not_of(" \t");
    if (first == std::string_view::npos) {
        return {};
    }
    // The last non-blank exists because the first was found, so the subtraction cannot wrap: for "
    // USA " first is 1, last is 3 and the length 3.
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

// Calls take(text) with the text inside each "(...)" of name, in order, until take
// returns true; a "(" without its ")" opens no group.
template <typename Take>
void ForEachGroup(std::string_view name, Take&& take) {
    for (std::size_t open = name.find('('); open != std::string_view::npos;
         open = name.find('(', open + 1)) {
        const std::size_t close = name.find(')', open + 1);
        if (close == std::string_view::npos) {
            return;
        }
        if (take(name.substr(open + 1, close - open - 1))) {
            return;
        }
        // The search goes on after the ")", so a "(" inside a group opens none of its own: "(a
        // (b)" gives the single group "a (b".
        open = close;
    }
}

// Calls take(item) for each item between the commas of a group, blanks dropped.
template <typename Take>
void ForEachItem(std::string_view group, Take&& take) {
    for (;;) {
        const std::size_t comma = group.find(',');
        // Without a comma substr takes the whole rest, so even an empty group gives one item, an
        // empty one.
        take(Trimmed(group.substr(0, comma)));
        if (comma == std::string_view::npos) {
            return;
        }
        group.remove_prefix(comma + 1);
    }
}

// The games, grouped by title: each title's games in file order, the titles in the
// order of their first games.
std::vector<std::vector<std::size_t>> ByTitle(const DatFile& dat,
                                              std::span<const std::size_t> games) {
    std::vector<std::size_t> sorted(games.begin(), games.end());
    // File order within a title comes from this sort, as does the order of titles, which get their
    // place when first met.
    std::ranges::sort(sorted);
    std::vector<std::vector<std::size_t>> groups;
    // The place in groups of each title met so far, by the title's game.
    std::vector<std::size_t> placeOf(dat.GameCount(), groups.max_size());
    for (const std::size_t g : sorted) {
        std::size_t& place = placeOf[dat.TitleOf(g)];
        if (place == groups.max_size()) {
            place = groups.size();
            groups.emplace_back();
        }
        groups[place].push_back(g);
    }
    return groups;
}

}  // namespace

std::optional<RegionOrder> ParseRegionOrder(std::string_view text) {
    RegionOrder order;
    // An empty text also arrives here as one empty item, so it is refused like "USA,,Japan".
    bool empty = false;
    ForEachItem(text, [&](std::string_view item) {
        empty = empty || item.empty();
        order.emplace_back(item);
    });
    if (empty) {
        return std::nullopt;
    }
    return order;
}

std::size_t RegionRank(std::string_view name, const RegionOrder& order) {
    std::size_t rank = order.size();
    ForEachGroup(name, [&](std::string_view group) {
        ForEachItem(group, [&](std::string_view item) {
            // Only places better than the rank so far are tried, so later items can only improve
            // it. With the order USA, World, Europe, Japan, "(Japan, USA)" goes from 4 to 3 by
            // Japan, then to 0 by USA.
            for (std::size_t i = 0; i < rank; ++i) {
                if (ascii::EqualsIgnoringCase(item, order[i])) {
                    rank = i;
                    break;
                }
            }
        });
        return rank < order.size();
    });
    return rank;
}

std::uint64_t Revision(std::string_view name) {
    std::uint64_t revision = 0;
    ForEachGroup(name, [&](std::string_view group) {
        if (!group.starts_with(kRevision)) {
            return false;
        }
        const std::string_view digits = group.substr(kRevision.size());
        std::uint64_t value = 0;
        const char* end = digits.data() + digits.size();
        const auto [stop, failure] = std::from_chars(digits.data(), end, value);
        // The whole rest of the group must be a number that fits 64 bits: "Rev A", "Rev 1a" or an
        // overflow is passed over and the next group tried.
        if (digits.empty() || failure != std::errc() || stop != end) {
            return false;
        }
        revision = value;
        return true;
    });
    return revision;
}

std::size_t PreferredGame(const DatFile& dat, std::span<const std::size_t> games,
                          const RegionOrder& order) {
    // Smaller is preferred.
    const auto key = [&](std::size_t g) {
        const std::string_view name = dat.GameName(g);
        // The complement turns a higher revision into a smaller key, so Rev 2 comes before Rev 1
        // and before none. False sorts before true, which puts the title's own game ahead of its
        // clones, and g settles the ties left.
        return std::make_tuple(RegionRank(name, order), ~Revision(name), dat.TitleOf(g) != g, g);
    };
    return *std::ranges::min_element(games, {}, key);
}

std::vector<bool> PreferredHeldGames(const DatFile& dat, const std::vector<bool>& held,
                                     const RegionOrder& order) {
    if (!dat.HasClones()) {
        return held;
    }
    std::vector<std::size_t> games;
    // Both bounds are needed: held may be shorter or longer than the DAT, and its length is kept
    // in the result.
    for (std::size_t g = 0; g < held.size() && g < dat.GameCount(); ++g) {
        if (held[g]) {
            games.push_back(g);
        }
    }
    std::vector<bool> preferred(held.size(), false);
    for (const std::vector<std::size_t>& title : ByTitle(dat, games)) {
        preferred[PreferredGame(dat, title, order)] = true;
    }
    return preferred;
}

std::vector<GameHeld> GamesHeld(const DatFile& dat, const DatHolding& holding) {
    std::vector<GameHeld> games(dat.GameCount(), GameHeld::Uncounted);
    for (std::size_t g = 0; g < dat.GameCount(); ++g) {
        const auto [first, last] = dat.GameRoms(g);
        for (std::size_t r = first; r < last; ++r) {
            if (dat.Rom(r).Matchable()) {
                games[g] = GameHeld::Had;
                break;
            }
        }
    }
    // Must follow the loop above, which marks every game with a matchable ROM as had; the missing
    // ones are then overwritten.
    for (const std::size_t g : holding.missingGames) {
        games[g] = GameHeld::Missing;
    }
    return games;
}

TitleHolding HoldTitles(const DatFile& dat, std::span<const GameHeld> games) {
    // Of each title, by its game: the best any of its games stands.
    std::vector<GameHeld> titles(dat.GameCount(), GameHeld::Uncounted);
    for (std::size_t g = 0; g < games.size() && g < dat.GameCount(); ++g) {
        GameHeld& title = titles[dat.TitleOf(g)];
        // Relies on the order of GameHeld's values: a missing parent with a had clone makes the
        // title Had. Entries that are no title's own game stay Uncounted and add nothing below.
        title = std::max(title, games[g]);
    }
    TitleHolding holding;
    for (const GameHeld title : titles) {
        holding.titles += title != GameHeld::Uncounted ? 1 : 0;
        holding.had += title == GameHeld::Had ? 1 : 0;
    }
    return holding;
}

DatHolding OnePerTitle(const DatFile& dat, const DatHolding& holding, const RegionOrder& order) {
    if (!dat.HasClones()) {
        return holding;
    }
    const std::vector<GameHeld> games = GamesHeld(dat, holding);
    std::vector<std::size_t> counted;
    for (std::size_t g = 0; g < games.size(); ++g) {
        if (games[g] != GameHeld::Uncounted) {
            counted.push_back(g);
        }
    }
    DatHolding cut = holding;
    cut.missingGames.clear();
    for (const std::vector<std::size_t>& title : ByTitle(dat, counted)) {
        // One had game of any region or revision satisfies the title, even when it is not the
        // preferred one.
        if (std::ranges::none_of(title, [&](std::size_t g) { return games[g] == GameHeld::Had; })) {
            cut.missingGames.push_back(PreferredGame(dat, title, order));
        }
    }
    // Titles come in the order of their first games, but the preferred may be a later one: titles
    // {0, 5} and {1} can give 5, 1.
    std::ranges::sort(cut.missingGames);
    return cut;
}

std::string TitleLine(const LoadedDat& dat, const TitleHolding& titles) {
    return std::string(DatDisplayName(dat)) + ": have " + std::to_string(titles.had) + " of " +
           std::to_string(titles.titles) + " titles, " +
           std::to_string(titles.titles - titles.had) + " missing";
}

}  // namespace zider
