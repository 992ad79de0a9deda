// The cartridge header bytes and the decoded record of one ROM file.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "core/digest.h"

namespace zider {

// File offsets of the cartridge header. HeaderBytes element i holds the byte at
// kHeaderStart + i, so a field's index is its offset minus kHeaderStart.
inline constexpr std::size_t kHeaderStart = 0x100;
inline constexpr std::size_t kHeaderLength = 80;

namespace hdr {
inline constexpr std::size_t kEntry = 0x100 - kHeaderStart;  // 4 bytes
inline constexpr std::size_t kEntryLength = 4;
inline constexpr std::size_t kLogo = 0x104 - kHeaderStart;  // 48 bytes
inline constexpr std::size_t kLogoLength = 48;
inline constexpr std::size_t kTitle = 0x134 - kHeaderStart;  // 16 bytes, last is kCgbFlag
inline constexpr std::size_t kTitleLength = 16;
inline constexpr std::size_t kCgbFlag = 0x143 - kHeaderStart;
inline constexpr std::size_t kNewLicensee = 0x144 - kHeaderStart;  // 2 characters
inline constexpr std::size_t kSgbFlag = 0x146 - kHeaderStart;
inline constexpr std::size_t kCartType = 0x147 - kHeaderStart;
inline constexpr std::size_t kRomSize = 0x148 - kHeaderStart;
inline constexpr std::size_t kRamSize = 0x149 - kHeaderStart;
inline constexpr std::size_t kDestination = 0x14A - kHeaderStart;
inline constexpr std::size_t kOldLicensee = 0x14B - kHeaderStart;
inline constexpr std::size_t kVersion = 0x14C - kHeaderStart;
inline constexpr std::size_t kHeaderChecksum = 0x14D - kHeaderStart;
inline constexpr std::size_t kGlobalChecksum = 0x14E - kHeaderStart;  // 2 bytes, high first
}  // namespace hdr

// Bytes a short file lacks are zero.
using HeaderBytes = std::array<std::uint8_t, kHeaderLength>;

// Builds HeaderBytes from the start of a file's contents (zero past its end).
HeaderBytes HeaderFromFileBytes(std::span<const std::uint8_t> file);

// What one ROM file gives its row of the ROM list: a field for each column that the
// file fills. All texts are UTF-8.
struct RomRecord {
    // 64 bits: the true length also for files past 2 GiB.
    std::int64_t FileSize = 0;
    std::string CartName;
    std::string SGB;
    std::string CGB;
    std::string CartType;
    std::string ROMSize;
    std::string RAMSize;
    std::string Country;
    std::string Licence;
    std::string Ver;
    std::string BootCode;
    std::string ScrollCode;
    std::string InfoSum;
    std::string CheckSum;
    std::string FilePath;
    // Absent when the hashes were not asked for.
    std::optional<std::uint32_t> CRC32;
    std::optional<Sha1Digest> SHA1;

    bool operator==(const RomRecord&) const = default;
};

}  // namespace zider
