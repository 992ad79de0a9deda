// A file's hashes as values, and the upper-case hex the CRC32 and SHA1 columns show.
#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace zider {

using Sha1Digest = std::array<std::uint8_t, 20>;

// Eight upper-case hex digits, the high byte first.
std::string Crc32Text(std::uint32_t crc);
// Forty upper-case hex digits.
std::string Sha1Text(const Sha1Digest& sha1);

}  // namespace zider
