// Synthesised cartridge headers and ROM images, every field placed by its named
// header offset. Standard C++ only: the benches and the widget tests use it too.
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

// An image of a fixed size, built in steps that each overwrite what came before.
// Fields are hdr:: indices; a field past the end of a short image is dropped, as a
// file that short has no such byte.
class RomBuilder {
  public:
    explicit RomBuilder(std::size_t size) : rom_(size) {}

    // Every byte the same.
    RomBuilder& Fill(std::uint8_t byte) {
        std::fill(rom_.begin(), rom_.end(), byte);
        return *this;
    }
    // Every byte from a linear congruential sequence: the same seed, the same bytes.
    RomBuilder& Noise(std::uint32_t seed) {
        std::uint32_t x = seed;
        for (auto& b : rom_) {
            x = x * 1664525u + 1013904223u;
            b = static_cast<std::uint8_t>(x >> 24);
        }
        return *this;
    }
    // All 80 header bytes, those a short image has room for.
    RomBuilder& Header(const HeaderBytes& h) {
        for (std::size_t i = 0; i < kHeaderLength; ++i) {
            Set(i, h[i]);
        }
        return *this;
    }
    RomBuilder& Set(std::size_t field, std::uint8_t value) {
        if (kHeaderStart + field < rom_.size()) {
            rom_[kHeaderStart + field] = value;
        }
        return *this;
    }
    // The bytes of text from field on, and nothing after them.
    RomBuilder& SetText(std::size_t field, std::string_view text) {
        for (std::size_t i = 0; i < text.size(); ++i) {
            Set(field + i, static_cast<std::uint8_t>(text[i]));
        }
        return *this;
    }
    // All 16 title bytes: the text, cut to 16, then zeros.
    RomBuilder& Title(std::string_view title) {
        for (std::size_t i = 0; i < hdr::kTitleLength; ++i) {
            Set(hdr::kTitle + i, i < title.size() ? static_cast<std::uint8_t>(title[i]) : 0);
        }
        return *this;
    }
    // The header checksum of the bytes as they stand now.
    RomBuilder& HeaderChecksum() {
        return Set(hdr::kHeaderChecksum, StandardHeaderChecksum(Peek()));
    }
    // The global checksum of the bytes as they stand now: the total of every byte
    // but the two that hold it. An image too short to hold it is left as it is.
    RomBuilder& GlobalChecksum() {
        if (rom_.size() < kHeaderStart + kHeaderLength) {
            return *this;
        }
        Set(hdr::kGlobalChecksum, 0).Set(hdr::kGlobalChecksum + 1, 0);
        const std::uint16_t sum = NaiveSum(rom_.data(), rom_.size());
        return Set(hdr::kGlobalChecksum, static_cast<std::uint8_t>(sum >> 8))
            .Set(hdr::kGlobalChecksum + 1, static_cast<std::uint8_t>(sum & 0xFF));
    }

    std::vector<std::uint8_t> Build() const { return rom_; }

  private:
    HeaderBytes Peek() const { return HeaderFromFileBytes(rom_); }

    std::vector<std::uint8_t> rom_;
};

// A whole image: deterministic filler, the header at 0x100, a correct global checksum.
inline std::vector<std::uint8_t> MakeRom(std::size_t size, HeaderBytes h = MakeHeader()) {
    // Zero also where the image is too short for the sum to be stored.
    h[hdr::kGlobalChecksum] = 0;
    h[hdr::kGlobalChecksum + 1] = 0;
    return RomBuilder(size).Noise(0x12345678).Header(h).GlobalChecksum().Build();
}

// The stored global checksum of an image, high byte first.
inline unsigned StoredGlobalChecksum(const std::vector<std::uint8_t>& rom) {
    return rom[kHeaderStart + hdr::kGlobalChecksum] * 256u +
           rom[kHeaderStart + hdr::kGlobalChecksum + 1];
}

}  // namespace zider::test
