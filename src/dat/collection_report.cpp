/*
 * Matches the collection's rows with the games of the loaded DATs and writes the result as CSV.
 * MakeCollectionReport indexes the rows once by hash and by file name, then takes each DAT game by
 * game: a rom is looked up by its bytes, and one not found that way is looked up by its name for a
 * row judged BAD. Title counts and the sorted list of missing games follow from the games' states.
 * Rows, DATs and games are passed on as places, not copies, so the CSV writers need the same
 * library and the same rows, in the same order, as the report was made from.
 */
#include "dat/collection_report.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <tuple>
#include <utility>

#include "absl/container/flat_hash_map.h"
#include "core/csv.h"
#include "core/digest.h"
#include "core/utf8.h"
#include "dat/titles.h"

namespace zider {

namespace {

// Ends a chain. It is also the head a new key starts with, so the first node pushed under a key
// gets it as its next.
constexpr std::uint32_t kEnd = std::numeric_limits<std::uint32_t>::max();
constexpr std::string_view kRecordEnd = "\r\n";

// The rows by their bytes, under the keys HeldFiles holds them by, and by their file
// names; each key leads to a chain of its rows.
class RowsByBytes {
  public:
    explicit RowsByBytes(std::span<const CollectionRow> rows) {
        // An estimate, not a bound: a row with one hash adds three nodes, a row with both adds
        // seven (three keys under two sizes, and the name). Growing past it does no harm, as nodes
        // are linked by place and not by pointer.
        nodes_.reserve(rows.size() * 4);
        for (std::uint32_t r = 0; r < rows.size(); ++r) {
            const DatQuery& row = rows[r].file;
            // Under its size and under kAnySize, where an entry without a size looks.
            for (const std::uint64_t size : {row.size, kAnySize}) {
                if (row.crc32) {
                    Push(crc_, std::make_pair(size, *row.crc32), r);
                }
                if (row.sha1) {
                    Push(sha1_, std::make_pair(size, *row.sha1), r);
                }
                if (row.crc32 && row.sha1) {
                    Push(both_, std::make_tuple(size, *row.crc32, *row.sha1), r);
                }
            }
            // The key is a view, so the text of the file names must outlive the index.
            Push(names_, row.fileName, r);
        }
    }

    // Each row holding the entry, as HeldFiles::Has decides; false when none does.
    template <typename Found>
    bool ForEachHolding(const DatRomView& rom, const Found& found) const {
        const std::uint64_t size = rom.KeySize();
        if (rom.crc && rom.sha1) {
            return Walk(both_, std::make_tuple(size, *rom.crc, *rom.sha1), found);
        }
        if (rom.crc) {
            return Walk(crc_, std::make_pair(size, *rom.crc), found);
        }
        // Read without a check: the entry must give at least one hash, which AddGame ensures by
        // passing over those that are not Matchable.
        return Walk(sha1_, std::make_pair(size, *rom.sha1), found);
    }

    template <typename Found>
    void ForEachNamed(std::string_view name, const Found& found) const {
        Walk(names_, name, found);
    }

  private:
    struct Node {
        std::uint32_t row;
        std::uint32_t next;
    };

    template <typename Map, typename Key>
    void Push(Map& map, const Key& key, std::uint32_t row) {
        // The new node goes in front of the chain. If row 2 became node 10 and row 5 now becomes
        // node 14 under the same key, node 14 points to 10, the map points to 14, and Walk meets
        // row 5 before row 2.
        const auto [it, fresh] = map.try_emplace(key, kEnd);
        nodes_.push_back({row, it->second});
        it->second = static_cast<std::uint32_t>(nodes_.size() - 1);
    }

    template <typename Map, typename Key, typename Found>
    bool Walk(const Map& map, const Key& key, const Found& found) const {
        // A key enters a map only through Push, which links a row to it at once, so a key that is
        // found has at least one row to report.
        const auto it = map.find(key);
        if (it == map.end()) {
            return false;
        }
        for (std::uint32_t n = it->second; n != kEnd; n = nodes_[n].next) {
            found(nodes_[n].row);
        }
        return true;
    }

