// Putting the rows the DATs know in order: every row whose bytes a DAT entry has
// (DatCheck Ok) is placed under one folder, named as its DAT names it, without a
// file of the collection ever being overwritten or lost.
//
// The work is two calls: MakePlan decides, for each row, its target and what to do
// (reading only the targets that exist already), and Execute does it, on worker
// threads when asked, telling its progress and stopping between two files when
// cancelled. Both are safe to run off a window's thread; neither writes anything but
// under the plan's folder, and under --move the rows' own files.
//
// Invariants of Execute:
// - No file is replaced: every target is made by a rename or a link that fails when
//   anything stands at its name; a target found there counts as in place when it
//   holds the row's bytes (a zip: the same members with the same bytes), else as a
//   conflict, and nothing is written for that row.
// - A copy is made as a new temporary file in the target's folder, flushed to the
//   disk and its size, CRC32 and SHA-1 checked against the row before its rename.
// - A move is journalled first (MovesJournalPath, flushed), and at each moment of a
//   move the file is whole at its source or at its target, so an interrupted run
//   loses nothing and Undo brings every file back.
// - An archive is only read, never changed: a member is always copied.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/digest.h"
#include "core/error.h"
#include "dat/dat_library.h"
#include "dat/titles.h"
#include "files/rom_names.h"

namespace zider::rebuild {

// A listed row, as the rebuild reads it again.
struct Row {
    std::string source;  // the file read: a loose ROM file, or the archive holding the member
    std::string member;  // the member's FilePath ("archive|member"); empty for a loose file
    std::uint64_t size = 0;
    std::optional<std::uint32_t> crc32;
    std::optional<Sha1Digest> sha1;
    std::string fileName;  // the file's or member's own name, as the verdict asks for it

    // The row's FilePath.
    const std::string& RowPath() const { return member.empty() ? source : member; }
};

enum class Method {
    Copy,
    Link,  // hard links where the file system allows, copies where it does not
    Move,  // loose files moved; archive members and links to files copied
};

struct Settings {
    std::string out;  // the folder everything is placed under
    Method method = Method::Copy;
    bool zip = false;  // each game one zip of its roms (copies only)
    // One game a title: only the rows of the game preferred by these regions among the
    // games held of its title are placed (PreferredHeldGames).
    std::optional<RegionOrder> onePerGame;
};

enum class Action {
    Copy,
    Link,
    Move,
    Zip,       // packed into the step's zip
    InPlace,   // the target holds the row's bytes already
    Conflict,  // the target holds other bytes, or another row takes it
};

// "copy", "link", "move", "zip", "in-place", "conflict": the plan's words.
std::string_view ActionText(Action action);

struct Step {
    Action action = Action::Copy;
    std::size_t row = 0;  // into the rows planned
    // The file placed: OUT/<DAT name>/<rom name> for a game of one rom,
    // OUT/<DAT name>/<game name>/<rom name> for a game of several, and with zip the
    // game's OUT/<DAT name>/<game name>.zip. A software list's are laid out as MAME
    // reads them: OUT/<list name>/<short name>.zip, or OUT/<list name>/<short
    // name>/<rom name>.
    std::string target;
    std::string member;  // with zip, the rom's name inside it
    // For a conflict with an earlier row that takes the same target; none when the
    // target holds other bytes on the disk.
    std::optional<std::size_t> otherRow;
};

struct Plan {
    Settings settings;
    // The members read as ROMs, as the rows were read: with a software list loaded,
    // its rom names too.
    RomNameRule names;
    std::vector<Step> steps;  // the rows judged Ok, in row order
    // The rows not placed, by their verdict.
    std::size_t bad = 0;
    std::size_t badDump = 0;
    std::size_t unknown = 0;
    // Rows judged Ok of a game that is not its title's preferred one (onePerGame).
    std::size_t notPreferred = 0;

    // How many steps have the action.
    std::size_t Count(Action action) const;
};

// Names every Ok row's target by its entry (DatLibrary::Match), each name made safe
// for a path (SafeFileName; each DAT's folder as UniqueDatNames names it), and reads
// the targets already there: those holding the row's bytes are in place, the others
// conflicts; a later row of an earlier row's target is in place when its bytes are
// the same, else a conflict. Under Move, a member, or a row whose file is a symbolic
// link, is copied; under Link a member is copied.
Plan MakePlan(const DatLibrary& dats, std::span<const Row> rows, const Settings& settings);

// A row that was not placed because its target holds other bytes or is another's.
struct Conflict {
    std::size_t row = 0;
    std::string target;
    std::optional<std::size_t> otherRow;
};

struct Outcome {
    std::size_t placed = 0;
    std::size_t inPlace = 0;
    std::vector<Conflict> conflicts;
    std::vector<Error> failures;  // each names the file it failed on
    bool cancelled = false;

    bool Clean() const { return conflicts.empty() && failures.empty(); }
};

struct Progress {
    // Told after each step done, with the steps done and the steps to do, on the
    // thread that called Execute or one of its workers, one call at a time.
    std::function<void(std::size_t done, std::size_t total)> advanced;
    // Set from any thread: Execute stops before the next file (a file begun is
    // finished or left at its source).
    const std::atomic<bool>* cancel = nullptr;
    // Called at every point between two writes of a file a crash may fall at, for
    // the tests that end the process there.
    std::function<void()> step;
    int jobs = 1;  // threads for copies and links
};

// Does the plan: the moves first, one at a time after the journal, then the copies,
// links and zips on the workers. The plan's conflicts and in-place rows are counted
// in the outcome too.
Outcome Execute(const Plan& plan, std::span<const Row> rows, const Progress& progress);

// The journal of the moves into out: a line for each move, its source and target,
// a tab between them, as the file system spells them.
std::string MovesJournalPath(std::string_view out);

// A move of the journal that could not be undone.
struct UndoTrouble {
    enum class Kind {
        Gone,         // the file is neither at its target nor at its source
        SourceTaken,  // another file stands at the source, with other bytes
        Unreadable,   // a line of the journal is no source and target
        Failed,       // moving it back failed: error says why
    };
    Kind kind = Kind::Failed;
    std::string source;
    std::string target;
    std::optional<Error> error;
};

struct UndoOutcome {
    bool journal = true;     // false when out holds no journal
    std::size_t undone = 0;  // files moved back (or found back) at their sources
    std::vector<UndoTrouble> troubles;
    std::optional<Error> failure;  // the journal could not be read or rewritten
};

// Moves every file of out's journal back to its source, the latest first, where it
// still can; the journal keeps the lines that could not be undone, and is removed
// when none is left. The folders the moves made under out are removed when empty.
UndoOutcome Undo(const std::string& out, const std::function<void()>& step = {});

}  // namespace zider::rebuild
