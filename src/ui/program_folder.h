// Which folder the program keeps gb.dat, the background pictures, the "dat" folder
// and the exported lists in: a portable copy keeps them beside its executable, an
// installed copy (which may not write there) in the user's own data folder.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace zider::ui {

// The reverse-DNS id of the desktop entry, the AppStream data, the icons and the
// per-user data folder.
std::string_view AppId();

struct ProgramFolder {
    std::string path;      // the file system's bytes
    bool perUser = false;  // an installed copy's folder, made when first written to

    // An installed copy that found no per-user folder: it reads and writes none.
    bool Missing() const { return perUser && path.empty(); }
};

// The program folder for an executable in executableFolder: that folder itself for a
// portable copy, userFolder for an installed one (Missing when userFolder is empty),
// by zider::IsInstalledCopy.
ProgramFolder ChooseProgramFolder(const std::string& executableFolder,
                                  const std::string& userFolder);

// Names the application by AppId() (its per-user folder, and the desktop entry the
// window belongs to); once QApplication exists.
void IdentifyApplication();

// The per-user data folder: $XDG_DATA_HOME/<AppId()>, by the rule of UserDataHome
// (QStandardPaths::AppDataLocation on Windows); it may not exist yet. Empty when the
// user has no data folder.
std::string UserDataFolder();

// The program folder of the running executable.
ProgramFolder ProgramFolderOfThisCopy();

// Creates the folder and its parents when missing, before anything is written into
// it; the system's reason when it still is not a folder afterwards.
std::optional<std::string> EnsureFolder(const std::string& folder);

}  // namespace zider::ui
