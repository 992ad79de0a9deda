// Header and global checksums, and the key cut from a CheckSum text.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "core/rom_record.h"

namespace zider {

std::string InfoSumText(const HeaderBytes& h);

// fileByteSum: every byte of the file added up modulo 65536, checksum bytes included.
std::string CheckSumText(const HeaderBytes& h, std::uint16_t fileByteSum);

// Adds bytes modulo 65536; vectorised, so it runs at memory speed.
std::uint16_t AddBytes(std::uint16_t sum, std::span<const std::uint8_t> bytes);

// At most five characters: after "BAD(" when the text starts with 'B', else after "OK(".
std::string ChecksumKey(std::string_view checkSumText);

}  // namespace zider
