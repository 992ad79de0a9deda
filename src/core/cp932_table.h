// The two-byte characters of Windows-31J, generated into cp932_table.cpp.
#pragma once

#include <cstdint>

namespace zider::codepage::detail {

inline constexpr int kLeadCount = 60;  // 0x81-0x9F and 0xE0-0xFC
inline constexpr int kTrailFirst = 0x40;
inline constexpr int kTrailLast = 0xFC;
inline constexpr int kTrailCount = kTrailLast - kTrailFirst + 1;

// Indexed by LeadIndex(lead), then trail - kTrailFirst; 0 marks a pair with no character.
extern const std::uint16_t kCp932Double[kLeadCount][kTrailCount];

constexpr bool IsLeadByte(std::uint8_t b) {
    return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC);
}
constexpr bool IsTrailByte(std::uint8_t b) {
    // 0x7F keeps an unused column, so the index stays a plain subtraction.
    return b >= kTrailFirst && b <= kTrailLast && b != 0x7F;
}
constexpr int LeadIndex(std::uint8_t b) {
    // Expects a lead byte: 0x9F gives 30, 0xE0 gives 31, 0xFC gives 59.
    return b <= 0x9F ? b - 0x81 : b - 0xE0 + (0x9F - 0x81 + 1);
}

}  // namespace zider::codepage::detail
