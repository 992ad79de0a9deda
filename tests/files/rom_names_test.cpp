/*
 * Checks the rules that judge a file by its name alone: ROM, archive, gzip file or DAT. A table of
 * NameCase values feeds one parameterised test, while the other tests loop over literal names and
 * print the one that failed. RomNameRule is tried with no set, with a set given at once, and with
 * one that arrives later through a shared future.
 */
#include "files/rom_names.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <memory>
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

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// NameCase; without it a failing case would be printed as raw bytes.
void PrintTo(const NameCase& c, std::ostream* os) {
    *os << c.what;
}

class EndsLikeRomNameTest : public testing::TestWithParam<NameCase> {};

TEST_P(EndsLikeRomNameTest, Decides) {
    EXPECT_EQ(EndsLikeRomName(GetParam().name), GetParam().expected) << GetParam().name;
}

// The expected values turn on the last three characters, ".gb" or "gbc" in any ASCII case:
// "testgbc" passes without a dot, while "gb" is too short and "game.sgb" ends in "sgb".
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

// The archive, gzip and DAT names, by their endings in any case.
TEST(RomNames, ArchiveGzipAndDatNames) {
    for (const char* yes : {"a.zip", "A.ZIP", "set.7z", "SET.7Z", ".zip"}) {
        EXPECT_TRUE(IsArchiveName(yes)) << yes;
        EXPECT_TRUE(IsDatFileName(yes)) << yes;
    }
    // Only the last ending counts, so "a.7z.gb" is no archive, and the dot is required, so neither
    // is "zip".
    for (const char* no : {"a.zipx", "a.7", "zip", "a.gb", "a.tar.gz", "a.7z.gb"}) {
        EXPECT_FALSE(IsArchiveName(no)) << no;
    }
    for (const char* yes : {"a.dat", "B.DAT", "set.Xml", "ゲームボーイ.dat"}) {
        EXPECT_TRUE(IsDatName(yes)) << yes;
        EXPECT_TRUE(IsDatFileName(yes)) << yes;
    }
    // IsDatName takes only the bare DAT endings: "a.dat.gz" and "a.zip" fail here, though
    // IsDatFileName accepts names of both kinds.
    for (const char* no : {"a.txt", "a.dat.txt", "dat", "a.xmlx", "a.dat.gz", "a.zip"}) {
        EXPECT_FALSE(IsDatName(no)) << no;
    }
    EXPECT_TRUE(IsGzipName("set.dat.GZ"));
    EXPECT_TRUE(IsDatFileName("set.dat.gz"));
    EXPECT_FALSE(IsGzipName("set.tgz2"));
    EXPECT_FALSE(IsDatFileName("notes.txt"));
    EXPECT_EQ(GzipMemberName("Set.dat.GZ"), "Set.dat");
    EXPECT_EQ(GzipMemberName(".gz"), "");
}

// Beside the ending, the rom names of a software list, in any ASCII case; a name
// that ends like a ROM's never waits for names still to come.
TEST(RomNameRule, TakesTheEndingAndTheNamesGiven) {
    const auto names = std::make_shared<RomNameSet>(RomNameSet{"u1", "dmg-alp-0.u1", "a b.bin"});
    struct Case {
        const char* name;
        bool withNames;
        bool withoutNames;
    };
    // A listed name must match whole: "U1" is found as "u1", but "u1.zip" is not.
    for (const Case& c :
         {Case{"game.gb", true, true}, Case{"U1", true, false}, Case{"dmg-ALP-0.u1", true, false},
          Case{"a b.bin", true, false}, Case{"u2", false, false}, Case{"readme.txt", false, false},
          Case{"u1.zip", false, false}, Case{"", false, false}}) {
        EXPECT_EQ(RomNameRule(names).Takes(c.name), c.withNames) << c.name;
        EXPECT_EQ(RomNameRule().Takes(c.name), c.withoutNames) << c.name;
        EXPECT_EQ(RomNameRule(std::make_shared<RomNameSet>()).Takes(c.name), c.withoutNames)
            << c.name;
    }

    std::promise<RomNameRule::SetPtr> later;
    const RomNameRule rule(later.get_future().share());
    EXPECT_TRUE(rule.Pending());
    // The promise is fulfilled further down on this same thread, so a Takes that waited here would
    // hang the test.
    EXPECT_TRUE(rule.Takes("game.gbc"));
    EXPECT_FALSE(rule.WaitFor(std::chrono::milliseconds(0)));
    later.set_value(names);
    EXPECT_FALSE(rule.Pending());
    EXPECT_TRUE(rule.Takes("U1"));
    EXPECT_FALSE(rule.Takes("u2"));
}

}  // namespace
}  // namespace zider
