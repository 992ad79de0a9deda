#include "files/rom_names.h"

#include <gtest/gtest.h>

#include <string>

namespace zider {
namespace {

struct NameCase {
    std::string name;
    bool expected;
};

class EndsLikeRomNameTest : public testing::TestWithParam<NameCase> {};

TEST_P(EndsLikeRomNameTest, Decides) {
    EXPECT_EQ(EndsLikeRomName(GetParam().name), GetParam().expected) << GetParam().name;
}

INSTANTIATE_TEST_SUITE_P(
    Names, EndsLikeRomNameTest,
    testing::Values(NameCase{"GAME.GB", true}, NameCase{"game.gbc", true},
                    NameCase{"testgbc", true}, NameCase{".gb", true}, NameCase{"GBC", true},
                    NameCase{"ゲーム.gb", true}, NameCase{"game.gba", false},
                    NameCase{"game.sgb", false}, NameCase{"game.gb.bak", false},
                    NameCase{"gb", false}, NameCase{"", false}, NameCase{"b", false},
                    NameCase{"game.gb ", false},
                    // Full-width letters are not the ASCII endings.
                    NameCase{"ゲーム.ＧＢ", false}, NameCase{"ｇｂｃ", false},
                    // Three bytes, one character: shorter than three characters.
                    NameCase{"あ", false}));

}  // namespace
}  // namespace zider
