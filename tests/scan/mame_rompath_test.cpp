// A rompath laid out for MAME: <list>/<software>.zip (or a folder of that name)
// holding the roms under the names the software list gives them, "*.u1", "*.bin"
// and bare "u1" alike. With the list loaded those are ROMs, judged as the list says;
// without it, the names read as they always did. The rebuild lays a software list
// out the same way.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "scan/rebuild_fixture.h"

namespace zider {
namespace {

namespace fs = std::filesystem;
using namespace scan_test;
using rebuild_test::TreeOf;
using ::testing::IsEmpty;

// A software of the list: its short name, description and the one rom it holds,
// the bytes of a shared ROM.
struct Software {
    std::string shortName;
    std::string description;
    std::string romName;
    test::SharedRom rom;
};

// A software list as MAME ships them: sizes in hex after "0x", hashes in lower case.
std::string SoftwareListText(const std::vector<Software>& softwares) {
    std::string text =
        "<?xml version=\"1.0\"?>\n<!DOCTYPE softwarelist SYSTEM \"softwarelist.dtd\">\n"
        "<softwarelist name=\"gameboy\" description=\"Nintendo Game Boy cartridges\">\n";
    for (const Software& s : softwares) {
        std::string crc = s.rom.crc;
        std::string sha1 = s.rom.sha1;
        std::transform(crc.begin(), crc.end(), crc.begin(), ::tolower);
        std::transform(sha1.begin(), sha1.end(), sha1.begin(), ::tolower);
        char size[32];
        std::snprintf(size, sizeof size, "0x%llx", static_cast<unsigned long long>(s.rom.size));
        text += "\t<software name=\"" + s.shortName + "\">\n\t\t<description>" +
                test::XmlEscaped(s.description) +
                "</description>\n\t\t<year>2020</year>\n\t\t<publisher>Test</publisher>\n"
                "\t\t<part name=\"cart\" interface=\"gameboy_cart\">\n"
                "\t\t\t<feature name=\"slot\" value=\"rom_mbc1\" />\n"
                "\t\t\t<dataarea name=\"rom\" size=\"" +
                size + "\">\n\t\t\t\t<rom name=\"" + test::XmlEscaped(s.romName) + "\" size=\"" +
                size + "\" crc=\"" + crc + "\" sha1=\"" + sha1 +
                "\" />\n\t\t\t</dataarea>\n\t\t</part>\n\t</software>\n";
    }
    return text + "</softwarelist>\n";
}

// Each row's Name, DatName and DatCheck, from the CSV with --dat, in name order.
using Verdict = std::tuple<std::string, std::string, std::string>;
std::vector<Verdict> Verdicts(const std::string& out) {
    std::vector<Verdict> verdicts;
    for (const std::string& line : rebuild_test::RowLines(out)) {
        const std::string rest = line.substr(0, line.rfind(','));
        verdicts.emplace_back(FirstField(line), LastField(rest), LastField(line));
    }
    std::sort(verdicts.begin(), verdicts.end());
    return verdicts;
}

class MameRompathTest : public ScanTest {
  protected:
    void SetUp() override {
        RequireRoms();
        if (IsSkipped()) {
            return;
        }
        const std::vector<test::SharedRom> roms = test::SharedRoms(kRoms, 4);
        ASSERT_EQ(roms.size(), 4u);
        // Two softwares name their rom "u1": each is alone in its own zip or folder.
        softwares_ = {{"alpha", "Alpha (World)", "dmg-alp-0.u1", roms[0]},
                      {"beta", "Beta (Japan)", "beta (japan).bin", roms[1]},
                      {"gamma", "Gamma (USA)", "u1", roms[2]},
                      {"delta", "Delta (Europe)", "u1", roms[3]}};
        list_ = folder_ / "gameboy.xml";
        WriteAll(list_, SoftwareListText(softwares_));
    }

    // The rompath: alpha.zip by Info-ZIP with a readme beside its rom, beta.7z by
    // 7-Zip, gamma as a folder, delta.zip holding its rom as "U1", and a loose note.
    fs::path MakeRompath() const {
        const fs::path rompath = folder_ / "roms";
        const fs::path system = rompath / "gameboy";
        fs::create_directories(system / "gamma");
        const fs::path staging = folder_ / "staging";
        fs::create_directories(staging);
        const auto pack = [&](test::PackingTool tool, const std::string& archive,
                              const std::vector<std::pair<std::string, fs::path>>& members) {
            std::vector<std::string> names;
            for (const auto& [name, from] : members) {
                fs::copy_file(from, staging / name, fs::copy_options::overwrite_existing);
                names.push_back(name);
            }
            return test::PackWithTool(tool, staging, system / archive, names);
        };
        const fs::path readme = folder_ / "readme.txt";
        WriteAll(readme, "dumped by the test\n");
        EXPECT_TRUE(pack(test::PackingTool::InfoZip, "alpha.zip",
                         {{"dmg-alp-0.u1", softwares_[0].rom.path}, {"readme.txt", readme}}));
        EXPECT_TRUE(pack(test::PackingTool::SevenZip, "beta.7z",
                         {{"beta (japan).bin", softwares_[1].rom.path}}));
        fs::copy_file(softwares_[2].rom.path, system / "gamma" / "u1");
        EXPECT_TRUE(
            pack(test::PackingTool::InfoZip, "delta.zip", {{"U1", softwares_[3].rom.path}}));
        WriteAll(system / "gamma" / "notes.nfo", "not a rom\n");
        return rompath;
    }

