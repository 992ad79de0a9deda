// Zip and 7z archives: every member that passes the ROM name rule is read as if
// it were a file of its own, in the archive's member order.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "core/error.h"
#include "core/rom_record.h"
#include "files/read_rom.h"

namespace zider {

// Between the archive's path and a member's path inside it, in a row's FilePath.
inline constexpr char kMemberSeparator = '|';

// No member larger than this is read (a zip bomb declares gigabytes of zeros).
inline constexpr std::uint64_t kMaxMemberSize = std::uint64_t{1} << 30;

// True when the name, lower-cased, ends in ".zip" or ".7z".
bool IsArchiveName(std::string_view name);

// The member's own file name: the text after its last "/".
std::string_view MemberFileName(std::string_view memberPath);

struct ArchiveMember {
    std::string rowPath;   // the archive's path, '|', the member's path as stored
    std::string fileName;  // the member's file name, as text (UTF-8)
};

// Gives one member's bytes to the reading core and returns what it made of them.
using MemberReader = std::function<RomReadResult(ByteSource& bytes, const std::string& rowPath)>;

// Called for every member taken, in member order, with its record or why it could
// not be read; returning false stops the walk (the user cancelled).
using MemberHandler = std::function<bool(const ArchiveMember&, RomReadResult)>;

// Reads the archive front to back with bounded memory. take(file name) picks the
// members (folders inside are entered; an archive inside is a member like any
// other, never opened). A member declaring more than memberLimit bytes is
// Failure::TooLarge, unread; the program always keeps kMaxMemberSize, which a test
// lowers to try the edge with small members. An archive that cannot be opened, or
// damage met part way, is the returned error, with the archive's path; the members
// handled before it stand.
std::optional<Error> ReadArchive(const std::string& archivePath,
                                 const std::function<bool(std::string_view fileName)>& take,
                                 const MemberReader& read, const MemberHandler& handle,
                                 std::uint64_t memberLimit = kMaxMemberSize);

}  // namespace zider
