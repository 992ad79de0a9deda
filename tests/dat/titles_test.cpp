// Titles: the cloneof of both formats tying games into titles (a clone of a clone, a
// parent later in the file, a cloneof naming no game, rings), the game a title is
// kept by, and the titles had and missing against rows.
#include "dat/titles.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dat/dat_reader.h"
#include "support/case_name.h"
#include "support/dat_writer.h"

namespace zider {
namespace {

using test::DatKind;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;

// A game of a DAT written by the test: its name, what it is a clone of (none when
// empty) and the crcs of its roms, each 32768 bytes.
struct Game {
    std::string name;
    std::string cloneOf;
    // A game given without this field gets one rom of this crc, the same for each such game; {}
    // written out gives a game with no roms.
    std::vector<std::string> crcs = {"00000001"};
};

// Writes the same games in either syntax, so that one expectation can be held against both
// readers. Any kind but Logiqx is written as clrmamepro.
std::string Text(DatKind kind, const std::vector<Game>& games) {
    const bool xml = kind == DatKind::Logiqx;
    std::string out = xml ? "<?xml version=\"1.0\"?>\n<datafile><header><name>Set</name></header>\n"
                          : "clrmamepro ( name \"Set\" )\n";
    for (std::size_t g = 0; g < games.size(); ++g) {
        const Game& game = games[g];
        if (xml) {
            // XML needs the names escaped, as in "Tom & Jerry". An empty cloneOf leaves the
            // attribute out altogether instead of writing an empty one.
            out += "<game name=\"" + test::XmlEscaped(game.name) + "\"" +
                   (game.cloneOf.empty() ? ""
                                         : " cloneof=\"" + test::XmlEscaped(game.cloneOf) + "\"") +
                   ">";
        } else {
            // Names go in between quotes as they are, so a game of the test must not have a double
            // quote in its name.
            out += "game ( name \"" + game.name + "\"" +
                   (game.cloneOf.empty() ? "" : " cloneof \"" + game.cloneOf + "\"");
        }
        for (std::size_t r = 0; r < game.crcs.size(); ++r) {
            // The name tells the rom's place: g3r1.gb is the second rom of the fourth game. It is
            // unique in the file, and the fixdat test below looks for roms by it.
            const std::string rom = "g" + std::to_string(g) + "r" + std::to_string(r) + ".gb";
            out += xml ? "<rom name=\"" + rom + "\" size=\"32768\" crc=\"" + game.crcs[r] + "\"/>"
                       : " rom ( name \"" + rom + "\" size 32768 crc " + game.crcs[r] + " )";
        }
        out += xml ? "</game>\n" : " )\n";
    }
    return xml ? out + "</datafile>\n" : out;
}

// The games go through text and ReadDat, so the reading of cloneof is tested along with the tying.
// Text that is refused fails the test and gives an empty DAT.
DatFile Parsed(DatKind kind, const std::vector<Game>& games) {
    DatRead read = ReadDat(Text(kind, games));
    if (auto* error = std::get_if<Error>(&read)) {
        ADD_FAILURE() << error->reason;
        return DatFile(DatFormat::Logiqx);
    }
    return std::move(std::get<DatFile>(read));
}

// Entry g is the index of the game that stands for g's title; a game that is its own title has its
// own index there.
std::vector<std::size_t> Titles(const DatFile& dat) {
    std::vector<std::size_t> titles;
    for (std::size_t g = 0; g < dat.GameCount(); ++g) {
        titles.push_back(dat.TitleOf(g));
    }
    return titles;
}

// The parameter is the format, so each TEST_P below runs once for Logiqx and once for clrmamepro.
class CloneOfTest : public ::testing::TestWithParam<DatKind> {};

TEST_P(CloneOfTest, TiesEachGameToTheRootOfItsClones) {
    // Indices count from 0 in this order, and the expected titles refer to them: a game put in the
    // middle shifts all that follow.
    const std::vector<Game> games = {
        {"Parent (USA)", ""},
        {"Clone (Japan)", "Parent (USA)"},
        {"Clone of a Clone (Europe)", "Clone (Japan)"},
        {"Early Clone (Japan)", "Later Parent (USA)"},
        {"Later Parent (USA)", ""},
        {"Orphan (Japan)", "No Such Game (USA)"},
        {"Self (USA)", "Self (USA)"},
        {"Ring A", "Ring B"},
        {"Ring B", "Ring A"},
        {"Into the Ring", "Ring B"},
        {"Tom & Jerry (USA)", ""},
        {"Tom & Jerry (Japan)", "Tom & Jerry (USA)"},
        {"No Roms (USA)", "", {}},
        {"Clone of No Roms (Japan)", "No Roms (USA)"},
    };
    const DatFile dat = Parsed(GetParam(), games);
    // A game without roms must keep its place, or the indices compared below would no longer fit
    // the list above.
    ASSERT_EQ(dat.GameCount(), games.size());
    EXPECT_TRUE(dat.HasClones());
    // Game 2 reaches 0 through 1, and game 3 reaches 4, which stands after it. An unknown parent
    // and a game naming itself leave 5 and 6 their own titles. In the ring 7 names 8 and 8 names
    // 7; the title is 7, the earlier one, also for 9, which enters at 8.
    EXPECT_THAT(Titles(dat), ElementsAre(0, 0, 0, 4, 4, 5, 6, 7, 7, 7, 10, 10, 12, 12));
    EXPECT_EQ(dat.GameName(2), "Clone of a Clone (Europe)");
    // A game without roms gives no name back, yet the cloneof of game 13 still found it by name:
    // both have title 12.
    EXPECT_EQ(dat.GameName(12), "");
}

// A cloneof that names no game of the file ties nothing: the file has no clones, and
// every game is its own title.
TEST_P(CloneOfTest, NamingNoGameLeavesTheFileWithoutClones) {
    // The third cloneof differs from the game's own name only in case, and it too must leave the
    // file without clones.
    const DatFile dat =
        Parsed(GetParam(), {{"A (USA)", "A (World)"}, {"B (USA)", ""}, {"C (USA)", "c (usa)"}});
    EXPECT_FALSE(dat.HasClones());
    EXPECT_THAT(Titles(dat), ElementsAre(0, 1, 2));
}

// A further format needs a branch of its own in Text before it is added here.
INSTANTIATE_TEST_SUITE_P(BothFormats, CloneOfTest,
                         ::testing::Values(DatKind::Logiqx, DatKind::ClrMamePro),
                         test::NamedByDatKind());

TEST(RegionOrderTest, TakesTheItemsBetweenCommas) {
    EXPECT_THAT(*ParseRegionOrder("USA,World,Europe,Japan"),
                ElementsAre("USA", "World", "Europe", "Japan"));
    // Blanks around an item are dropped, those inside it stay: "Hong Kong" is one region.
    EXPECT_THAT(*ParseRegionOrder(" Hong Kong , Japan"), ElementsAre("Hong Kong", "Japan"));
    EXPECT_THAT(*ParseRegionOrder("USA"), ElementsAre("USA"));
    // One empty item refuses the whole order, wherever it stands; an item of blanks counts as
    // empty.
    for (const char* refused : {"", " ", "USA,", ",USA", "USA,,Japan", "USA, ,Japan"}) {
        EXPECT_FALSE(ParseRegionOrder(refused)) << "'" << refused << "'";
    }
}

TEST(RevisionTest, ReadsTheFirstRevGroup) {
    // 0 means no revision. It is also the answer for a group that does not fit the exact form
    // "(Rev " digits ")": letters, a sign, a second blank, a lower-case r, no closing parenthesis,
    // or a number too large for 64 bits. Of two groups the first counts, so (Rev 2) (Rev 3) gives
    // 2.
    const std::vector<std::pair<std::string, std::uint64_t>> cases = {
        {"Tetris (World) (Rev 1)", 1},
        {"Tetris (World)", 0},
        {"Game (USA) (Rev 12) (SGB Enhanced)", 12},
        {"Game (USA) (Rev 2) (Rev 3)", 2},
        {"Game (USA) (Rev A)", 0},
        {"Game (USA) (Rev -1)", 0},
        {"Game (USA) (Rev 1", 0},
        {"Game (USA) (Rev  1)", 0},
        {"Game (USA) (rev 1)", 0},
        {"Game (USA) (Rev 99999999999999999999999)", 0},
    };
    for (const auto& [name, revision] : cases) {
        EXPECT_EQ(Revision(name), revision) << name;
    }
}

// A title's games in file order, the parent's place among them, the regions, and the
// game preferred.
struct PreferenceCase {
    // Shown on failure and made into the test's name by CaseName. GoogleTest needs those names
    // unique, so two cases must not share this text.
    std::string what;
    std::vector<std::string> names;
    // An index into names; the other games are written as clones of the one there.
    std::size_t parent = 0;
    // Must be an order ParseRegionOrder accepts, as the test dereferences the result unchecked.
    std::string regions;
    std::string preferred;
};

// GoogleTest finds this by the type's namespace and prints the case's text in place of its bytes.
void PrintTo(const PreferenceCase& c, std::ostream* os) {
    *os << c.what;
}

class PreferenceTest : public ::testing::TestWithParam<PreferenceCase> {};

TEST_P(PreferenceTest, ChoosesByRegionThenRevisionThenParent) {
    const PreferenceCase& c = GetParam();
    std::vector<Game> games;
    for (std::size_t g = 0; g < c.names.size(); ++g) {
        // The parent is tied by name, so the names of a case have to differ from each other.
        games.push_back({c.names[g], g == c.parent ? "" : c.names[c.parent]});
    }
    const DatFile dat = Parsed(DatKind::Logiqx, games);
    std::vector<std::size_t> all;
    for (std::size_t g = 0; g < dat.GameCount(); ++g) {
        // Makes sure the case really is one title under the intended parent before any choice is
        // judged.
        ASSERT_EQ(dat.TitleOf(g), c.parent);
        all.push_back(g);
    }
    const std::size_t chosen = PreferredGame(dat, all, *ParseRegionOrder(c.regions));
    EXPECT_EQ(dat.GameName(chosen), c.preferred);
    // The order the games are handed over in decides nothing.
    std::reverse(all.begin(), all.end());
    // In the last case games 1 and 2 are equal in region and revision and neither is the parent.
    // Reversed, 2 is met before 1, and 1 must still win, as its place in the file decides.
    EXPECT_EQ(PreferredGame(dat, all, *ParseRegionOrder(c.regions)), chosen);
}

// An earlier region is better: counted from 0, USA is 0 and Japan 3.
const std::string kUsual = "USA,World,Europe,Japan";

// A name ranks by its best wanted region, so (Japan, USA) is 0 here and beats Europe at 2; a name
// with none comes after all that have one. Revisions matter only at equal rank: (Japan) (Rev 3)
// loses to (Europe). In "Game (Japan) (USA)" only the first group is read, so under
// USA,Europe,Japan it ranks 2 and Europe, at 1, wins. "(Yellow)" names no region and is passed
// over, while "(USA Demo)" is not taken for USA.
INSTANTIATE_TEST_SUITE_P(
    Names, PreferenceTest,
    ::testing::Values(
        PreferenceCase{"world before japan",
                       {"Tetris (World) (Rev 1)", "Tetris (Japan) (En)"},
                       0,
                       kUsual,
                       "Tetris (World) (Rev 1)"},
        PreferenceCase{"any region of a group counts",
                       {"Game (Europe)", "Game (Japan, USA)"},
                       0,
                       kUsual,
                       "Game (Japan, USA)"},
        PreferenceCase{"the regions' order decides, not the name's",
                       {"Game (USA)", "Game (Japan)"},
                       0,
                       "Japan,USA",
                       "Game (Japan)"},
        PreferenceCase{"latest revision",
                       {"Game (USA)", "Game (USA) (Rev 2)", "Game (USA) (Rev 1)"},
                       0,
                       kUsual,
                       "Game (USA) (Rev 2)"},
        PreferenceCase{"revisions compare as numbers",
                       {"Game (USA) (Rev 9)", "Game (USA) (Rev 10)"},
                       0,
                       kUsual,
                       "Game (USA) (Rev 10)"},
        PreferenceCase{"region before revision",
                       {"Game (Japan) (Rev 3)", "Game (Europe)"},
                       0,
                       kUsual,
                       "Game (Europe)"},
        PreferenceCase{"the parent on a tie, wherever it stands",
                       {"Game (USA) (Beta)", "Game (USA) (Proto)", "Game (USA)"},
                       2,
                       kUsual,
                       "Game (USA)"},
        PreferenceCase{"no region wanted: the parent",
                       {"Game (Korea)", "Game (Brazil)"},
                       1,
                       kUsual,
                       "Game (Brazil)"},
        PreferenceCase{"a wanted region before none",
                       {"Game (Korea)", "Game (Japan)"},
                       0,
                       kUsual,
                       "Game (Japan)"},
        PreferenceCase{"a region is a whole item",
                       {"Game (USA Demo)", "Game (Europe)"},
                       0,
                       kUsual,
                       "Game (Europe)"},
        PreferenceCase{
            "ASCII case ignored", {"Game (Japan)", "Game (USA)"}, 0, "usa,japan", "Game (USA)"},
        PreferenceCase{"the title's own parentheses pass",
                       {"Pocket (Yellow) (Japan)", "Pocket (Yellow) (Europe)"},
                       0,
                       "Europe,Japan",
                       "Pocket (Yellow) (Europe)"},
        PreferenceCase{"only the first group naming a region is read",
                       {"Game (Japan) (USA)", "Game (Europe)"},
                       0,
                       "USA,Europe,Japan",
                       "Game (Europe)"},
        PreferenceCase{"regions of several words",
                       {"Game (Taiwan)", "Game (Hong Kong)"},
                       0,
                       "Hong Kong,Taiwan",
                       "Game (Hong Kong)"},
        PreferenceCase{"equal in all: the first in the file",
                       {"Game (Korea)", "Game (Europe) (Beta)", "Game (Europe) (Proto)"},
                       0,
                       kUsual,
                       "Game (Europe) (Beta)"}),
    [](const auto& info) { return test::CaseName(info.param.what); });

// Three titles: one had through a clone, one held only in part, one not at all.
std::vector<Game> ThreeTitles() {
    // Alpha is games 0 and 1 with its parent second, Beta 2 to 4, Gamma 5; game 6 has no roms. No
    // crc is used twice, so a row of one crc holds exactly one rom.
    return {
        {"Alpha (Japan)", "Alpha (USA)", {"00000001"}},
        {"Alpha (USA)", "", {"00000002"}},
        {"Beta (USA)", "", {"00000003", "00000004"}},
        {"Beta (Europe) (Rev 1)", "Beta (USA)", {"00000005", "00000006"}},
        {"Beta (Japan)", "Beta (USA)", {"00000007"}},
        {"Gamma (Europe)", "", {"00000008"}},
        {"Uncounted", "", {}},
    };
}

// The size is the one Text writes for each rom. The crc is a number here and hexadecimal text
// there; the two look alike only up to 9.
DatQuery Held(std::uint32_t crc) {
    return {32768, crc, std::nullopt, {}};
}

TEST(TitleHoldingTest, AGameHadHoldsItsTitleAndAFixdatNamesOneGameAMissingTitle) {
    for (const DatKind kind : {DatKind::Logiqx, DatKind::ClrMamePro}) {
        SCOPED_TRACE(test::DatKindName(kind));
        std::vector<LoadedDat> dats;
        dats.push_back({"three.dat", Parsed(kind, ThreeTitles())});
        const DatFile& dat = dats[0].file;
        // Alpha's clone whole; of Beta (Europe) one rom of two, of Beta (USA) one.
        const std::vector<DatQuery> rows = {Held(1), Held(5), Held(4)};
        const std::vector<DatHolding> holdings = HaveAndMiss(dats, rows);
        ASSERT_EQ(holdings.size(), 1u);
        // Six of the seven games count: the one without roms is neither had nor missing, and it
        // makes no title below either.
        EXPECT_EQ(holdings[0].games, 6u);
        EXPECT_EQ(holdings[0].had, 1u);
        // A title is had when one of its games is whole. Beta has a rom in each of two games, but
        // parts of different games do not add up, so only Alpha is had.
        const TitleHolding titles = HoldTitles(dat, GamesHeld(dat, holdings[0]));
        EXPECT_EQ(titles.titles, 3u);
        EXPECT_EQ(titles.had, 1u);
        // "Set" is the name from the DAT's header, not the path; 3 titles less 1 had leaves 2
        // missing.
        EXPECT_EQ(TitleLine(dats[0], titles), "Set: have 1 of 3 titles, 2 missing");

        // Alpha (USA) is missing as a game but drops out, its title being had through the clone.
        // Of Beta, Europe comes before USA and gives game 3; Gamma has only game 5.
        const DatHolding cut = OnePerTitle(dat, holdings[0], *ParseRegionOrder("Europe,USA"));
        EXPECT_THAT(cut.missingGames, ElementsAre(3, 5));
        // Only the list of missing games is cut; the counts still speak of all games of the DAT.
        EXPECT_EQ(cut.games, holdings[0].games);
        EXPECT_EQ(cut.had, holdings[0].had);
        // The fixdat gives the game chosen with the rom it still misses.
        const std::vector<DatHolding> cuts = {cut};
        const std::string fixdat = FixDatText(dats, cuts);
        EXPECT_NE(fixdat.find("<game name=\"Beta (Europe) (Rev 1)\">"), std::string::npos);
        // Game 3 has crcs 5 and 6. The row for 5 holds g3r0.gb, so g3r1.gb is the one still to be
        // found.
        EXPECT_NE(fixdat.find("<rom name=\"g3r1.gb\""), std::string::npos) << fixdat;
        EXPECT_EQ(fixdat.find("g3r0.gb"), std::string::npos) << fixdat;
        // The whole text is searched, so this would also fail if the chosen clone were written
        // with a cloneof naming its parent.
        EXPECT_EQ(fixdat.find("Beta (USA)"), std::string::npos) << fixdat;
        EXPECT_EQ(fixdat.find("Alpha"), std::string::npos) << fixdat;
        EXPECT_NE(fixdat.find("<game name=\"Gamma (Europe)\">"), std::string::npos) << fixdat;

        // By other regions another game of Beta.
        EXPECT_THAT(OnePerTitle(dat, holdings[0], *ParseRegionOrder("Japan")).missingGames,
                    ElementsAre(4, 5));
    }
}

TEST(TitleHoldingTest, WithoutClonesTitlesAreTheGames) {
    std::vector<LoadedDat> dats;
    // "None" is the name of no game here, so the file has no clones and each game is a title by
    // itself.
    dats.push_back({"flat.dat", Parsed(DatKind::Logiqx, {{"A (USA)", ""}, {"B (USA)", "None"}})});
    const std::vector<DatQuery> rows = {Held(1)};
    const std::vector<DatHolding> holdings = HaveAndMiss(dats, rows);
    const TitleHolding titles = HoldTitles(dats[0].file, GamesHeld(dats[0].file, holdings[0]));
    // Compared with the holding itself, not with fixed numbers: without clones both ways of
    // counting must agree.
    EXPECT_EQ(titles.titles, holdings[0].games);
    EXPECT_EQ(titles.had, holdings[0].had);
    EXPECT_EQ(OnePerTitle(dats[0].file, holdings[0], {"USA"}).missingGames,
              holdings[0].missingGames);
}

// What the rebuild asks: of the games held, the one to place for each title.
TEST(PreferredHeldTest, OneHeldGameForEachTitleHeld) {
    const DatFile dat = Parsed(DatKind::Logiqx, ThreeTitles());
    const RegionOrder order = *ParseRegionOrder("USA,Europe,Japan");
    // Takes its flags by value to pad them: games not mentioned, such as the last one without
    // roms, count as not held, and {} means that nothing is.
    const auto preferred = [&](std::vector<bool> held) {
        held.resize(dat.GameCount(), false);
        return PreferredHeldGames(dat, held, order);
    };
    // Beta (USA) is preferred of all, but not held: the best held Beta is placed.
    EXPECT_THAT(preferred({true, true, false, true, true, true}),
                ElementsAre(false, true, false, true, false, true, false));
    // Alpha's parent is not held, so its clone, game 0, is placed. All of Beta is held and USA,
    // game 2, wins. Gamma is not held and gets nothing.
    EXPECT_THAT(preferred({true, false, true, true, true, false}),
                ElementsAre(true, false, true, false, false, false, false));
    EXPECT_THAT(preferred({}), ElementsAreArray(std::vector<bool>(dat.GameCount(), false)));
}

}  // namespace
}  // namespace zider
