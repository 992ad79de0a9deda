// --one-per-game over the shared Parent-Clone DATs, held against the test's own count:
// each DAT read here with pugixml, its titles found by following cloneof, the rows
// those of the shared ROMs and of ROM files written for some of the DAT's games; the
// fixdat's games against the test's own choice of one game a missing title.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <pugixml.hpp>

#include <algorithm>
#include <filesystem>
#include <map>
#include <regex>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "core/hashes.h"
#include "scan/scan_run.h"
#include "support/dat_writer.h"
#include "support/rom_builder.h"

namespace zider {
namespace {

namespace fs = std::filesystem;
using namespace scan_test;
using ::testing::HasSubstr;
using ::testing::Not;

const fs::path kParentClone = kRoms.parent_path() / "dats" / "no-intro-parent-clone";
const std::string kRegions = "USA,World,Europe,Japan";

struct Game {
    std::string name;
    std::string cloneOf;
    bool held = false;
};

// A DAT as the test reads it: its name and games in file order, and of each game
// the game its titles goes by.
struct Titled {
    std::string name;
    std::vector<Game> games;
    std::vector<std::size_t> title;
    std::size_t TitleCount() const { return std::set(title.begin(), title.end()).size(); }
    std::size_t TitlesHad() const {
        std::set<std::size_t> had;
        for (std::size_t g = 0; g < games.size(); ++g) {
            if (games[g].held) {
                had.insert(title[g]);
            }
        }
        return had.size();
    }
    std::size_t GamesHad() const {
        return std::count_if(games.begin(), games.end(), [](const Game& g) { return g.held; });
    }
};

std::string Upper(std::string text) {
    for (char& c : text) {
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    return text;
}

// Each game's title: up its cloneofs until one names no game of the file.
void FindTitles(Titled& dat) {
    std::map<std::string, std::size_t> byName;
    for (std::size_t g = 0; g < dat.games.size(); ++g) {
        byName.emplace(dat.games[g].name, g);
    }
    for (std::size_t g = 0; g < dat.games.size(); ++g) {
        std::size_t at = g;
        for (std::size_t steps = 0; steps < dat.games.size(); ++steps) {
            const auto parent = byName.find(dat.games[at].cloneOf);
            if (parent == byName.end()) {
                break;
            }
            at = parent->second;
        }
        dat.title.push_back(at);
    }
}

// The game the test keeps of a title: the first of the regions in the name's first
// group, then the highest "(Rev N)", then the title's own game, then the first.
std::size_t Preferred(const Titled& dat, const std::vector<std::size_t>& games) {
    const std::vector<std::string> regions = {"USA", "World", "Europe", "Japan"};
    const auto key = [&](std::size_t g) {
        const std::string& name = dat.games[g].name;
        std::size_t rank = regions.size();
        std::smatch group;
        if (std::regex_search(name, group, std::regex(R"(\(([^)]*)\))"))) {
            const std::string items = ", " + group[1].str() + ",";
            for (std::size_t r = 0; r < regions.size() && rank == regions.size(); ++r) {
                if (items.find(", " + regions[r] + ",") != std::string::npos) {
                    rank = r;
                }
            }
        }
        long revision = 0;
        std::smatch rev;
        if (std::regex_search(name, rev, std::regex(R"(\(Rev (\d+)\))"))) {
            revision = std::stol(rev[1]);
        }
        return std::make_tuple(rank, -revision, dat.title[g] != g, g);
    };
    return *std::min_element(games.begin(), games.end(),
                             [&](std::size_t a, std::size_t b) { return key(a) < key(b); });
}

// The names the test expects in the DAT's fixdat: one game for each title not had.
std::set<std::string> ExpectedFixdat(const Titled& dat) {
    std::map<std::size_t, std::vector<std::size_t>> titles;
    std::set<std::size_t> had;
    for (std::size_t g = 0; g < dat.games.size(); ++g) {
        titles[dat.title[g]].push_back(g);
        if (dat.games[g].held) {
            had.insert(dat.title[g]);
        }
    }
    std::set<std::string> names;
    for (const auto& [title, games] : titles) {
        if (!had.contains(title)) {
            names.insert(dat.games[Preferred(dat, games)].name);
        }
    }
    return names;
}

std::set<std::string> FixdatGames(const fs::path& file) {
    pugi::xml_document document;
    EXPECT_TRUE(document.load_file(file.c_str())) << file;
    std::set<std::string> names;
    for (const pugi::xml_node& game : document.child("datafile").children("game")) {
        EXPECT_TRUE(names.insert(game.attribute("name").value()).second);
    }
    return names;
}

class OnePerGameTest : public ScanTest {
  protected:
    // The shared DAT: a game is held when a shared ROM has the size, crc and sha1 of
    // each of its roms. Given to, every seventh game of one rom has it made a ROM file
    // of the test's own in the folder roms, and the DAT so changed is written to to.
    Titled Read(const fs::path& path, const fs::path& to = {}) {
        pugi::xml_document document;
        EXPECT_TRUE(document.load_file(path.c_str(), pugi::parse_default | pugi::parse_doctype))
            << path;
        pugi::xml_node root = document.child("datafile");
        Titled dat{root.child("header").child_value("name"), {}, {}};
        std::size_t made = 0;
        for (pugi::xml_node game : root.children("game")) {
            Game g{game.attribute("name").value(), game.attribute("cloneof").value(), false};
            const auto roms = game.children("rom");
            const bool mine = !to.empty() && dat.games.size() % 7 == 0 &&
                              std::distance(roms.begin(), roms.end()) == 1;
            if (mine) {
                HeaderBytes header = test::MakeHeader();
                test::SetTitle(header, "OPG" + std::to_string(made));
                const std::vector<std::uint8_t> bytes = test::MakeRom(32768, header);
                const fs::path file = folder_ / "roms" / ("g" + std::to_string(made++) + ".gb");
                fs::create_directories(file.parent_path());
                WriteAll(file, std::string(bytes.begin(), bytes.end()));
                RomHashes hashes;
                hashes.Add(bytes);
                pugi::xml_node rom = game.child("rom");
                rom.attribute("size").set_value("32768");
                rom.attribute("crc").set_value(Crc32Text(hashes.Crc32()).c_str());
                rom.attribute("sha1").set_value(Sha1Text(hashes.Sha1()).c_str());
                rom.remove_attribute("md5");
            }
            g.held = mine || (roms.begin() != roms.end() &&
                              std::all_of(roms.begin(), roms.end(), [&](const pugi::xml_node& rom) {
                                  return shared_.contains({rom.attribute("size").as_ullong(),
                                                           Upper(rom.attribute("crc").value()),
                                                           Upper(rom.attribute("sha1").value())});
                              }));
            dat.games.push_back(g);
        }
        if (!to.empty()) {
            EXPECT_TRUE(document.save_file(to.c_str()));
        }
        FindTitles(dat);
        return dat;
    }

    void SetUp() override {
        ScanTest::SetUp();
        if (!fs::is_directory(kParentClone) || !fs::is_directory(kRoms)) {
            GTEST_SKIP() << "no shared Parent-Clone DATs or ROMs beside " << kRoms;
        }
        for (const test::SharedRom& rom : test::SharedRoms(kRoms, 1000)) {
            shared_.insert({rom.size, rom.crc, rom.sha1});
        }
    }

    std::set<std::tuple<std::uint64_t, std::string, std::string>> shared_;
};

TEST_F(OnePerGameTest, CountsTheSharedParentCloneDatsTitlesAndNamesOneGameAMissingTitle) {
    const fs::path written = folder_ / "Game Boy P-C.dat";
    const Titled gb = Read(kParentClone / "Nintendo - Game Boy.dat", written);
    const fs::path color = kParentClone / "Nintendo - Game Boy Color.dat";
    const Titled gbc = Read(color);
    // Titles of several games, some had through more than one of them.
    ASSERT_LT(gb.TitleCount(), gb.games.size());
    ASSERT_GT(gb.TitlesHad(), 10u);
    ASSERT_LT(gb.TitlesHad(), gb.GamesHad());

    const fs::path out = folder_.string() + ".fixdat";
    const std::vector<std::string> dats = {"--dat", written.string(), "--dat", color.string()};
    std::vector<std::string> args = dats;
    args.insert(args.end(), {"--one-per-game", kRegions, "--fixdat", out.string() + "/",
                             (folder_ / "roms").string(), kRoms.string()});
    const ScanResult r = Scan(args);
    ASSERT_EQ(r.status, 0) << r.err;
    std::string lines;
    for (const Titled* dat : {&gb, &gbc}) {
        const std::size_t games = dat->games.size();
        const std::size_t titles = dat->TitleCount();
        lines += dat->name + ": have " + std::to_string(dat->GamesHad()) + " of " +
                 std::to_string(games) + " games, " + std::to_string(games - dat->GamesHad()) +
                 " missing\n";
        lines += dat->name + ": have " + std::to_string(dat->TitlesHad()) + " of " +
                 std::to_string(titles) + " titles, " + std::to_string(titles - dat->TitlesHad()) +
                 " missing\n";
    }
    EXPECT_EQ(r.err, lines);
    EXPECT_EQ(FixdatGames(out / (gb.name + " fixdat.xml")), ExpectedFixdat(gb));
    EXPECT_EQ(FixdatGames(out / (gbc.name + " fixdat.xml")), ExpectedFixdat(gbc));

    // Without the option every missing game, and no titles told.
    args = dats;
    args.insert(args.end(), {"--fixdat", (folder_ / "all.xml").string(),
                             (folder_ / "roms").string(), kRoms.string()});
    const ScanResult all = Scan(args);
    ASSERT_EQ(all.status, 0) << all.err;
    EXPECT_THAT(all.err, Not(HasSubstr("titles")));
    pugi::xml_document fixdat;
    ASSERT_TRUE(fixdat.load_file((folder_ / "all.xml").c_str()));
    const auto games = fixdat.child("datafile").children("game");
    EXPECT_EQ(static_cast<std::size_t>(std::distance(games.begin(), games.end())),
              gb.games.size() - gb.GamesHad() + gbc.games.size() - gbc.GamesHad());
}

// The counts alone, without a fixdat; and the option's usage errors.
TEST_F(OnePerGameTest, TellsTitlesWithoutAFixdatAndRefusesBadRegions) {
    const fs::path dat = kParentClone / "Nintendo - Game Boy Color.dat";
    const Titled gbc = Read(dat);
    const ScanResult r = Scan({"--one-per-game", "Japan", "--dat", dat.string(), kRoms.string()});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_THAT(r.err, HasSubstr(gbc.name + ": have " + std::to_string(gbc.TitlesHad()) + " of " +
                                 std::to_string(gbc.TitleCount()) + " titles, "));
    EXPECT_EQ(r.out.substr(0, r.out.find(',')), "Name");

    for (const auto& [args, why] : std::vector<std::pair<std::vector<std::string>, std::string>>{
             {{"--one-per-game", "USA", kRoms.string()}, "--one-per-game needs at least one --dat"},
             {{"--dat", dat.string(), "--one-per-game", "USA,,Japan", kRoms.string()},
              "--one-per-game takes REGIONS such as USA,World,Europe,Japan, none of them empty"},
             {{"--dat", dat.string(), "--one-per-game"}, "--one-per-game needs REGIONS"},
         }) {
        const ScanResult refused = Scan(args);
        EXPECT_EQ(refused.status, 2);
        EXPECT_TRUE(refused.err.starts_with("zider5-scan: " + why + "\n")) << refused.err;
        EXPECT_EQ(refused.out, "");
    }
}

}  // namespace
}  // namespace zider
