// The files named by command-line operands: a file as it is, a folder searched.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "core/error.h"

namespace zider {

struct FolderWalk {
    std::vector<std::string> files;  // in the order found
    std::vector<Error> unread;       // operands and folders that could not be read
};

// A file operand is taken when take(its file name) is true; a link named is
// followed, since the user chose it. A folder is searched recursively in byte order
// of the names, the same on every system; links to folders inside it are not followed.
void WalkOperand(const std::string& operand,
                 const std::function<bool(std::string_view fileName)>& take, FolderWalk& walk);

}  // namespace zider
