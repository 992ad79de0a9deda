// Synthesised cartridge headers and ROM images for the core tests.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <string_view>
#include <vector>

#include "core/rom_record.h"

namespace zider::test {

// The logo bitmap every licensed cartridge carries at 0x104 (byte total 5446).
inline constexpr std::array<std::uint8_t, hdr::kLogoLength> kLogo = {
    0xCE, 0xED, 0x66, 0x66, 0xCC, 0x0D, 0x00, 0x0B, 0x03, 0x73, 0x00, 0x83, 0x00, 0x0C, 0x00, 0x0D,
    0x00, 0x08, 0x11, 0x1F, 0x88, 0x89, 0x00, 0x0E, 0xDC, 0xCC, 0x6E, 0xE6, 0xDD, 0xDD, 0xD9, 0x99,
    0xBB, 0xBB, 0x67, 0x63, 0x6E, 0x0E, 0xEC, 0xCC, 0xDD, 0xDC, 0x99, 0x9F, 0xBB, 0xB9, 0x33, 0x3E};

// Header checksum as cartridges define it: x = x - byte - 1 over 0x134..0x14C.
inline std::uint8_t StandardHeaderChecksum(const HeaderBytes& h) {
    std::uint8_t x = 0;
    for (std::size_t i = hdr::kTitle; i < hdr::kHeaderChecksum; ++i) {
        x = static_cast<std::uint8_t>(x - h[i] - 1);
    }
    return x;
}

inline void SetTitle(HeaderBytes& h, std::string_view title) {
    for (std::size_t i = 0; i < hdr::kTitleLength; ++i) {
        h[hdr::kTitle + i] = i < title.size() ? static_cast<std::uint8_t>(title[i]) : 0;
    }
}

// A plausible 32 KiB cartridge header with a matching header checksum.
inline HeaderBytes MakeHeader() {
    HeaderBytes h{};
    h[hdr::kEntry + 0] = 0x00;
    h[hdr::kEntry + 1] = 0xC3;
    h[hdr::kEntry + 2] = 0x50;
    h[hdr::kEntry + 3] = 0x01;
    std::copy(kLogo.begin(), kLogo.end(), h.begin() + hdr::kLogo);
    SetTitle(h, "ZIDERTEST");
    h[hdr::kOldLicensee] = 0x01;
    h[hdr::kHeaderChecksum] = StandardHeaderChecksum(h);
    return h;
}

// Byte total modulo 65536, the slow obvious way.
inline std::uint16_t NaiveSum(const std::uint8_t* p, std::size_t n) {
    std::uint32_t t = 0;
    for (std::size_t i = 0; i < n; ++i) {
        t = (t + p[i]) & 0xFFFF;
    }
    return static_cast<std::uint16_t>(t);
}

// A whole image: deterministic filler, the header at 0x100, a correct global checksum.
inline std::vector<std::uint8_t> MakeRom(std::size_t size, HeaderBytes h = MakeHeader()) {
    std::vector<std::uint8_t> rom(size);
    std::uint32_t x = 0x12345678;
    for (auto& b : rom) {
        x = x * 1664525u + 1013904223u;
        b = static_cast<std::uint8_t>(x >> 24);
    }
    h[hdr::kGlobalChecksum] = 0;
    h[hdr::kGlobalChecksum + 1] = 0;
    for (std::size_t i = 0; i < kHeaderLength && kHeaderStart + i < size; ++i) {
        rom[kHeaderStart + i] = h[i];
    }
    if (size >= kHeaderStart + kHeaderLength) {
        const std::uint16_t sum = NaiveSum(rom.data(), rom.size());
        rom[kHeaderStart + hdr::kGlobalChecksum] = static_cast<std::uint8_t>(sum >> 8);
        rom[kHeaderStart + hdr::kGlobalChecksum + 1] = static_cast<std::uint8_t>(sum & 0xFF);
    }
    return rom;
}

}  // namespace zider::test
