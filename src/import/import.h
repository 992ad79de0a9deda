// The drop import: the program's main path, from dropped paths to named rows.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "dat/dat_library.h"
#include "files/read_ahead.h"
#include "files/read_path.h"
#include "files/read_rom.h"
#include "import/dropped_folders.h"
#include "list/rom_list.h"
#include "userlist/user_list.h"

namespace zider {

// The phases of one import, reported in this order. Renaming is left out when the
// drop inserted no row.
enum class ImportPhase {
    Begin,     // before the first path: the list is to go away and the progress to come up
    Checking,  // one step per dropped path, in drop order, a dropped folder's files
               // after the folder's own step (DroppedPaths)
    Renaming,  // one step per row this drop inserted, from the top: judged by the
               // DATs, then named from the user list
    End,       // the progress is to go away and the list to come back
};

// What an import tells the user interface as it goes, and what it asks of it. What
// the windows show for each report is the interface's own affair.
class ImportProgress {
  public:
    virtual ~ImportProgress() = default;
    // steps: the number of steps of Checking and Renaming; 0 for Begin and End.
    virtual void PhaseBegun(ImportPhase phase, int steps) = 0;
    // Step `step` (1 to steps) of the phase in hand. path: the dropped path the step
    // checks; empty while renaming, when the last checked path is still the latest.
    virtual void StepBegun(ImportPhase phase, int step, int steps, std::string_view path) = 0;
    // Lets the pending user-interface events run, then returns. A checking step
    // calls it after its report, a renaming step before its report.
    virtual void RunPendingEvents() = 0;
    // Asked after every RunPendingEvents. True once the program is ending (closed or
    // Exit while events ran): the import then returns at once and reports nothing more.
    virtual bool Cancelled() const { return false; }
    // Within a checking step of an archive: the member (its row path) being read.
    virtual void MemberBegun(std::string_view /*rowPath*/) {}
    // Whether the next RunPendingEvents lets events run. Rows read meanwhile are held
    // back and go into the list together just before events run, so a command
    // always finds every row of the steps before it.
    virtual bool EventsDue() const { return true; }
    // Before the checking phase, while a dropped folder is walked: the folder and the
    // files found in it so far. Told only when the walk has moved on since the last
    // report, just before events run.
    virtual void FolderWalked(std::string_view /*folder*/, int /*found*/) {}
};

// gb.dat and the DAT folder as one load reads them, into lists of their own.
struct ReadLists {
    std::optional<UserList> userList;  // read when asked for
    std::optional<Error> userListError;
    std::optional<DatLibrary> dats;  // read when asked for
    std::vector<Error> datErrors;
};

// Reads what is asked for from the program folder, as UserList::LoadUserList and
// DatLibrary::LoadFolder read it.
ReadLists ReadListFiles(const std::string& programFolder, bool userList, bool dats);

// Reads gb.dat and the DATs; ReadListFiles unless a test stands in a reader of its
// own (one that never answers, say).
using ListReader =
    std::function<ReadLists(const std::string& programFolder, bool userList, bool dats)>;

struct ImportOptions {
    // Worker threads reading ahead of the steps; 0 reads each path at its step.
    int jobs = 0;
    ReadOptions read;
    // The DAT files: the program folder's folder "dat" is loaded into them when they
    // are not loaded, just after the user list; null: no row is judged.
    DatLibrary* dats = nullptr;
    PathReader reader;           // empty: the files themselves
    ListReader listReader;       // empty: the files themselves
    FolderWalk folderWalk = {};  // empty: WalkFolder, over the file system
};

struct ImportOutcome {
    int foundCount = 0;  // paths skipped: listed, wrong name, unreadable
    int inserted = 0;    // rows this drop inserted
    // The dropped folders that could not be walked, in the order met, then the
    // paths that could not be read, in drop order.
    std::vector<Error> unreadable;
    std::optional<Error> userListError;  // gb.dat exists but could not be read
    std::vector<Error> datErrors;        // DAT files that could not be read or parsed
};

// Runs the whole import of one drop. Rows that menu commands remove while it lets
// events run are simply not renamed; no other row is ever renamed.
ImportOutcome ImportDroppedFiles(RomList& list, UserList& userList,
                                 const std::string& programFolder,
                                 const std::vector<std::string>& paths, ImportProgress& progress,
                                 const ImportOptions& options = {});

// Sets the row's DatName and DatCheck from what the DATs say of its size, hashes and
// file name. Takes the row's Name for the file's name, so it runs before the user
// list names the row. Leaves both empty when no DAT is loaded.
void JudgeRowByDats(const DatLibrary& dats, RomList& list, int position);

}  // namespace zider
