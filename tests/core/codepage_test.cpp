#include "core/codepage.h"

#include <gtest/gtest.h>

#include <string>

#include "core/cp932_table.h"
#include "core/utf8.h"

namespace zider::codepage {
namespace {

std::string Bytes(std::initializer_list<int> bs) {
    std::string s;
    for (int b : bs)
        s += static_cast<char>(b);
    return s;
}

struct SingleCase {
    int byte;
    const char* text;
};

TEST(CodePage, SingleBytesAsWindowsMapsThem) {
    const SingleCase cases[] = {
        {0x41, "A"},
        {0x5C, "\\"},  // Windows-31J keeps the backslash; the yen sign is a font
                       // matter
        {0x7E, "~"},
        {0x80, "\u0080"},
        {0xA0, "\uF8F0"},
        {0xA1, "\uFF61"},
        {0xC0, "\uFF80"},  // the half-width katakana a CGB flag of 0xC0 gives
        {0xDF, "\uFF9F"},
        {0xFD, "\uF8F1"},
        {0xFE, "\uF8F2"},
        {0xFF, "\uF8F3"},
        {0x81, "\u30FB"},  // a lead byte has no character of its own
        {0x9F, "\u30FB"},
        {0xE0, "\u30FB"},
        {0xFC, "\u30FB"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ByteToText(static_cast<std::uint8_t>(c.byte)), c.text) << std::hex << c.byte;
        EXPECT_EQ(Decode(Bytes({c.byte})), c.text) << std::hex << c.byte;
    }
}

TEST(CodePage, EverySingleByteCharacterEncodesBack) {
    for (int b = 0; b < 0x100; ++b) {
        if (detail::IsLeadByte(static_cast<std::uint8_t>(b)))
            continue;
        EXPECT_EQ(Encode(ByteToText(static_cast<std::uint8_t>(b))), Bytes({b})) << std::hex << b;
    }
}

struct DecodeCase {
    std::string bytes;
    const char* text;
};

TEST(CodePage, DecodesTwoByteCharactersAndBrokenSequences) {
    const DecodeCase cases[] = {
        {Bytes({0x83, 0x51, 0x81, 0x5B, 0x83, 0x80}), "ゲーム"},
        {Bytes({0x88, 0x9F}), "亜"},
        {Bytes({0x87, 0x40}), "①"},               // NEC row 13
        {Bytes({0xFA, 0x40}), "ⅰ"},               // IBM extension
        {Bytes({0xF0, 0x40}), "\uE000"},          // user-defined area
        {Bytes({0x85, 0x40}), "\u30FB"},          // a pair the code page leaves empty
        {Bytes({0x81}), "\u30FB"},                // a lead byte at the end
        {Bytes({0x81, 0x20, 0x41}), "\u30FB A"},  // a lead byte before a non-trail byte
        {Bytes({0x81, 0x7F}), "\u30FB\x7F"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Decode(c.bytes), c.text);
    EXPECT_EQ(Decode(Bytes({0x41, 0x00, 0x42})), std::string("A\0B", 3));
}

TEST(CodePage, EncodesWithWindowsPreferencesAndQuestionMarks) {
    const DecodeCase cases[] = {
        {Bytes({0x83, 0x51, 0x81, 0x5B, 0x83, 0x80}), "ゲーム"},
        {Bytes({0x81, 0xE6}), "∵"},       // also at 0x879A and 0xFA5B
        {Bytes({0x81, 0xCA}), "\uFFE2"},  // also at 0xEEF9 and 0xFA54
        {Bytes({0x87, 0x54}), "Ⅰ"},       // NEC row 13 over the IBM extension 0xFA4A
        {Bytes({0xFA, 0x40}), "ⅰ"},       // IBM extension over NEC-selected 0xEEEF
        {Bytes({0x81, 0x45}), "\u30FB"},  // the mark of a lone lead byte survives a round trip
        {"?", "€"},
        {"?", "😀"},
        {"A?B",
         "A\xFF"
         "B"},                    // broken UTF-8
        {"???", "\xED\xA0\x80"},  // an encoded surrogate is not UTF-8 either: one '?' a byte
        // ASCII runs around and between other characters, and a character cut at the end.
        {"ab,\x83\x51\x81\x5B\x83\x80,cd\r\n", "ab,ゲーム,cd\r\n"},
        {"\x83\x51x\x83\x51", "ゲxゲ"},
        {"\\~x??", "\\~x\xE3\x82"},  // one '?' for each byte of a cut character
    };
    for (const auto& c : cases)
        EXPECT_EQ(Encode(c.text), c.bytes) << c.text;
    EXPECT_EQ(Encode(std::string("x\0y\x81z", 5), BrokenBytes::Keep), std::string("x\0y\x81z", 5));
}

TEST(CodePage, EveryTwoByteCharacterRoundTrips) {
    for (int lead = 0; lead < 0x100; ++lead) {
        if (!detail::IsLeadByte(static_cast<std::uint8_t>(lead)))
            continue;
        for (int trail = detail::kTrailFirst; trail <= detail::kTrailLast; ++trail) {
            if (!detail::IsTrailByte(static_cast<std::uint8_t>(trail)))
                continue;
            const std::string text = Decode(Bytes({lead, trail}));
            if (text == "\u30FB" && !(lead == 0x81 && trail == 0x45))
                continue;
            // Duplicates encode to their preferred pair, which decodes to the same text.
            EXPECT_EQ(Decode(Encode(text)), text) << std::hex << lead << ' ' << trail;
        }
    }
}

TEST(CodePage, Utf8Validity) {
    EXPECT_TRUE(utf8::IsValid(""));
    EXPECT_TRUE(utf8::IsValid("ゲーム abc"));
    EXPECT_FALSE(utf8::IsValid("\x83\x51"));          // Shift_JIS bytes
    EXPECT_FALSE(utf8::IsValid("\xC0\xAF"));          // overlong
    EXPECT_FALSE(utf8::IsValid("\xE3\x82"));          // cut short
    EXPECT_FALSE(utf8::IsValid("\xF4\x90\x80\x80"));  // past U+10FFFF
}

}  // namespace
}  // namespace zider::codepage
