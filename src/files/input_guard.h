// The files a run reads, kept so that nothing it writes ever takes the place of one
// of them or writes through one: an output is told apart from the inputs by the file
// its name leads to (device and inode, links followed), and by its name for an input
// that is not there.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>

#include "absl/container/flat_hash_map.h"

namespace zider {

class InputGuard {
  public:
    // An input as the user named it: its name, and the file it leads to when the
    // name leads to one.
    void AddNamed(const std::string& path);
    // A file about to be read (one met inside a folder): the file it leads to, when
    // the name leads to one.
    void AddRead(const std::string& path);

    // The input, as it was given, that writing output would replace or write
    // through; none for an output that is a pipe, a device or a socket, which takes
    // the bytes without replacing any file.
    std::optional<std::string> InputAt(const std::string& output) const;

  private:
    using Identity = std::pair<std::uint64_t, std::uint64_t>;  // device, inode

    // Device and inode of the file the path leads to; none when there is none, or
    // when it takes bytes without being a file that could be replaced.
    static std::optional<Identity> FileAt(const std::string& path);
    // The path made absolute and lexically normal, for names that lead nowhere yet.
    static std::string NormalName(const std::string& path);

    absl::flat_hash_map<Identity, std::string> files_;
    absl::flat_hash_map<std::string, std::string> names_;  // normal name, as given
};

}  // namespace zider
