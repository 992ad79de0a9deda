// Small files shipped packed: every member of a zip or 7z archive, or the one file
// of a gzip file, read whole into memory. For files read as a whole (DAT files), not
// for ROMs, which stream through the reading core.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/error.h"

namespace zider {

// True when the name, lower-cased, ends in ".gz".
bool IsGzipName(std::string_view name);

struct WholeMember {
    std::string path;  // the archive's path, '|', the member's path as stored
    std::string name;  // the member's path as text (UTF-8)
    bool taken = false;
    std::string bytes;           // a taken member's bytes, when read
    std::optional<Error> error;  // why a taken member could not be read
};

struct WholeMembers {
    std::vector<WholeMember> members;  // every file member, in member order
    // An archive that cannot be opened, or damage met after the members listed.
    std::optional<Error> error;
};

// Lists the regular members of the archive at path (a .gz holds one, named as the
// gzip file without ".gz") and reads those that take(name) accepts, each refused
// past limit bytes (Failure::TooLarge, its reason naming the limit).
WholeMembers ReadWholeMembers(const std::string& path,
                              const std::function<bool(std::string_view name)>& take,
                              std::uint64_t limit);

// A limit as a person reads it, in the reason of a TooLarge error: "128 MiB".
std::string LimitText(std::uint64_t limit);

}  // namespace zider
