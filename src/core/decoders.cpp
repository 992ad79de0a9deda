/*
 * Turns the raw header bytes of a cartridge image into the texts of a RomRecord. DecodeRecord
 * drives the work: it passes the whole header to the decoders that pick their own bytes and a
 * single byte to those that translate one code. The decoders share constant tables but no changing
 * state, so they can be called alone and in any order. Cartridge type, ROM size, RAM size and
 * country codes outside their lists still give a text, made by UnknownCode. Licence and the two
 * checksum texts come from other modules.
 */
#include "core/decoders.h"

#include <numeric>
#include <string_view>

#include "core/checksum.h"
#include "core/codepage.h"
#include "core/licensee.h"

namespace zider {

namespace {

// The byte total of the logo bitmap every licensed cartridge carries; only the
// total is compared, so a reordered logo still passes.
constexpr unsigned kLogoByteTotal = 5446;

constexpr char kHexDigits[] = "0123456789ABCDEF";

// Writes two digits even for small values, high half first: 0x0A gives "0A". BootCodeText relies
// on this fixed width.
void AppendHex(std::string& s, std::uint8_t b) {
    s += kHexDigits[b >> 4];
    s += kHexDigits[b & 0x0F];
}

// The code is shown in decimal: 0x52 would read "82:UnKnown".
std::string UnknownCode(std::uint8_t b) {
    return std::to_string(b) + ":UnKnown";
}

// The text counts bits while the last field counts bytes, the unit of the file size it is compared
// with: 1 << 15 is 32768 bytes, or 256 Kbits.
struct RomSizeEntry {
    std::uint8_t code;
    std::string_view text;
    std::int64_t bytes;
};

// One Mbit is 1 << 17 bytes, so code 0x52 stands for 9 * 131072 = 1179648 bytes.
constexpr RomSizeEntry kRomSizes[] = {
    {0x00, "256Kbits", std::int64_t{1} << 15},
    {0x01, "512Kbits", std::int64_t{1} << 16},
    {0x02, "1Mbits", std::int64_t{1} << 17},
    {0x03, "2Mbits", std::int64_t{1} << 18},
    {0x04, "4Mbits", std::int64_t{1} << 19},
    {0x05, "8Mbits", std::int64_t{1} << 20},
    {0x06, "16Mbits", std::int64_t{1} << 21},
    {0x07, "32Mbits", std::int64_t{1} << 22},
    {0x52, "9Mbits", 9 * (std::int64_t{1} << 17)},
    {0x53, "10Mbits", 10 * (std::int64_t{1} << 17)},
    {0x54, "12Mbits", 12 * (std::int64_t{1} << 17)},
};

}  // namespace

// The bytes 00 C3 50 01 give "JP $0150"; any other start is listed byte by byte in hex, separated
// by spaces.
std::string BootCodeText(const HeaderBytes& h) {
    const std::uint8_t* e = h.data() + hdr::kEntry;
    std::string s;
    s.reserve(3 * hdr::kEntryLength);
    // NOP; JP nn shows as the jump, nn stored low byte first.
    if (e[0] == 0x00 && e[1] == 0xC3) {
        s = "JP $";
        AppendHex(s, e[3]);
        AppendHex(s, e[2]);
        return s;
    }
    for (std::size_t i = 0; i < hdr::kEntryLength; ++i) {
        if (i != 0) {
            s += ' ';
        }
        AppendHex(s, e[i]);
    }
    return s;
}

std::string ScrollCodeText(const HeaderBytes& h) {
    const auto* logo = h.data() + hdr::kLogo;
    // The unsigned start value sets the type of the sum; a byte-sized one would wrap at 256.
    const unsigned total = std::accumulate(logo, logo + hdr::kLogoLength, 0u);
    return total == kLogoByteTotal ? "OK" : "BAD";
}

std::string CartNameText(const HeaderBytes& h) {
    std::string s;
    s.reserve(hdr::kTitleLength);
    for (std::size_t i = 0; i < hdr::kTitleLength; ++i) {
        const std::uint8_t b = h[hdr::kTitle + i];
        // A byte below 0x80 is its own character in the code page.
        if (b == 0x00) {
            // Zero bytes become spaces so that padding is trimmed below, while a zero between two
            // letters stays visible as a gap.
            s += ' ';
        } else if (b < 0x80) {
            s += static_cast<char>(b);
        } else {
            // Each byte is converted alone, so two-byte characters are not joined, and the UTF-8
            // result can outgrow the reserved length.
            s += codepage::ByteToText(b);
        }
    }
    // A title of nothing but zeros and spaces gives an empty text.
    const auto first = s.find_first_not_of(' ');
    if (first == std::string::npos) {
        return {};
    }
    s.erase(s.find_last_not_of(' ') + 1);
    s.erase(0, first);
    return s;
}

std::string CgbText(const HeaderBytes& h) {
    const std::uint8_t b = h[hdr::kCgbFlag];
    return b == 0x80 || b == 0xC0 ? "Yes" : "No";
}

std::string SgbText(std::uint8_t b) {
    return b == 0x03 ? "Yes" : "No";
}

std::string CartTypeText(std::uint8_t b) {
    switch (b) {
        case 0x00:
            return "ROM ONLY";
        case 0x01:
            return "ROM+MBC1";
        case 0x02:
            return "ROM+MBC1+RAM";
        case 0x03:
            return "ROM+MBC1+RAM+BATTERY";
        case 0x05:
            return "ROM+MBC2";
        case 0x06:
            return "ROM+MBC2+BATTERY";
        case 0x08:
            return "ROM+RAM";
        case 0x09:
            return "ROM+RAM+BATTERY";
        case 0x0B:
            return "ROM+MMM01";
        case 0x0C:
            return "ROM+MMM01+RAM";
        case 0x0D:
            return "ROM+MMM01+RAM+BATTERY";
        case 0x0F:
            return "ROM+MBC3+BATTERY+TIMER";
        case 0x10:
            return "ROM+MBC3+RAM+BATTERY+TIMER";
        case 0x11:
            return "ROM+MBC3";
        case 0x12:
            return "ROM+MBC3+RAM";
        case 0x13:
            return "ROM+MBC3+RAM+BATTERY";
        case 0x15:
            return "ROM+MBC4";
        case 0x16:
            return "ROM+MBC4+RAM";
        case 0x17:
            return "ROM+MBC4+RAM+BATTERY";
        case 0x19:
            return "ROM+MBC5";
        case 0x1A:
            return "ROM+MBC5+RAM";
        case 0x1B:
            return "ROM+MBC5+RAM+BATTERY";
        // "RUNBLE" is how the column has always spelt it; lists compare against it.
        case 0x1C:
            return "ROM+MBC5+RUNBLE";
        case 0x1D:
            return "ROM+MBC5+RAM+RUNBLE";
        case 0x1E:
            return "ROM+MBC5+RAM+BATTERY+RUNBLE";
        case 0xFC:
            return "NINTENDO POCKET CAMERA";
        case 0xFD:
            return "BANDAI TAMA5";
        case 0xFE:
            return "HUDSON HUC-3";
        case 0xFF:
            return "HUDSON HUC-1";
        default:
            return UnknownCode(b);
    }
}

// The length must match exactly: code 0x00 with a 65536-byte file gives "256Kbits(Size Mismatch)".
// An unlisted code gets no size check.
std::string RomSizeText(std::uint8_t b, std::int64_t fileSize) {
    for (const auto& e : kRomSizes) {
        if (e.code == b) {
            std::string s(e.text);
            if (fileSize != e.bytes) {
                s += "(Size Mismatch)";
            }
            return s;
        }
    }
    return UnknownCode(b);
}

std::string RamSizeText(std::uint8_t b) {
    switch (b) {
        case 0x00:
            return "None";
        case 0x01:
            return "16Kbits";
        case 0x02:
            return "64Kbits";
        case 0x03:
            return "256Kbits";
        default:
            return UnknownCode(b);
    }
}

std::string CountryText(std::uint8_t b) {
    switch (b) {
        case 0x00:
            return "JAPAN";
        case 0x01:
            return "NotJAP";
        default:
            return UnknownCode(b);
    }
}

std::string VersionText(std::uint8_t b) {
    if (b == 0) {
        return "-";
    }
    // 1 + v/100 below 100 and 1 + v/1000 from 100 on, written exactly: the fraction's
    // digits are v itself, zero-padded to two or three places, trailing zeros dropped.
    const int places = b < 100 ? 2 : 3;
    std::string digits = std::to_string(b);
    // The count cannot go below zero: values under 100 have at most two digits, the rest exactly
    // three.
    digits.insert(0, static_cast<std::size_t>(places) - digits.size(), '0');
    // Zero has already returned, so a nonzero digit is left to stop at: 5 gives "05" and "1.05",
    // 10 gives "1" and "1.1".
    digits.erase(digits.find_last_not_of('0') + 1);
    return "1." + digits;
}

// FilePath is left for the caller to fill. The byte sum must include the stored checksum bytes
// because CheckSumText subtracts them itself.
RomRecord DecodeRecord(const HeaderBytes& h, std::int64_t fileSize, std::uint16_t fileByteSum) {
    RomRecord r;
    r.FileSize = fileSize;
    r.BootCode = BootCodeText(h);
    r.ScrollCode = ScrollCodeText(h);
    r.CartName = CartNameText(h);
    r.CGB = CgbText(h);
    r.SGB = SgbText(h[hdr::kSgbFlag]);
    r.CartType = CartTypeText(h[hdr::kCartType]);
    r.ROMSize = RomSizeText(h[hdr::kRomSize], fileSize);
    r.RAMSize = RamSizeText(h[hdr::kRamSize]);
    r.Country = CountryText(h[hdr::kDestination]);
    r.Licence = LicenceName(h);
    r.Ver = VersionText(h[hdr::kVersion]);
    r.InfoSum = InfoSumText(h);
    r.CheckSum = CheckSumText(h, fileByteSum);
    return r;
}

}  // namespace zider
