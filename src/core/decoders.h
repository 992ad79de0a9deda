// Pure decoders: every byte value yields some text, none of them fails.
#pragma once

#include <cstdint>
#include <string>

#include "core/rom_record.h"

namespace zider {

std::string BootCodeText(const HeaderBytes& h);
std::string ScrollCodeText(const HeaderBytes& h);
std::string CartNameText(const HeaderBytes& h);
std::string CgbText(const HeaderBytes& h);
std::string SgbText(std::uint8_t b);
std::string CartTypeText(std::uint8_t b);
std::string RomSizeText(std::uint8_t b, std::int64_t fileSize);
std::string RamSizeText(std::uint8_t b);
std::string CountryText(std::uint8_t b);
std::string VersionText(std::uint8_t b);

// Every field but FilePath, from the header, the file's length and its global byte
// sum (all bytes of the file modulo 65536, the checksum bytes included).
RomRecord DecodeRecord(const HeaderBytes& h, std::int64_t fileSize, std::uint16_t fileByteSum);

}  // namespace zider
