/*
 * Pins down the checksum texts made from a cartridge header, the 16-bit byte sum, and the key cut
 * from a checksum text. Worked values fix the exact wording and the wrap-around cases, while
 * seeded random data is compared with separate helpers from the test support code. The last test
 * chains CheckSumText into ChecksumKey, the way a row's checksum becomes the key it is looked up
 * by.
 */
#include "core/checksum.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "support/rom_builder.h"

namespace zider {
namespace {

TEST(InfoSumText, MatchAndMismatch) {
    HeaderBytes zeros{};
    // With all 25 covered bytes zero the result is (65536 - 0 - 25) mod 256 = 231, which is 0xE7.
    zeros[hdr::kHeaderChecksum] = 0xE7;
    EXPECT_EQ(InfoSumText(zeros), "OK(231)");
    zeros[hdr::kHeaderChecksum] = 0x00;
    EXPECT_EQ(InfoSumText(zeros), "BAD(0.CALC = 231)");

    // 226 in the covered bytes leaves (65536 - 226 - 25) mod 256 = 5.
    HeaderBytes five{};
    five[hdr::kVersion] = 226;
    five[hdr::kHeaderChecksum] = 5;
    EXPECT_EQ(InfoSumText(five), "OK(5)");

    // The least t - 25 (all 25 bytes 0xFF) is 59136, a multiple of 256.
    HeaderBytes full{};
    // The end of the fill is exclusive, so the stored checksum byte is not part of the 25 and is
    // set separately below.
    std::fill(full.begin() + hdr::kTitle, full.begin() + hdr::kHeaderChecksum, 0xFF);
    full[hdr::kHeaderChecksum] = 0xFF;
    EXPECT_EQ(InfoSumText(full), "BAD(255.CALC = 0)");
}

TEST(InfoSumText, CoversExactly0x134To0x14C) {
    HeaderBytes h{};
    h[hdr::kHeaderChecksum] = 0xE7;
    // Outside the covered range: entry, logo, the stored checksums.
    for (std::size_t i : {hdr::kEntry, hdr::kLogo + hdr::kLogoLength - 1, hdr::kGlobalChecksum,
                          hdr::kGlobalChecksum + 1}) {
        HeaderBytes changed = h;
        changed[i] = 0x5A;
        EXPECT_EQ(InfoSumText(changed), "OK(231)") << i;
    }
    // These are the two ends of the covered range. Raising either byte by 1 lowers the result by
    // 1, from 231 to 230, so a range that is one byte short at either end fails here.
    for (std::size_t i : {hdr::kTitle, hdr::kVersion}) {
        HeaderBytes changed = h;
        changed[i] = 1;
        EXPECT_EQ(InfoSumText(changed), "BAD(231.CALC = 230)") << i;
    }
}

TEST(InfoSumText, AgreesWithTheCartridgeAlgorithm) {
    // A fixed seed gives the same headers on every run, so a failing round can be repeated.
    std::mt19937 rng(7);
    for (int round = 0; round < 500; ++round) {
        HeaderBytes h;
        for (auto& b : h) {
            b = static_cast<std::uint8_t>(rng());
        }
        // Stored last, because the random fill also writes this byte; the value it then holds must
        // be the one InfoSumText calculates.
        h[hdr::kHeaderChecksum] = test::StandardHeaderChecksum(h);
        EXPECT_EQ(InfoSumText(h), "OK(" + std::to_string(h[hdr::kHeaderChecksum]) + ")");
    }
}

TEST(CheckSumText, Forms) {
    struct Case {
        std::uint8_t high, low;
        std::uint16_t fileSum;  // every byte of the file, checksum bytes included
        const char* text;
    };
    // The calculated value is fileSum less the two stored bytes, modulo 65536. OK pads it to five
    // digits and BAD pads nothing. The last number is stored minus calculated and does not wrap:
    // with 1 stored and a file sum of 0, the calculation gives 65535 and the difference is 1 -
    // 65535 = -65534.
    const Case cases[] = {
        {0x12, 0x34, 4660 + 0x12 + 0x34, "OK(04660)"},
        {0x00, 0x07, 7 + 7, "OK(00007)"},
        {0xFF, 0xFF, static_cast<std::uint16_t>(65535 + 0xFF + 0xFF), "OK(65535)"},
        {0x12, 0x34, 4661 + 0x12 + 0x34, "BAD(4660.CALC=4661(-1))"},
        {0x12, 0x35, 4660 + 0x12 + 0x35, "BAD(4661.CALC=4660(1))"},
        {0x00, 0x00, 0, "OK(00000)"},
        // 65552 modulo 65536 is 16, less than the checksum bytes: the value wraps.
        {0x00, 0x20, static_cast<std::uint16_t>(65552), "BAD(32.CALC=65520(-65488))"},
        {0x00, 0x01, 0, "BAD(1.CALC=65535(-65534))"},
        {0xFF, 0xFF, 0x01FE, "BAD(65535.CALC=0(65535))"},
    };
    for (const auto& c : cases) {
        HeaderBytes h{};
        // The high byte comes first, so 0x12 and 0x34 are read as 4660.
        h[hdr::kGlobalChecksum] = c.high;
        h[hdr::kGlobalChecksum + 1] = c.low;
        EXPECT_EQ(CheckSumText(h, c.fileSum), c.text);
    }
}

TEST(AddBytes, ExactModulo65536AtEveryLengthAndAlignment) {
    std::vector<std::uint8_t> data(4096 + 64);
    std::mt19937 rng(3);
    for (auto& b : data) {
        b = static_cast<std::uint8_t>(rng());
    }
    for (std::size_t offset = 0; offset < 17; ++offset) {
        // Every length below 300 is tried, the empty span included, then every 97th, which keeps
        // the run short while still reaching long spans at each of the 17 offsets.
        for (std::size_t n = 0; n + offset <= data.size(); n += (n < 300 ? 1 : 97)) {
            const auto span = std::span(data).subspan(offset, n);
            // ASSERT rather than EXPECT, so one fault stops the test instead of being reported for
            // thousands of spans.
            ASSERT_EQ(AddBytes(0, span), test::NaiveSum(span.data(), n)) << offset << " " << n;
        }
    }
}

TEST(AddBytes, CarriesAndWraps) {
    const std::uint8_t one[] = {1};
    EXPECT_EQ(AddBytes(65535, one), 0);
    // An empty span must hand back the sum it was given.
    EXPECT_EQ(AddBytes(1234, {}), 1234);

    // 257 * 255 per 257 bytes: far more than 16 bits, the sum must still be exact.
    std::vector<std::uint8_t> ff((1 << 20) + 77, 0xFF);
    EXPECT_EQ(AddBytes(0, ff), test::NaiveSum(ff.data(), ff.size()));
    // Summing in pieces gives the same as in one go.
    const auto whole = AddBytes(9, ff);
    std::uint16_t pieces = 9;
    // The first argument carries the sum so far, so each piece continues from the one before. The
    // size is no multiple of 1000: the last piece has 653 bytes, and the min keeps it inside the
    // data.
    for (std::size_t at = 0; at < ff.size(); at += 1000) {
        pieces = AddBytes(pieces,
                          std::span(ff).subspan(at, std::min<std::size_t>(1000, ff.size() - at)));
    }
    EXPECT_EQ(pieces, whole);
}

TEST(ChecksumKey, CutsFiveCharacters) {
    // The key starts after the opening parenthesis and is cut at five characters whatever they
    // are, so a short BAD value takes in part of what follows, as in "12.CA". Text that ends
    // sooner gives a shorter or empty key.
    const std::pair<const char*, const char*> cases[] = {
        {"OK(04660)", "04660"},
        {"BAD(4660.CALC=4661(-1))", "4660."},
        {"BAD(12.CALC=13(-1))", "12.CA"},
        {"BAD(65535.CALC=1(65534))", "65535"},
        {"OK(00000)", "00000"},
        {"OK(12", "12"},
        {"OK(", ""},
        {"B", ""},
        {"", ""},
    };
    for (const auto& [text, key] : cases) {
        EXPECT_EQ(ChecksumKey(text), key) << text;
    }
}

// Both headers store 0x1234, but only the OK text is padded, so a matching file and a mismatching
// one get different keys and a list entry for one does not name the other.
TEST(ChecksumKey, SameStoredValueDiffersByResult) {
    HeaderBytes h{};
    h[hdr::kGlobalChecksum] = 0x12;
    h[hdr::kGlobalChecksum + 1] = 0x34;
    EXPECT_EQ(ChecksumKey(CheckSumText(h, 4660 + 0x12 + 0x34)), "04660");
    EXPECT_EQ(ChecksumKey(CheckSumText(h, 4661 + 0x12 + 0x34)), "4660.");
}

}  // namespace
}  // namespace zider
