// Names from DATs made into one file name each, and the entry a verdict found: what
// the rebuild names its targets by.
#include <gtest/gtest.h>

#include <string>

#include "dat/collection.h"
#include "dat/dat_library.h"
#include "support/dat_writer.h"

namespace zider {
namespace {

// Each name a path could be steered by, and what it becomes.
TEST(SafeFileNameTest, NoNameLeavesItsFolderOrNamesADevice) {
    const struct {
        std::string name;
        std::string safe;
    } cases[] = {
        {"Tetris (World).gb", "Tetris (World).gb"},
        {"..", "_"},
        {".", "_"},
        {"../../etc/passwd", "_._.._etc_passwd"},
        {"/abs/path.gb", "_abs_path.gb"},
        {"C:\\dos\\name.gb", "C__dos_name.gb"},
        {std::string("nul\0byte.gb", 11), "nul_byte.gb"},
        {"a<b>c|d?e*f\"g.gb", "a_b_c_d_e_f_g.gb"},
        {"line\nend.gb", "line_end.gb"},
        {"CON", "_CON"},
        {"con.gb", "_con.gb"},
        {"LPT1.txt", "_LPT1.txt"},
        {"COM0.gb", "COM0.gb"},
        {"CONSOLE.gb", "CONSOLE.gb"},
        {"trailing. . ", "trailing"},
        {".hidden.gb", "_hidden.gb"},
        {"", "_"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(SafeFileName(c.name, "_"), c.safe) << c.name;
    }
    // Cut within 200 bytes at a character's start, never ending in a dot.
    const std::string longName = std::string(199, 'a') + ".\xE3\x81\x82";
    EXPECT_EQ(SafeFileName(longName, "_"), std::string(199, 'a'));
}

// The entry matched: its DAT, its game (after a game without roms) and its rom.
TEST(DatMatchTest, TellsTheEntryItsBytesMatched) {
    DatLibrary dats;
    dats.Add("first.dat", DatFile(DatFormat::Logiqx));
    DatFile dat(DatFormat::Logiqx);
    dat.BeginGame("Empty");
    dat.BeginGame("Pair");
    dat.AddRom({"a.gb", "4", "11111111", std::nullopt, std::nullopt, std::nullopt});
    dat.AddRom({"b.gb", "4", "22222222", std::nullopt, std::nullopt, std::nullopt});
    dat.AddRom({"c.gb", "4", "33333333", std::nullopt, std::nullopt, "baddump"});
    dat.Finish();
    dats.Add("second.dat", std::move(dat));
    const auto match = [&](std::string_view crc, std::string_view name) {
        return dats.Match(test::TextQuery{4, crc, "", name});
    };
    EXPECT_EQ(match("22222222", "x.gb").entry, (DatEntryRef{1, 1, 1}));
    EXPECT_EQ(match("22222222", "x.gb").verdict, (DatVerdict{DatCheck::Ok, "Pair"}));
    EXPECT_EQ(match("33333333", "x.gb").entry, (DatEntryRef{1, 1, 2}));
    EXPECT_EQ(match("44444444", "a.gb").verdict.check, DatCheck::Bad);
    EXPECT_FALSE(match("44444444", "a.gb").entry);
    EXPECT_FALSE(match("44444444", "x.gb").entry);
}

}  // namespace
}  // namespace zider