    std::vector<Software> softwares_;
    fs::path list_;
};

// With the list, every rom of the rompath is a row judged Ok by its software, and
// nothing else is; without a software list (none, or a Logiqx DAT of the same roms)
// no name there is read, as before.
TEST_F(MameRompathTest, TheListsRomNamesAreReadAsRomsOnlyWhileItIsLoaded) {
    if (IsSkipped()) {
        return;
    }
    const fs::path rompath = MakeRompath();
    const ScanResult judged = Scan({"--dat", list_.string(), rompath.string()});
    ASSERT_EQ(judged.status, 0) << judged.err;
    EXPECT_EQ(Verdicts(judged.out),
              (std::vector<Verdict>{{"U1", "Delta (Europe)", "OK"},
                                    {"beta (japan).bin", "Beta (Japan)", "OK"},
                                    {"dmg-alp-0.u1", "Alpha (World)", "OK"},
                                    {"u1", "Gamma (USA)", "OK"}}))
        << judged.out;

    std::vector<test::DatEntry> entries;
    for (const Software& s : softwares_) {
        entries.push_back({s.description, s.romName, std::to_string(s.rom.size), s.rom.crc,
                           s.rom.sha1, std::nullopt});
    }
    const fs::path logiqx = folder_ / "same.dat";
    WriteAll(logiqx, test::DatText(test::DatKind::Logiqx, entries));
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{rompath.string()},
          std::vector<std::string>{"--dat", logiqx.string(), rompath.string()}}) {
        const ScanResult plain = Scan(args);
        EXPECT_EQ(plain.status, 0) << plain.err;
        EXPECT_THAT(rebuild_test::RowLines(plain.out), IsEmpty()) << plain.out;
    }
}

// MAME's own list of the Game Boy: a rom it names, holding other bytes, is a row the
// list calls a bad copy of that software.
TEST_F(MameRompathTest, MamesOwnListJudgesARomItNames) {
    if (IsSkipped()) {
        return;
    }
    const fs::path mameList = rebuild_test::kSharedDats / "mame-softlist" / "gameboy.xml";
    if (!fs::exists(mameList)) {
        GTEST_SKIP() << "no " << mameList;
    }
    const std::string romName =
        "3 choume no tama - tama and friends - 3 choume obake panic (japan).bin";
    const fs::path staging = folder_ / "staging";
    fs::create_directories(staging);
    fs::copy_file(softwares_[0].rom.path, staging / romName);
    fs::create_directories(folder_ / "roms" / "gameboy");
    ASSERT_TRUE(test::PackWithTool(test::PackingTool::InfoZip, staging,
                                   folder_ / "roms" / "gameboy" / "tamafrnd.zip", {romName}));
    const ScanResult r = Scan({"--dat", mameList.string(), (folder_ / "roms").string()});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(Verdicts(r.out),
              (std::vector<Verdict>{
                  {romName, "3 Choume no Tama - Tama and Friends - 3 Choume Obake Panic!! (Japan)",
                   "BAD"}}))
        << r.out;
}

// The rebuild from ROM files under their own names lays the list out as MAME reads
// it: <list name>/<short name>.zip with the list's rom names, or a folder a software
// without --zip; both read back as every software Ok.
TEST_F(MameRompathTest, TheRebuildLaysTheListOutAsMameReadsIt) {
    if (IsSkipped()) {
        return;
    }
    const fs::path loose = folder_ / "loose";
    fs::create_directories(loose);
    for (const Software& s : softwares_) {
        fs::copy_file(s.rom.path, loose / s.rom.fileName);
    }
    for (const bool zip : {true, false}) {
        SCOPED_TRACE(zip ? "zip" : "files");
        const fs::path out = folder_ / (zip ? "out-zip" : "out-files");
        std::vector<std::string> args = {"--dat", list_.string(), "--rebuild", out.string()};
        if (zip) {
            args.push_back("--zip");
        }
        args.push_back(loose.string());
        const ScanResult r = Scan(args);
        ASSERT_EQ(r.status, 0) << r.err;
        std::set<std::string> names;
        for (const auto& [name, bytes] : TreeOf(out)) {
            names.insert(name);
        }
        const std::set<std::string> expected =
            zip ? std::set<std::string>{"gameboy/alpha.zip", "gameboy/beta.zip",
                                        "gameboy/delta.zip", "gameboy/gamma.zip"}
                : std::set<std::string>{"gameboy/alpha/dmg-alp-0.u1",
                                        "gameboy/beta/beta (japan).bin", "gameboy/delta/u1",
                                        "gameboy/gamma/u1"};
        EXPECT_EQ(names, expected);

        const ScanResult back = Scan({"--dat", list_.string(), "--path", out.string()});
        ASSERT_EQ(back.status, 0) << back.err;
        EXPECT_EQ(Verdicts(back.out),
                  (std::vector<Verdict>{{"beta (japan).bin", "Beta (Japan)", "OK"},
                                        {"dmg-alp-0.u1", "Alpha (World)", "OK"},
                                        {"u1", "Delta (Europe)", "OK"},
                                        {"u1", "Gamma (USA)", "OK"}}))
            << back.out;
    }
}

}  // namespace
}  // namespace zider