    absl::flat_hash_map<std::pair<std::uint64_t, std::uint32_t>, std::uint32_t> crc_;
    absl::flat_hash_map<std::pair<std::uint64_t, Sha1Digest>, std::uint32_t> sha1_;
    absl::flat_hash_map<std::tuple<std::uint64_t, std::uint32_t, Sha1Digest>, std::uint32_t> both_;
    // Names match byte for byte, case included.
    absl::flat_hash_map<std::string_view, std::uint32_t> names_;
    std::vector<Node> nodes_;  // a chain's later rows first
};

// Whether the library judges each row BAD, asked once a row and only of rows that
// bear a missing rom's name.
class BadRows {
  public:
    // The library and the rows are referred to, not copied, and must outlive this object. Each row
    // has one slot: -1 until it is asked about, then 0 or 1.
    BadRows(const DatLibrary& dats, std::span<const CollectionRow> rows)
        : dats_(dats), rows_(rows), known_(rows.size(), kUnasked) {}

    bool IsBad(std::size_t row) {
        if (known_[row] == kUnasked) {
            known_[row] = dats_.Judge(rows_[row].file).check == DatCheck::Bad ? 1 : 0;
        }
        return known_[row] == 1;
    }

  private:
    static constexpr std::int8_t kUnasked = -1;
    const DatLibrary& dats_;
    std::span<const CollectionRow> rows_;
    std::vector<std::int8_t> known_;
};

std::string_view GameName(const DatFile& dat, std::size_t game) {
    // The name is read from the game's first rom entry, so the game must have one. A counted game
    // does.
    return dat.Rom(dat.GameRoms(game).first).game;
}

// Game g of the DAT into report, when it is counted.
void AddGame(DatReport& report, const DatFile& dat, std::size_t g, const RowsByBytes& index,
             BadRows& bad, std::vector<std::size_t>& unheld) {
    const auto [first, last] = dat.GameRoms(g);
    GameReport game{g, GameState::Had, {}};
    // A scratch list the caller lends, so that its memory serves one game after another.
    unheld.clear();
    bool counted = false;
    for (std::size_t r = first; r < last; ++r) {
        const DatRomView rom = dat.Rom(r);
        if (!rom.Matchable()) {
            continue;
        }
        counted = true;
        ++report.roms;
        // Rows are gathered even if the game turns out incomplete. With three entries, one of them
        // without a hash and one of the others held, roms grows by 2, romsHad by 1, and the game
        // is not had but lists the holding row.
        if (index.ForEachHolding(rom, [&game](std::size_t row) { game.rows.push_back(row); })) {
            ++report.romsHad;
        } else {
            unheld.push_back(r);
        }
    }
    // Must come before the test of unheld, which is also empty for a game with no matchable entry;
    // such a game would otherwise pass as had.
    if (!counted) {
        return;
    }
    if (unheld.empty()) {
        ++report.gamesHad;
    } else {
        game.state = GameState::Missing;
        for (const std::size_t r : unheld) {
            index.ForEachNamed(dat.RomName(r), [&](std::size_t row) {
                if (bad.IsBad(row)) {
                    game.state = GameState::BadCopy;
                    game.rows.push_back(row);
                }
            });
        }
        // Added once for the game, after the loop, however many bad rows it has.
        report.badCopies += game.state == GameState::BadCopy ? 1 : 0;
    }
    // Chains run from the last row to the first, and one row may hold several roms or be found by
    // name too. Sorting restores row order and brings repeats together, as unique drops only
    // neighbours: 7, 2, 7 becomes 2, 7.
    std::ranges::sort(game.rows);
    game.rows.erase(std::unique(game.rows.begin(), game.rows.end()), game.rows.end());
    ++report.games;
    report.counted.push_back(std::move(game));
}

DatReport ReportOf(const LoadedDat& loaded, std::size_t d, const RowsByBytes& index, BadRows& bad) {
    const DatFile& dat = loaded.file;
    DatReport report;
    report.dat = d;
    // The report's name and file are views, so the library must keep its DATs for as long as the
    // report is used.
    report.name = DatDisplayName(loaded);
    report.file = loaded.path;
    std::vector<std::size_t> unheld;
    for (std::size_t g = 0; g < dat.GameCount(); ++g) {
        AddGame(report, dat, g, index, bad, unheld);
    }
    // One slot for each game of the file, so that it can be indexed by game number; games AddGame
    // left out stay Uncounted.
    std::vector<GameHeld> held(dat.GameCount(), GameHeld::Uncounted);
    for (std::size_t i = 0; i < report.counted.size(); ++i) {
        const bool had = report.counted[i].state == GameState::Had;
        // A bad copy counts as Missing here, so it does not make its title had.
        held[report.counted[i].game] = had ? GameHeld::Had : GameHeld::Missing;
        if (!had) {
            // The place in counted, not the game number: if games 0, 2 and 3 are counted and game
            // 2 is missing, this adds 1.
            report.missing.push_back(i);
        }
    }
    const TitleHolding titles = HoldTitles(dat, held);
    report.titles = titles.titles;
    report.titlesHad = titles.had;
    std::ranges::stable_sort(report.missing, {},
                             [&](std::size_t i) { return GameName(dat, report.counted[i].game); });
    return report;
}

// The FilePaths of rows, one field: a line feed between two.
void AppendPaths(std::string& out, std::span<const std::size_t> which,
                 std::span<const CollectionRow> rows) {
    // Joined first and handed over whole, so that the line feeds fall inside one field. A game
    // without rows gives an empty text.
    std::string paths;
    for (const std::size_t r : which) {
        if (!paths.empty()) {
            paths += '\n';
        }
        paths += rows[r].filePath;
    }
    AppendCsvField(out, paths);
}

// For every field but a record's last, since it adds the comma that follows.
void AppendField(std::string& out, std::string_view text) {
    AppendCsvField(out, text);
    out += ',';
}

}  // namespace

CollectionReport MakeCollectionReport(const DatLibrary& dats, std::span<const CollectionRow> rows) {
    CollectionReport report;
    const RowsByBytes index(rows);
    // Shared by all the DATs, so a row asked about for one DAT keeps its verdict for the next. The
    // verdict is the whole library's, not that of the DAT at hand.
    BadRows bad(dats, rows);
    const std::span<const LoadedDat> files = dats.Files();
    for (std::size_t d = 0; d < files.size(); ++d) {
        report.dats.push_back(ReportOf(files[d], d, index, bad));
    }
    // Copied in row order, so the places in the duplicate groups are places in rows as well.
    std::vector<DatQuery> queries;
    queries.reserve(rows.size());
    for (const CollectionRow& row : rows) {
        queries.push_back(row.file);
    }
    report.duplicates = DuplicateGroups(queries);
    return report;
}

std::string_view GameStateText(GameState state) {
    switch (state) {
        case GameState::Had:
            return "had";
        case GameState::Missing:
            return "missing";
        case GameState::BadCopy:
            return "bad copy";
    }
    // Reached only by a value that is none of the enumerators.
    return "missing";
}

std::string ReportCsv(const CollectionReport& report, const DatLibrary& dats,
                      std::span<const CollectionRow> rows) {
    std::string out = "DatName,DatFile,Game,Status,FilePath";
    out += kRecordEnd;
    for (const DatReport& dat : report.dats) {
        const DatFile& file = dats.Files()[dat.dat].file;
        for (const GameReport& game : dat.counted) {
            AppendField(out, dat.name);
            AppendField(out, dat.file);
            AppendField(out, GameName(file, game.game));
            AppendField(out, GameStateText(game.state));
            AppendPaths(out, game.rows, rows);
            out += kRecordEnd;
        }
    }
    for (const DuplicateGroup& group : report.duplicates) {
        out += ",,";
        // Needs a group with at least one row, whose first row has a SHA-1.
        AppendField(out, Sha1Text(*rows[group.front()].file.sha1));
        AppendField(out, "duplicates");
        AppendPaths(out, group, rows);
        out += kRecordEnd;
    }
    // Paths hold the file system's bytes: U+FFFD for each that starts no character.
    return utf8::Repair(out);
}

std::string DuplicatesCsv(std::span<const DuplicateGroup> groups,
                          std::span<const CollectionRow> rows) {
    std::string out = "SHA1,FileSize,FilePath";
    out += kRecordEnd;
    for (const DuplicateGroup& group : groups) {
        // A group of three rows gives three records with the SHA-1 written in each, so every
        // record can be read alone.
        for (const std::size_t r : group) {
            AppendField(out, Sha1Text(*rows[r].file.sha1));
            AppendField(out, std::to_string(rows[r].file.size));
            AppendCsvField(out, rows[r].filePath);
            out += kRecordEnd;
        }
    }
    // Repaired for the same reason as in ReportCsv: the paths may hold bytes that are not UTF-8.
    return utf8::Repair(out);
}

}  // namespace zider
