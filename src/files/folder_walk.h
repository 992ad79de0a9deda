// The files named by command-line operands: a file as it is, a folder searched.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "core/error.h"

namespace zider {

// Told the files taken, in the order found, a run at a time: the files of a folder
// up to its next subfolder are told as soon as the folder has been listed, a bounded
// run at a time, so that reading can start long before the walk ends; files named
// as operands are told in runs of the same bound, and before any folder is listed.
// The callee may take the strings.
using FilesFound = std::function<void(std::vector<std::string>& files)>;

// The operands in their order. A file operand is taken when take(its file name) is
// true; a link named is followed, since the user chose it. A folder is searched
// recursively in byte order of the names, the same on every system; links to
// folders inside it are not followed. Operands and folders that could not be read go
// to unread, in the order met.
void WalkOperands(const std::vector<std::string>& operands,
                  const std::function<bool(std::string_view fileName)>& take,
                  const FilesFound& found, std::vector<Error>& unread);

}  // namespace zider
