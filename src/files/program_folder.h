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

}  // namespace zider
