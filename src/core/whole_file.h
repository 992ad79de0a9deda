// Reading a small text file (a user list) whole.
#pragma once

#include <optional>
#include <string>

namespace zider {

// The file's whole contents, or why it could not be read. No bytes and an empty
// reason mean there is no such file.
struct WholeFile {
    std::optional<std::string> bytes;
    std::string reason;  // the system's words, UTF-8

    bool Missing() const { return !bytes && reason.empty(); }
};

// Only a regular file is opened: a pipe or a device could block or never end.
WholeFile ReadWholeFile(const std::string& path);

}  // namespace zider
