// Decoded records made up in a test, for the layers that only show, sort or write
// what a record holds.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <utility>

#include "core/rom_record.h"

namespace zider::test {

// A record from its column texts in the order a list row and an exported line show
// them: CartName, SGB, CGB, CartType, ROMSize, RAMSize, Country, Licence, Ver,
// BootCode, ScrollCode, InfoSum, CheckSum, FilePath.
inline RomRecord RecordOfTexts(std::int64_t fileSize, std::array<std::string, 14> texts) {
    RomRecord r;
    r.FileSize = fileSize;
    std::string* const fields[] = {&r.CartName,   &r.SGB,     &r.CGB,      &r.CartType, &r.ROMSize,
                                   &r.RAMSize,    &r.Country, &r.Licence,  &r.Ver,      &r.BootCode,
                                   &r.ScrollCode, &r.InfoSum, &r.CheckSum, &r.FilePath};
    for (std::size_t i = 0; i < texts.size(); ++i) {
        *fields[i] = std::move(texts[i]);
    }
    return r;
}

}  // namespace zider::test
