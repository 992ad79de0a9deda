// The folder that holds the running program, as the file system spells it, and what
// tells an installed copy from a portable one.
#pragma once

#include <string>
#include <string_view>

namespace zider {

// The folder of the running executable: the file system's own bytes on POSIX systems
// (a name need not be valid text), UTF-8 on Windows. A root keeps its separator ("/",
// "C:\"). Empty when the system does not tell.
std::string ExecutableFolder();

// The folder part of an executable's full path, by the rule above; empty when the
// path names no folder.
std::string FolderOfExecutable(std::string_view executablePath);

// Where installing writes the mark of an installed copy, relative to the prefix of
// its bin folder: among the installed files, never in the user's data folder. For a
// prefix of ~/.local the data folder is ~/.local/share/<app id>, and a mark kept in
// it turned the copy portable once the user deleted that folder.
std::string_view InstalledMark();

// An installed copy is an executable in a folder named "bin" whose parent holds the
// regular file InstalledMark(). Anything else, the build folder included, is a
// portable copy.
bool IsInstalledCopy(std::string_view executableFolder);

// The user's data folder by the XDG rule, as bytes (a name need not be valid text):
// xdgDataHome when it is an absolute path, else home + "/.local/share", home being
// the first absolute one of homeVariable and accountHome. An empty or relative value
// counts as unset; empty when none is left.
std::string DataHome(std::string_view xdgDataHome, std::string_view homeVariable,
                     std::string_view accountHome);

// The home folder the user database gives the effective user; empty when it gives
// none (and on Windows).
std::string AccountHome();

// DataHome of this process: XDG_DATA_HOME, HOME, and the user database only when
// the two variables leave no home. Empty on Windows.
std::string UserDataHome();

}  // namespace zider
