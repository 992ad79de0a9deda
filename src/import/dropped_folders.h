// Folders in a drop: each stands for the ROM files and archives inside it, found as
// the lister finds them, as if they had been dropped one by one after it.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/error.h"
#include "files/folder_walk.h"
#include "files/rom_names.h"

namespace zider {

class ImportProgress;

// Walks one folder as the lister walks it: the ROM and archive names inside, in
// byte order of the names, recursively, links to folders not followed; told a run
// at a time. Folders that cannot be listed go to unread. A test stands in a walk of
// its own (one that never answers, say).
using FolderWalk = std::function<void(const std::string& folder, const FilesFound& found,
                                      std::vector<Error>& unread)>;

// WalkOperands over the one folder, taking the names the lister reads: archives and
// the names the rule takes as ROMs.
void WalkFolder(const std::string& folder, const FilesFound& found, std::vector<Error>& unread,
                const RomNameRule& names = {});

// The walk in hand, as the thread walking tells it to the window's thread.
struct FolderWalkNews {
    std::string folder;  // the dropped folder being walked
    int found = 0;       // the files found in it so far
};

struct OpenedDrop {
    // Each dropped path in the drop's order; a dropped folder is followed by the
    // files found in it. The folder keeps its step: it was dropped and makes no row,
    // as before.
    std::vector<std::string> paths;
    std::vector<Error> unread;  // folders that could not be listed, in the order met
};

// Opens every dropped folder on the calling thread. A path is looked at only when
// its name is neither a ROM's nor an archive's (those are read as they always
// were); one that is a folder, or a link to one, is walked, without the separators
// it may end in. news, when given, is called after each run of files found; when it
// returns false the walk ends there.
// Without a walk of its own, WalkFolder walks with names.
OpenedDrop OpenDroppedFolders(const std::vector<std::string>& paths, const FolderWalk& walk,
                              const std::function<bool(const FolderWalkNews&)>& news = {},
                              const RomNameRule& names = {});

// True when some path's name is neither a ROM's nor an archive's: only then can the
// drop hold a folder to open.
bool MayHoldFolders(const std::vector<std::string>& paths);

// The paths a drop's checking phase goes through. The folders are opened on a
// thread of their own while the window's events run, as gb.dat and the DATs are
// read, so a hung network folder never stops the window.
class DroppedPaths {
  public:
    explicit DroppedPaths(const std::vector<std::string>& dropped) : dropped_(dropped) {}

    // Reports each change of the walk with FolderWalked before events run. Folders
    // that could not be listed are added to unread. False once the program is
    // ending: the walk, holding only its own lists, is told to stop and left to end.
    // A drop without a path that may be a folder starts no thread and runs no events.
    bool OpenFolders(const FolderWalk& walk, ImportProgress& progress, std::vector<Error>& unread,
                     const RomNameRule& names = {});

    const std::vector<std::string>& Paths() const { return opened_ ? *opened_ : dropped_; }

  private:
    const std::vector<std::string>& dropped_;
    std::optional<std::vector<std::string>> opened_;
};

}  // namespace zider
