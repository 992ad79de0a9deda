/*
 * Pins the texts that the header decoders return and then checks them together in DecodeRecord.
 * The header tests start from HeaderBytes, zero filled or made by MakeHeader, overwrite the bytes
 * under test at their hdr offsets and compare the resulting string exactly; decoders of a single
 * code take that byte directly. Where one byte is the whole input, a loop walks its 256 values, so
 * a table entry too many fails just as one too few does. Tests share no state, and the order
 * inside DecodeRecord's test matters because its header checksum is computed from bytes set before
 * it.
 */
#include "core/decoders.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <set>
#include <string>
#include <vector>

#include "support/rom_builder.h"

namespace zider {
namespace {

using test::MakeHeader;

TEST(BootCodeText, JumpAndRawForms) {
    struct Case {
        std::array<std::uint8_t, 4> entry;
        const char* text;
    };
    // The jump form needs 0x00 and then 0xC3, and the target follows low byte first: 00 C3 AB CD
    // gives $CDAB. With C3 in the first place, or 01 before it, the four bytes are shown raw as
    // upper-case, zero-padded hex pairs. A target of $0000 is still a jump.
    const Case cases[] = {
        {{0x00, 0xC3, 0x50, 0x01}, "JP $0150"},    {{0x00, 0xC3, 0x00, 0x01}, "JP $0100"},
        {{0x00, 0xC3, 0xAB, 0xCD}, "JP $CDAB"},    {{0x00, 0xC3, 0x00, 0x00}, "JP $0000"},
        {{0xC3, 0x50, 0x01, 0x00}, "C3 50 01 00"}, {{0x00, 0x18, 0x4E, 0x00}, "00 18 4E 00"},
        {{0x01, 0xC3, 0x50, 0x01}, "01 C3 50 01"}, {{0x00, 0x00, 0x00, 0x00}, "00 00 00 00"},
        {{0xFF, 0x0A, 0xB0, 0x0F}, "FF 0A B0 0F"},
    };
    for (const auto& c : cases) {
        HeaderBytes h{};
        std::copy(c.entry.begin(), c.entry.end(), h.begin() + hdr::kEntry);
        EXPECT_EQ(BootCodeText(h), c.text);
    }
}

TEST(ScrollCodeText, OnlyTheLogoTotalCounts) {
    HeaderBytes h = MakeHeader();
    EXPECT_EQ(ScrollCodeText(h), "OK");

    HeaderBytes changed = h;
    // Flipping the lowest bit moves the total by exactly one, the smallest change that must be
    // noticed.
    changed[hdr::kLogo + 10] ^= 0x01;
    EXPECT_EQ(ScrollCodeText(changed), "BAD");

    HeaderBytes swapped = h;
    // A sum does not depend on order, so exchanging two logo bytes keeps it whatever their values
    // are.
    std::swap(swapped[hdr::kLogo], swapped[hdr::kLogo + 1]);
    EXPECT_EQ(ScrollCodeText(swapped), "OK");

    HeaderBytes shifted = h;  // same total, different bytes
    // One less at the first logo byte and one more at the last, offset 47 of 48, cancel out. This
    // relies on neither byte wrapping: 0x00 less one would be stored as 0xFF and move the total by
    // 255.
    shifted[hdr::kLogo] -= 1;
    shifted[hdr::kLogo + 47] += 1;
    EXPECT_EQ(ScrollCodeText(shifted), "OK");

    // Bytes beside the logo (entry, title) do not take part.
    HeaderBytes neighbours = h;
    // The byte just before the logo and the one just after it are raised to 0xFF, so a summing
    // range that is one too long at either end would change the total.
    neighbours[hdr::kLogo - 1] = 0xFF;
    neighbours[hdr::kLogo + hdr::kLogoLength] = 0xFF;
    EXPECT_EQ(ScrollCodeText(neighbours), "OK");

    // An empty header sums to zero, which is not the logo's total, so a file too short to hold a
    // logo is not reported as OK.
    EXPECT_EQ(ScrollCodeText(HeaderBytes{}), "BAD");
}

TEST(CartNameText, ZeroBytesAndSpaces) {
    struct Case {
        std::vector<std::uint8_t> title;  // the rest of the 16 bytes are zero
        std::string text;
    };
    // Zero bytes turn into spaces first and the ends are trimmed afterwards. That is why AB 00 CD
    // keeps a gap, a title of zeros becomes empty, and 20 00 X 20 20 Y 00 gives "X  Y" with its
    // inner run of two spaces intact.
    const Case cases[] = {
        {{'A', 'B', 'C'}, "ABC"},
        {{'A', 'B', 0x00, 'C', 'D'}, "AB CD"},
        {{}, ""},
        {std::vector<std::uint8_t>(16, 0x20), ""},
        {{0x20, 0x00, 'X', 0x20, 0x20, 'Y', 0x00}, "X  Y"},
        // Only U+0020 is trimmed.
        {{'\t', 'A', '\t'}, "\tA\t"},
        {{'A', 'B', 'C', 'D', 'E', 'F', 'G', 'H', 'I', 'J', 'K', 'L', 'M', 'N', 'O', 'P'},
         "ABCDEFGHIJKLMNOP"},
        // Half-width katakana are single bytes: 0xB1 U+FF71, 0xDF U+FF9F.
        {{0xB1, 0xDF}, "\uFF71\uFF9F"},
        // A lone lead byte shows as U+30FB, the code page's stand-in.
        {{'A', 0x81, 'B'}, "A\u30FBB"},
    };
    for (const auto& c : cases) {
        HeaderBytes h{};
        std::copy(c.title.begin(), c.title.end(), h.begin() + hdr::kTitle);
        EXPECT_EQ(CartNameText(h), c.text) << "title of " << c.title.size() << " bytes";
    }
}

// The flag byte is the sixteenth title byte. With 0xC0 there, the 11 zero bytes after GAME are no
// longer trailing, so they stay as spaces: 4 + 11 + 1 characters. With 0x00 there they are trimmed
// again.
TEST(CartNameText, ColourFlagIsTheLastTitleCharacter) {
    HeaderBytes h{};
    test::SetTitle(h, "GAME");
    h[hdr::kCgbFlag] = 0xC0;
    EXPECT_EQ(CartNameText(h), "GAME           \uFF80");
    EXPECT_EQ(CgbText(h), "Yes");

    h[hdr::kCgbFlag] = 0x00;
    EXPECT_EQ(CartNameText(h), "GAME");
    EXPECT_EQ(CgbText(h), "No");
}

TEST(Flags, CgbAndSgb) {
    // The counter is an int because a uint8_t would wrap from 255 to 0 and never end the loop. The
    // flags are compared as whole values, not bit by bit: 0x81 or 0xC1 is not CGB, and 0x07 is not
    // SGB.
    for (int b = 0; b < 256; ++b) {
        HeaderBytes h{};
        h[hdr::kCgbFlag] = static_cast<std::uint8_t>(b);
        EXPECT_EQ(CgbText(h), b == 0x80 || b == 0xC0 ? "Yes" : "No") << b;
        EXPECT_EQ(SgbText(static_cast<std::uint8_t>(b)), b == 0x03 ? "Yes" : "No") << b;
    }
}

// The code tables, texts exactly as they must appear; every other byte is unknown.
struct CodeText {
    std::uint8_t code;
    const char* text;
};

// Works in two passes: the listed codes must give their texts and are remembered, then the
// remaining values of the byte must give the decimal code with ":UnKnown". A code added to a
// decoder therefore has to be added to its table here as well.
void ExpectCodeTable(std::string (*decode)(std::uint8_t), std::initializer_list<CodeText> table) {
    std::set<int> known;
    for (const auto& e : table) {
        // The braces turn the code into an int, since a uint8_t would be streamed as a character
        // in the failure message.
        EXPECT_EQ(decode(e.code), e.text) << int{e.code};
        known.insert(e.code);
    }
    for (int b = 0; b < 256; ++b) {
        if (!known.count(b)) {
            EXPECT_EQ(decode(static_cast<std::uint8_t>(b)), std::to_string(b) + ":UnKnown");
        }
    }
}

TEST(CodeTables, CartType) {
    ExpectCodeTable(CartTypeText, {
                                      {0x00, "ROM ONLY"},
                                      {0x01, "ROM+MBC1"},
                                      {0x02, "ROM+MBC1+RAM"},
                                      {0x03, "ROM+MBC1+RAM+BATTERY"},
                                      {0x05, "ROM+MBC2"},
                                      {0x06, "ROM+MBC2+BATTERY"},
                                      {0x08, "ROM+RAM"},
                                      {0x09, "ROM+RAM+BATTERY"},
                                      {0x0B, "ROM+MMM01"},
                                      {0x0C, "ROM+MMM01+RAM"},
                                      {0x0D, "ROM+MMM01+RAM+BATTERY"},
                                      {0x0F, "ROM+MBC3+BATTERY+TIMER"},
                                      {0x10, "ROM+MBC3+RAM+BATTERY+TIMER"},
                                      {0x11, "ROM+MBC3"},
                                      {0x12, "ROM+MBC3+RAM"},
                                      {0x13, "ROM+MBC3+RAM+BATTERY"},
                                      {0x15, "ROM+MBC4"},
                                      {0x16, "ROM+MBC4+RAM"},
                                      {0x17, "ROM+MBC4+RAM+BATTERY"},
                                      {0x19, "ROM+MBC5"},
                                      {0x1A, "ROM+MBC5+RAM"},
                                      {0x1B, "ROM+MBC5+RAM+BATTERY"},
                                      {0x1C, "ROM+MBC5+RUNBLE"},
                                      {0x1D, "ROM+MBC5+RAM+RUNBLE"},
                                      {0x1E, "ROM+MBC5+RAM+BATTERY+RUNBLE"},
                                      {0xFC, "NINTENDO POCKET CAMERA"},
                                      {0xFD, "BANDAI TAMA5"},
                                      {0xFE, "HUDSON HUC-3"},
                                      {0xFF, "HUDSON HUC-1"},
                                  });
    // Literal examples beside the computed ones above: the unknown code is shown in decimal, so
    // 0x20 reads 32.
    EXPECT_EQ(CartTypeText(0x04), "4:UnKnown");
    EXPECT_EQ(CartTypeText(0x20), "32:UnKnown");
}

TEST(CodeTables, RamSizeAndCountry) {
    ExpectCodeTable(RamSizeText,
                    {{0x00, "None"}, {0x01, "16Kbits"}, {0x02, "64Kbits"}, {0x03, "256Kbits"}});
    ExpectCodeTable(CountryText, {{0x00, "JAPAN"}, {0x01, "NotJAP"}});
}

TEST(RomSizeText, ExactSizeOrMismatch) {
    struct Case {
        std::uint8_t code;
        std::int64_t fileSize;
        const char* text;
    };
    // Codes 0x00 to 0x07 stand for 32768 bytes shifted left by the code, so 0x05 means 1048576
    // bytes, or 8Mbits at 131072 bytes each. 0x52 to 0x54 are sizes off that scale, such as 9 *
    // 131072 = 1179648. One byte more or less is a mismatch. An unknown code gets no mismatch
    // note, even at 8388608 bytes, where the doubling would continue.
    const Case cases[] = {
        {0x00, 32768, "256Kbits"},
        {0x00, 32769, "256Kbits(Size Mismatch)"},
        {0x00, 32767, "256Kbits(Size Mismatch)"},
        {0x00, 0, "256Kbits(Size Mismatch)"},
        {0x01, 65536, "512Kbits"},
        {0x02, 131072, "1Mbits"},
        {0x03, 262144, "2Mbits"},
        {0x04, 524288, "4Mbits"},
        {0x04, 262144, "4Mbits(Size Mismatch)"},
        {0x05, 1048576, "8Mbits"},
        {0x06, 2097152, "16Mbits"},
        {0x07, 4194304, "32Mbits"},
        {0x52, 1179648, "9Mbits"},
        {0x53, 1310720, "10Mbits"},
        {0x54, 1572864, "12Mbits"},
        {0x54, 1572864 * 2, "12Mbits(Size Mismatch)"},
        // A 64-bit length that a 32-bit one would wrap onto 32768.
        {0x00, (std::int64_t{1} << 32) + 32768, "256Kbits(Size Mismatch)"},
        {0x08, 0, "8:UnKnown"},
        {0x08, 8388608, "8:UnKnown"},
        {0x51, 1048576, "81:UnKnown"},
        {0xFF, 32768, "255:UnKnown"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(RomSizeText(c.code, c.fileSize), c.text) << int{c.code} << " " << c.fileSize;
    }
}

TEST(VersionText, ExamplesAndEveryValue) {
    // Different bytes can share a text: 10 gives 1 + 10/100 and 100 gives 1 + 100/1000, both
    // "1.1". Zero is no version and shows as a dash.
    const std::pair<int, const char*> examples[] = {
        {0, "-"},       {1, "1.01"},  {9, "1.09"},    {10, "1.1"},    {12, "1.12"},
        {50, "1.5"},    {99, "1.99"}, {100, "1.1"},   {101, "1.101"}, {110, "1.11"},
        {123, "1.123"}, {200, "1.2"}, {255, "1.255"},
    };
    for (const auto& [v, text] : examples) {
        EXPECT_EQ(VersionText(static_cast<std::uint8_t>(v)), text) << v;
    }
    // The definition itself: 1 + v/100 (below 100) or 1 + v/1000, 15 significant digits.
    for (int v = 1; v < 256; ++v) {
        char buf[32];
        // The divisors are doubles, so v is not divided as an integer. %.15g drops trailing zeros
        // and rounds away the binary error that 17 digits would show in 1.1. The loop starts at 1
        // because the formula would give "1" for zero, not the dash.
        std::snprintf(buf, sizeof buf, "%.15g", 1.0 + v / (v < 100 ? 100.0 : 1000.0));
        EXPECT_EQ(VersionText(static_cast<std::uint8_t>(v)), buf) << v;
    }
}

TEST(HeaderFromFileBytes, MissingBytesAreZero) {
    std::vector<std::uint8_t> file(0x200);
    for (std::size_t i = 0; i < file.size(); ++i) {
        // Neighbouring bytes differ by 7 modulo 256, so a copy that starts at the wrong offset
        // does not match.
        file[i] = static_cast<std::uint8_t>(i * 7 + 1);
    }
    // The lengths end before the header, right at its start, one byte into it, partway through,
    // one byte short of its end, exactly at its end and beyond it.
    for (std::size_t size : {0u, 0x80u, 0x100u, 0x101u, 0x12Fu, 0x14Fu, 0x150u, 0x200u}) {
        const HeaderBytes h = HeaderFromFileBytes(std::span(file).first(size));
        for (std::size_t i = 0; i < kHeaderLength; ++i) {
            const std::size_t offset = kHeaderStart + i;
            EXPECT_EQ(h[i], offset < size ? file[offset] : 0) << size << " " << i;
        }
    }
}

TEST(DecodeRecord, EveryField) {
    HeaderBytes h = MakeHeader();
    test::SetTitle(h, "POCKET");
    h[hdr::kCgbFlag] = 0xC0;
    h[hdr::kNewLicensee] = 'A';
    h[hdr::kNewLicensee + 1] = '4';
    h[hdr::kSgbFlag] = 0x03;
    h[hdr::kCartType] = 0x1B;
    h[hdr::kRomSize] = 0x05;
    h[hdr::kRamSize] = 0x03;
    h[hdr::kDestination] = 0x01;
    h[hdr::kOldLicensee] = 0x33;
    h[hdr::kVersion] = 0x02;
    // Computed after the title, flags and codes are in place, because the checksum covers them;
    // setting one of those later would make InfoSum fail.
    h[hdr::kHeaderChecksum] = test::StandardHeaderChecksum(h);
    h[hdr::kGlobalChecksum] = 0x12;
    h[hdr::kGlobalChecksum + 1] = 0x34;

    // The sum handed over includes the two stored checksum bytes, which the decoder has to take
    // out again: 0x127A - 0x12 - 0x34 = 0x1234, stored high byte first. That is 4660, shown with
    // five digits as 04660.
    const std::uint16_t sum = 0x1234 + 0x12 + 0x34;
    // The length agrees with ROM size code 0x05, so ROMSize carries no mismatch note.
    const RomRecord r = DecodeRecord(h, 1048576, sum);
    EXPECT_EQ(r.FileSize, 1048576);
    EXPECT_EQ(r.CartName, "POCKET         \uFF80");
    EXPECT_EQ(r.SGB, "Yes");
    EXPECT_EQ(r.CGB, "Yes");
    EXPECT_EQ(r.CartType, "ROM+MBC5+RAM+BATTERY");
    EXPECT_EQ(r.ROMSize, "8Mbits");
    EXPECT_EQ(r.RAMSize, "256Kbits");
    EXPECT_EQ(r.Country, "NotJAP");
    EXPECT_EQ(r.Licence, "51.164(Konami)");
    EXPECT_EQ(r.Ver, "1.02");
    EXPECT_EQ(r.BootCode, "JP $0150");
    EXPECT_EQ(r.ScrollCode, "OK");
    EXPECT_EQ(r.InfoSum, "OK(" + std::to_string(h[hdr::kHeaderChecksum]) + ")");
    EXPECT_EQ(r.CheckSum, "OK(04660)");
    // DecodeRecord is given no path, so this field stays empty for the caller to fill.
    EXPECT_EQ(r.FilePath, "");
}

}  // namespace
}  // namespace zider
