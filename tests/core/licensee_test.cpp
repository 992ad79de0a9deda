/*
 * Checks how the licensee bytes of a header become a code and a name. A one-byte code is looked up
 * as a number, while the value 0x33 hands over to two characters, which DigitValue and
 * NewLicenceCode read either as a hexadecimal number or as a text key. LicenceLookup accepts both
 * kinds and puts the name, or UnKnown, in brackets behind the code. The last test probes the whole
 * table from outside to fix how many names it holds.
 */
#include "core/licensee.h"

#include <gtest/gtest.h>

#include <string>

namespace zider {
namespace {

HeaderBytes LicenceHeader(std::uint8_t oldCode, std::uint8_t first = 0, std::uint8_t second = 0) {
    HeaderBytes h{};
    h[hdr::kOldLicensee] = oldCode;
    h[hdr::kNewLicensee] = first;
    h[hdr::kNewLicensee + 1] = second;
    return h;
}

TEST(LicenceName, OneByteCodes) {
    struct Case {
        std::uint8_t code;
        const char* text;
    };
    // The code is shown in decimal, 0xA4 as 164, and stays visible when there is no name for it.
    // Several codes may share one name, as the three for Capcom do.
    const Case cases[] = {
        {0x01, "1(Nintendo)"},
        {0xFF, "255(Hudson Soft)"},
        {0x07, "7(UnKnown)"},
        {0x00, "0(UnKnown)"},
        {0xA4, "164(Konami)"},
        {0x08, "8(Capcom)"},
        {0x38, "56(Capcom)"},
        {0xD8, "216(Capcom)"},
        {0x8F, "143(I'Max)"},
        {0xE4, "228(T&ESoft)"},
        {0xFE, "254(Davidson & Associates, Inc.)"},
        {0x04, "4(Chris Gray Enterprises inc.)"},
        {0x96, "150(Yonezawa/S'Pal)"},
    };
    for (const auto& c : cases) {
        // The two-character code is ignored unless the byte is 0x33.
        EXPECT_EQ(LicenceName(LicenceHeader(c.code, '0', 'G')), c.text) << int{c.code};
        // "0G" is a text key and "A4" reads as a number, so neither kind of two-character code can
        // leak into the result.
        EXPECT_EQ(LicenceName(LicenceHeader(c.code, 'A', '4')), c.text) << int{c.code};
    }
}

TEST(LicenceName, TwoCharacterCodes) {
    struct Case {
        const char* code;  // the bytes at 0x144 and 0x145
        std::string text;
    };
    // The prefix 51 is 0x33 in decimal. Two hexadecimal digits become a number, "0D" giving 0 * 16
    // + 13 = 13; otherwise both characters stay as they are and serve as the key. Among lower-case
    // letters just 'a' counts as a digit, so "a4" is 164 but "b4" remains text.
    const Case cases[] = {
        {"01", "51.1(Nintendo)"},
        {"00", "51.0(UnKnown)"},
        {"A4", "51.164(Konami)"},
        {"a4", "51.164(Konami)"},
        {"aa", "51.170(JVC/Broderbund)"},
        {"b4", "51.b4(UnKnown)"},
        {"4f", "51.4f(UnKnown)"},
        {"0G", "51.0G(Shouei System)"},
        {"IH", "51.IH(Yojigen)"},
        {"1H", "51.1H(Yojigen)"},
        {"0g", "51.0g(UnKnown)"},
        {"0D", "51.13(UnKnown)"},
        {"CB", "51.203(NTVIC/VAP)"},
        {"4S", "51.4S(Electronic Arts)"},
        {"9G", "51.9G(Nisshin/Den'z)"},
        {"AL", "51.AL(Media Factory/Hudson Soft/Takara)"},
        {"BL", "51.BL(M2To Inc.)"},
        {"ZZ", "51.ZZ(UnKnown)"},
        {"OK", "51.OK(UnKnown)"},
        {"  ", "51.  (UnKnown)"},
        {"0 ", "51.0 (UnKnown)"},
        // The marker again: looked up once as the number 51, never nested further.
        {"33", "51.51(UnKnown)"},
        {"\xB1"
         "A",
         "51.\uFF71A(UnKnown)"},
    };
    for (const auto& c : cases) {
        const HeaderBytes h = LicenceHeader(0x33, static_cast<std::uint8_t>(c.code[0]),
                                            static_cast<std::uint8_t>(c.code[1]));
        EXPECT_EQ(LicenceName(h), c.text) << c.code;
    }
}

TEST(LicenceName, ZeroBytesAreKeptAsCharacters) {
    // The length is given because a plain literal would end at the first zero byte: 3 for the
    // prefix, 2 zero bytes and 9 for the bracketed part make 14.
    EXPECT_EQ(LicenceName(LicenceHeader(0x33, 0x00, 0x00)), std::string("51.\0\0(UnKnown)", 14));
}

TEST(DigitValue, OnlyUpperCaseHexAndLowerA) {
    for (char c = '0'; c <= '9'; ++c) {
        // A DigitResult holds either a number or a text, so this also checks that a digit comes
        // back as the number and not as its character.
        EXPECT_EQ(DigitValue(static_cast<std::uint8_t>(c)), DigitResult(c - '0'));
    }
    const std::pair<char, int> letters[] = {{'A', 10}, {'a', 10}, {'B', 11}, {'C', 12},
                                            {'D', 13}, {'E', 14}, {'F', 15}};
    for (const auto& [c, v] : letters) {
        EXPECT_EQ(DigitValue(static_cast<std::uint8_t>(c)), DigitResult(v)) << c;
    }
    // '/', ':', '@' and 'G' are the ASCII neighbours of the ranges 0-9 and A-F, where a wrong
    // comparison would show. A character that is no digit comes back as text.
    for (const char c : {'b', 'c', 'd', 'e', 'f', 'G', 'g', ' ', '/', ':', '@'}) {
        EXPECT_EQ(DigitValue(static_cast<std::uint8_t>(c)), DigitResult(std::string(1, c))) << c;
    }
    // The result is a text of one zero character, not an empty one; a byte above 0x7F goes through
    // the code page and becomes UTF-8.
    EXPECT_EQ(DigitValue(0x00), DigitResult(std::string(1, '\0')));
    EXPECT_EQ(DigitValue(0xB1), DigitResult(std::string("\uFF71")));
}

TEST(NewLicenceCode, NumberOrCharacters) {
    // Both characters must be digits for a number: "A4" is 10 * 16 + 4 = 164. One other character
    // in either place, as in "0G" and "G0", keeps the pair as text.
    const std::pair<const char*, const char*> cases[] = {
        {"01", "1"},   {"A4", "164"}, {"00", "0"},  {"FF", "255"},
        {"aA", "170"}, {"b4", "b4"},  {"0G", "0G"}, {"G0", "G0"},
    };
    for (const auto& [code, text] : cases) {
        const HeaderBytes h = LicenceHeader(0x33, static_cast<std::uint8_t>(code[0]),
                                            static_cast<std::uint8_t>(code[1]));
        EXPECT_EQ(NewLicenceCode(h), text) << code;
    }
}

TEST(LicenceLookup, DecimalTextIsANumberOtherTextIsAKey) {
    EXPECT_EQ(LicenceLookup(164), "164(Konami)");
    EXPECT_EQ(LicenceLookup(std::string("164")), "164(Konami)");
    EXPECT_EQ(LicenceLookup(std::string("0")), "0(UnKnown)");
    EXPECT_EQ(LicenceLookup(51), "51(UnKnown)");
    EXPECT_EQ(LicenceLookup(std::string("0G")), "0G(Shouei System)");
    EXPECT_EQ(LicenceLookup(std::string("")), "(UnKnown)");
    // Numbers outside a byte's range are answered like unnamed ones, so the caller need not check
    // the range first.
    EXPECT_EQ(LicenceLookup(-1), "-1(UnKnown)");
    EXPECT_EQ(LicenceLookup(256), "256(UnKnown)");
}

// Guards the table's extent: 190 named numbers (51 is the unnamed marker) and 54
// text keys, none of which reads as a hexadecimal pair.
TEST(LicenceLookup, TableExtent) {
    int numeric = 0;
    for (int code = 0; code < 256; ++code) {
        const std::string text = LicenceLookup(code);
        // rfind with position 0 is a starts-with test. It makes sure that the code leads the
        // answer before the comparison below counts it as named.
        ASSERT_EQ(text.rfind(std::to_string(code) + "(", 0), 0u) << text;
        if (text != std::to_string(code) + "(UnKnown)") {
            ++numeric;
        }
    }
    EXPECT_EQ(numeric, 190);

    int textKeys = 0;
    for (int a = 0x21; a < 0x7F; ++a) {
        for (int b = 0x21; b < 0x7F; ++b) {
            const std::string key{static_cast<char>(a), static_cast<char>(b)};
            // Keys made of decimal digits are looked up as numbers, so "25" would find the name of
            // number 25 and be counted a second time.
            if (key.find_first_not_of("0123456789") == std::string::npos) {
                continue;
            }
            if (LicenceLookup(key) != key + "(UnKnown)") {
                ++textKeys;
                // A key made only of 0-9 and A-F could never be reached from a header, because
                // NewLicenceCode turns such a pair into a number first.
                EXPECT_NE(key.find_first_not_of("0123456789ABCDEF"), std::string::npos) << key;
            }
        }
    }
    EXPECT_EQ(textKeys, 54);
}

}  // namespace
}  // namespace zider
