/*
 * Decides what is to be done with each row, without changing a file. MakePlan matches all rows
 * against the DATs, counts those it passes over, and gives each of the others a target and a step.
 * The first step to claim a target gets its action from the settings; a later one for the same
 * target is in place or a conflict, depending on its bytes. JudgeExistingTargets then compares the
 * remaining steps with what is on the disk.
 */
#include <sys/stat.h>

#include "absl/container/flat_hash_map.h"
#include "core/paths.h"
#include "dat/collection.h"
#include "rebuild/game_zip.h"
#include "rebuild/place.h"
#include "rebuild/rebuild.h"

namespace zider::rebuild {

namespace {

// What a name that is nothing once made safe is called.
constexpr std::string_view kNoName = "_";

DatQuery QueryOf(const Row& row) {
    return {row.size, row.crc32, row.sha1, row.fileName};
}

// A dangling link counts as existing, since it would keep the target's name from being taken.
bool Exists(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0;
}

// Moving a link would rename the link and leave the file it leads to behind, so ActionOf needs to
// tell them apart.
bool IsLink(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

// A tab or a line end would break the journal's line.
bool Journallable(std::string_view path) {
    return path.find_first_of("\t\n\r") == std::string_view::npos;
}

// A missing checksum equals only another missing one, so a row with a crc32 and a row without are
// never the same.
bool SameRowBytes(const Row& a, const Row& b) {
    return a.size == b.size && a.crc32 == b.crc32 && a.sha1 == b.sha1;
}

// FileDigest holds plain values, so a checksum the row lacks is filled with zeros.
FileDigest DigestOfRow(const Row& row) {
    return {row.size, row.crc32.value_or(0), row.sha1.value_or(Sha1Digest{})};
}

// The target of the entry, and in a zip the member's name.
std::pair<std::string, std::string> TargetOf(const DatLibrary& dats, const DatEntryRef& entry,
                                             const std::vector<std::string>& datFolders,
                                             const Settings& settings) {
    const DatFile& dat = dats.Files()[entry.dat].file;
    const auto [first, last] = dat.GameRoms(entry.game);
    const std::string folder = JoinPath(settings.out, datFolders[entry.dat]);
    // A software list's softwares go by their short names, as MAME looks them up,
    // each in a folder of its own: its rom names need not differ from another's.
    const std::string_view shortName = dat.GameShortName(entry.game);
    const bool mame = dat.Format() == DatFormat::SoftwareList;
    const std::string game =
        SafeFileName(mame && !shortName.empty() ? shortName : dat.Rom(first).game, kNoName);
    const std::string rom = SafeFileName(dat.RomName(entry.rom), kNoName);
    // All roms of a game share the zip as their target, and the member's name tells them apart.
    if (settings.zip) {
        return {JoinPath(folder, game + ".zip"), rom};
    }
    // A game of three roms gives folder/game/rom, a game of one rom just folder/rom. A software
    // list's game gets its folder even for one rom.
    if (mame || last - first > 1) {
        return {JoinPath(JoinPath(folder, game), rom), {}};
    }
    return {JoinPath(folder, rom), {}};
}

Action ActionOf(const Row& row, const std::string& target, const Settings& settings) {
    // Zip output overrides the method: copy, link and move are only told apart for loose targets.
    if (settings.zip) {
        return Action::Zip;
    }
    switch (settings.method) {
        case Method::Copy:
            return Action::Copy;
        case Method::Link:
            // A member of an archive has no file of its own to link to, so it is copied out.
            return row.member.empty() ? Action::Link : Action::Copy;
        case Method::Move:
            // A move needs a loose file that is no link and two paths the journal can hold.
            // Otherwise the row is copied and its source stays.
            return row.member.empty() && !IsLink(row.source) && Journallable(row.source) &&
                           Journallable(target)
                       ? Action::Move
                       : Action::Copy;
    }
    return Action::Copy;
}

// Every step whose target stands already: in place when it holds the row's bytes
// (a zip: exactly the members planned), else a conflict.
void JudgeExistingTargets(Plan& plan, std::span<const Row> rows) {
    absl::flat_hash_map<std::string, std::vector<std::size_t>> zips;
    for (std::size_t s = 0; s < plan.steps.size(); ++s) {
        Step& step = plan.steps[s];
        // Steps settled by MakePlan are left out. A duplicate counted among a zip's members would
        // make the list longer than what the zip holds, and a matching zip would be judged a
        // conflict.
        if (step.action == Action::InPlace || step.action == Action::Conflict) {
            continue;
        }
        if (step.action == Action::Zip) {
            // A zip is judged as a whole, so its steps are gathered first, by index into
            // plan.steps.
            zips[step.target].push_back(s);
        } else if (Exists(step.target)) {
            step.action = ExistingTarget(rows[step.row], step.target) == Placed::InPlace
                              ? Action::InPlace
                              : Action::Conflict;
        }
    }
    for (const auto& [target, steps] : zips) {
        if (!Exists(target)) {
            continue;
        }
        std::vector<ZipEntry> entries;
        for (const std::size_t s : steps) {
            entries.push_back({plan.steps[s].member, DigestOfRow(rows[plan.steps[s].row])});
        }
        const Action found =
            ZipHolds(target, std::move(entries)) ? Action::InPlace : Action::Conflict;
        // One verdict goes to all the zip's steps: a single differing member makes each of them a
        // conflict.
        for (const std::size_t s : steps) {
            plan.steps[s].action = found;
        }
    }
}

}  // namespace

std::string_view ActionText(Action action) {
    switch (action) {
        case Action::Copy:
            return "copy";
        case Action::Link:
            return "link";
        case Action::Move:
            return "move";
        case Action::Zip:
            return "zip";
        case Action::InPlace:
            return "in-place";
        case Action::Conflict:
            return "conflict";
    }
    return "copy";
}

std::size_t Plan::Count(Action action) const {
    std::size_t n = 0;
    for (const Step& step : steps) {
        n += step.action == action ? 1 : 0;
    }
    return n;
}

namespace {

// For each DAT, whether each of its games is the preferred held game of its title:
// every game is when there is no region order.
std::vector<std::vector<bool>> PreferredGames(const DatLibrary& dats,
                                              const std::vector<DatMatch>& matches,
                                              const Settings& settings) {
    std::vector<std::vector<bool>> preferred;
    // The empty result means no filter, and MakePlan tests for it before it indexes by DAT and
    // game.
    if (!settings.onePerGame) {
        return preferred;
    }
    const std::span<const LoadedDat> files = dats.Files();
    std::vector<std::vector<bool>> held(files.size());
    for (std::size_t d = 0; d < files.size(); ++d) {
        held[d].assign(files[d].file.GameCount(), false);
    }
    for (const DatMatch& match : matches) {
        // One good rom is enough for a game to be held, even if its others are missing; a bad dump
        // does not count.
        if (match.verdict.check == DatCheck::Ok && match.entry) {
            held[match.entry->dat][match.entry->game] = true;
        }
    }
    preferred.reserve(files.size());
    for (std::size_t d = 0; d < files.size(); ++d) {
        // The choice is made with the held games in view, so it needs the marks of all rows first.
        preferred.push_back(PreferredHeldGames(files[d].file, held[d], *settings.onePerGame));
    }
    return preferred;
}

}  // namespace

Plan MakePlan(const DatLibrary& dats, std::span<const Row> rows, const Settings& settings) {
    Plan plan;
    plan.settings = settings;
    plan.names = RomNameRule(SoftwareRomNames(dats));
    // One folder name for each DAT, in the order of dats.Files(), so that an entry's dat index
    // serves for both.
    const std::vector<std::string> datFolders = UniqueDatNames(dats.Files(), "", true);
    std::vector<DatMatch> matches;
    matches.reserve(rows.size());
    for (const Row& row : rows) {
        // One match is added for each row, so matches[r] belongs to rows[r]. All are made before
        // the main loop because PreferredGames needs the whole set.
        matches.push_back(dats.Match(QueryOf(row)));
    }
    const std::vector<std::vector<bool>> preferred = PreferredGames(dats, matches, settings);
    // Each target (a zip's with its member) to the first step that takes it.
    absl::flat_hash_map<std::string, std::size_t> taken;
    for (std::size_t r = 0; r < rows.size(); ++r) {
        const DatMatch& match = matches[r];
        // Only Ok leaves the switch; the other cases count the row and go on to the next, so those
        // rows get no step.
        switch (match.verdict.check) {
            case DatCheck::Ok:
                break;
            case DatCheck::BadDump:
                ++plan.badDump;
                continue;
            case DatCheck::Bad:
                ++plan.bad;
                continue;
            case DatCheck::Unknown:
            case DatCheck::None:
                ++plan.unknown;
                continue;
        }
        if (!preferred.empty() && !preferred[match.entry->dat][match.entry->game]) {
            ++plan.notPreferred;
            continue;
        }
        auto [target, member] = TargetOf(dats, *match.entry, datFolders, settings);
        Step step{Action::Copy, r, std::move(target), std::move(member), std::nullopt};
        // A zero byte cannot occur in a path, so target "a" with member "bc" and target "ab" with
        // member "c" get different keys. It is built by count because the literal "\0" would
        // append nothing.
        const std::string key = step.target + std::string(1, '\0') + step.member;
        if (const auto first = taken.find(key); first != taken.end()) {
            const std::size_t other = plan.steps[first->second].row;
            if (SameRowBytes(rows[other], rows[r])) {
                // The first step already brings these bytes to the target, so nothing is left to
                // do for this row.
                step.action = Action::InPlace;
            } else {
                step.action = Action::Conflict;
                // The row that claimed the target first, kept so that the conflict can name both.
                step.otherRow = other;
            }
        } else {
            // The size before the push is the index this step is about to get: with 4 steps
            // planned, 4 is stored and the step lands at 4. Later claimants are not stored, so the
            // first keeps the target.
            taken.emplace(key, plan.steps.size());
            step.action = ActionOf(rows[r], step.target, settings);
        }
        plan.steps.push_back(std::move(step));
    }
    // Comes last because a zip can be compared only once all its members are planned.
    JudgeExistingTargets(plan, rows);
    return plan;
}

}  // namespace zider::rebuild
