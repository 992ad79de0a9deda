// The licensee (publisher) lookup of the Licence column.
#pragma once

#include <cstdint>
#include <string>
#include <variant>

#include "core/rom_record.h"

namespace zider {

// A digit's value (0 to 15), or the byte's character as a one-character UTF-8 text.
using DigitResult = std::variant<int, std::string>;
DigitResult DigitValue(std::uint8_t b);

// The two-character code at 0x144-0x145: its value in decimal when both are digits,
// else the two characters as they stand.
std::string NewLicenceCode(const HeaderBytes& h);

// A code is a number (0 to 255) or a text; a text holding a decimal number is
// looked up as that number.
using LicenceCode = std::variant<int, std::string>;

// The Licence text of a header: "164(Konami)", "51.0G(Shouei System)", "0(UnKnown)".
std::string LicenceName(const HeaderBytes& h);

// One lookup without the 0x33 nesting: code text, "(", name or "UnKnown", ")".
std::string LicenceLookup(const LicenceCode& code);

}  // namespace zider
