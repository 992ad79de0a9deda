// The folder that holds the running program, as the file system spells it.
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
