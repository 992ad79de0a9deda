// Reading a small file (a user list) whole, and making one for an editor to open.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <variant>

#include "core/error.h"

namespace zider {

// The file's whole contents, or why it could not be read (Failure::Missing when
// there is no such file, Failure::TooLarge past the limit, before anything is read).
// Only a regular file is opened: a pipe or a device could block or never end.
std::variant<std::string, Error> ReadWholeFile(const std::string& path,
                                               std::uint64_t limit = UINT64_MAX);

// Makes an empty file at path unless one is there: opened to append, a file that
// appears meanwhile keeps its bytes. The error (Failure::Create) names the path.
std::optional<Error> CreateFileUnlessPresent(const std::string& path);

}  // namespace zider
