// A game's zip, made the one way that gives the same bytes for the same roms:
// members in byte order of their names, each deflated at level 9, all stamped
// 1980-01-01 00:00 (the first time a zip can hold), no extra fields, no comment.
#pragma once

#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "core/error.h"
#include "rebuild/durable.h"

namespace zider::rebuild {

struct ZipMember {
    std::string name;  // UTF-8, as the DAT names the rom
    std::string bytes;
};

// The zip's bytes, or why libzip could not make them (the error names zipPath).
std::variant<std::string, Error> GameZipBytes(std::vector<ZipMember> members,
                                              const std::string& zipPath);

// A member as a zip should hold it: its name and its bytes' digest.
struct ZipEntry {
    std::string name;
    FileDigest digest;
};

// Whether the zip at path holds exactly these members, by name and bytes, whatever
// its packing; false when it cannot be read.
bool ZipHolds(const std::string& path, std::vector<ZipEntry> entries);

}  // namespace zider::rebuild
