// The drop import: the program's main path, from dropped paths to named rows.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "files/read_rom.h"
#include "list/rom_list.h"

namespace zider {

class UserList;

// What the import needs of the windows: the progress window, the list's
// visibility and event processing. The UI implements it.
class ImportHost {
public:
    virtual ~ImportHost() = default;
    virtual void SetProgressTopMost() = 0;
    virtual void ShowProgress() = 0;  // shown and focused
    virtual void HideProgress() = 0;
    virtual void SetLabel(int index, const std::string& text) = 0;  // Lab(0) to Lab(2)
    virtual void SetBarMaximum(int maximum) = 0;
    virtual void SetBarValue(int value) = 0;
    virtual void SetListVisible(bool visible) = 0;
    // Runs the pending user-interface events and returns.
    virtual void ProcessEvents() = 0;
    // True once the program is ending (closed or Exit while the import let events
    // run): the import then returns at its next step without touching the windows.
    virtual bool StopRequested() const { return false; }
};

inline constexpr const char* kCheckingText = "ロムデータをチェック中...";
inline constexpr const char* kRenamingText = "リストデータと比較、変更中...";

struct ImportOutcome {
    int foundCount = 0;                  // paths skipped: listed, wrong name, unreadable
    int inserted = 0;                    // rows this drop inserted
    std::vector<Error> unreadable;       // in drop order
    std::optional<Error> userListError;  // gb.dat exists but could not be read
};

// Runs the whole import of one drop. Rows that menu commands remove while it lets
// events run are simply not renamed; no other row is ever renamed.
ImportOutcome ImportDroppedFiles(RomList& list, UserList& userList,
                                 const std::string& programFolder,
                                 const std::vector<std::string>& paths, ImportHost& host);

}  // namespace zider
