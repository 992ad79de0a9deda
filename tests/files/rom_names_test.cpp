/*
 * Checks EndsLikeRomName against a table: .gb needs its dot while gbc does not, ASCII letter case
 * is ignored, and anything after the ending, even a blank, rules the name out.
 */
#include "files/rom_names.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "support/case_name.h"

namespace zider {
namespace {

struct NameCase {
    const char* what;
    std::string name;
    bool expected;
};

// GoogleTest finds this overload through the argument's namespace and prints the label instead of
// the struct's raw bytes.
void PrintTo(const NameCase& c, std::ostream* os) {
    *os << c.what;
}

class EndsLikeRomNameTest : public testing::TestWithParam<NameCase> {};

TEST_P(EndsLikeRomNameTest, Decides) {
    // The name is streamed as well, so a failed case shows the text that was judged.
    EXPECT_EQ(EndsLikeRomName(GetParam().name), GetParam().expected) << GetParam().name;
}

INSTANTIATE_TEST_SUITE_P(
    Names, EndsLikeRomNameTest,
    testing::Values(
        NameCase{"upper-case GB", "GAME.GB", true}, NameCase{"lower-case gbc", "game.gbc", true},
        NameCase{"gbc without a dot", "testgbc", true}, NameCase{"the ending alone", ".gb", true},
        NameCase{"upper-case GBC", "GBC", true}, NameCase{"Japanese before .gb", "ゲーム.gb", true},
        NameCase{"gba", "game.gba", false}, NameCase{"sgb", "game.sgb", false},
        NameCase{"gb, then another ending", "game.gb.bak", false},
        NameCase{"gb alone", "gb", false}, NameCase{"empty", "", false},
        NameCase{"one letter", "b", false}, NameCase{"a blank after gb", "game.gb ", false},
        // Full-width letters are not the ASCII endings.
        NameCase{"full-width GB", "ゲーム.ＧＢ", false},
        NameCase{"full-width gbc", "ｇｂｃ", false},
        // Three bytes, one character: shorter than three characters.
        NameCase{"one three-byte character", "あ", false}),
    test::NamedByWhat());

}  // namespace
}  // namespace zider
