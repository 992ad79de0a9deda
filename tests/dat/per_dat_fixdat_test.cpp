// One fixdat for each DAT: the file names, each file valid by the Logiqx datafile DTD
// and read back as a DAT the rows hold none of, also for the shared real DATs.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <pugixml.hpp>

#include <algorithm>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "dat/collection.h"
#include "dat/dat_reader.h"
#include "support/dat_writer.h"
#include "support/logiqx_dtd.h"

namespace zider {
namespace {

namespace fs = std::filesystem;
using test::DatEntry;
using test::DatKind;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::IsEmpty;

// The folder is a sibling of the ROM folder: with ZIDER_ROMS_DIR as /x/roms it is /x/dats. The
// define must not end in a slash, as parent_path() of /x/roms/ is /x/roms itself.
const fs::path kSharedDats = fs::path(ZIDER_ROMS_DIR).parent_path() / "dats";
// Handed in as the day, so the header's version and date can be compared with a fixed text.
constexpr std::string_view kDay = "2024-05-01";

// Builds the DAT in memory instead of reading one, so a title reaches SetTitle with its slashes,
// tabs and blanks as the test wrote them.
DatFile Titled(const std::string& title) {
    DatFile file(DatFormat::Logiqx);
    file.SetTitle(title);
    file.BeginGame("G");
    file.AddRom({"g.gb", "16", "00000001", {}, {}, {}, false});
    return file;
}

// A text ReadDat refuses fails the test through ADD_FAILURE, which does not return, so the caller
// goes on with an empty DAT. Checks after such a failure may fail too; the first reason given is
// the one to look at.
DatFile Parsed(const std::string& text) {
    DatRead read = ReadDat(text);
    if (auto* error = std::get_if<Error>(&read)) {
        ADD_FAILURE() << error->reason;
        return DatFile(DatFormat::Logiqx);
    }
    return std::move(std::get<DatFile>(read));
}

// An empty result means valid. Text that is not well-formed comes back as one problem, so a caller
// needs no separate check that it parsed.
std::vector<std::string> DtdProblems(const std::string& text) {
    pugi::xml_document document;
    // pugixml's default flags drop the XML declaration and the DOCTYPE; the two added flags keep
    // both as nodes of the tree handed to the checker.
    const pugi::xml_parse_result parsed = document.load_string(
        text.c_str(), pugi::parse_default | pugi::parse_declaration | pugi::parse_doctype);
    if (!parsed) {
        return {std::string("not well-formed: ") + parsed.description()};
    }
    return test::LogiqxDtd::Problems(document);
}

// The names as a case-blind file system and every system's refused characters
// leave them, each unique.
TEST(FixDatFileNames, AreSafeAndUniqueWhateverTheCase) {
    // Joined three times below it makes 300 bytes, of which the file name keeps 200 before its
    // suffix.
    const std::string longName(100, 'x');
    const std::string kana = "テトリス";  // three bytes a character
    std::string longKana;
    for (int i = 0; i < 30; ++i) {
        // Four characters of three bytes are 12 bytes, so 30 rounds give 360. A cut at 200 would
        // fall inside the 67th character, so the name ends after the 66th, at 66 * 3 = 198 bytes.
        longKana += kana;
    }
    // The order of the rows matters: all titles go into one call, and the number a repeated title
    // gets depends on the other rows. A new row whose title matches another but for case shifts
    // the numbers expected here.
    const struct {
        std::string title;
        std::string fileName;
    } cases[] = {
        {"Nintendo - Game Boy", "Nintendo - Game Boy fixdat.xml"},
        {"Nintendo - Game Boy", "Nintendo - Game Boy (2) fixdat.xml"},
        {"NINTENDO - game boy", "NINTENDO - game boy (3) fixdat.xml"},
        {"X (2)", "X (2) fixdat.xml"},
        {"X", "X fixdat.xml"},
        {"X", "X (3) fixdat.xml"},  // "X (2)" is taken by the DAT of that name
        {"a/b\\c:d*e?f\"g<h>i|j", "a_b_c_d_e_f_g_h_i_j fixdat.xml"},
        {".hidden", "_hidden fixdat.xml"},
        {"  spaced. ", "spaced fixdat.xml"},
        {"   ", "dat fixdat.xml"},
        {"tab\there", "tab here fixdat.xml"},  // the DAT cleans control characters
        {longKana, longKana.substr(0, 198) + " fixdat.xml"},
        {longName + longName + longName, std::string(200, 'x') + " fixdat.xml"},
    };
    std::vector<LoadedDat> dats;
    std::vector<std::string> expected;
    for (const auto& c : cases) {
        // Each DAT has the same path, so the title alone can make the names differ.
        dats.push_back({"set.dat", Titled(c.title)});
        expected.push_back(c.fileName);
    }
    EXPECT_THAT(FixDatFileNames(dats), ElementsAreArray(expected));
}

// The tests use the DATs by their place in Files(), which is the order of the Add calls: 0 and 1
// share a name, 2 is complete. Adding another DAT before these changes the indices and the
// numbered file names the tests expect.
class PerDatFixDatTest : public ::testing::Test {
  protected:
    // Two DATs of one name and one that misses nothing, against one row.
    void SetUp() override {
        // Held is had through the row, which leaves two games missing. The ampersand in one of
        // them must be escaped for the fixdat to parse, and the two statuses are one the DTD
        // declares and one it does not.
        dats_.Add(
            "/dats/one.xml",
            Parsed(test::DatText(DatKind::Logiqx,
                                 {{"Held", "held.gb", "16", "00000001", {}, {}},
                                  {"Gone & Lost", "gone.gb", "32", "00000002", {}, "verified"},
                                  {"Odd Status", "odd.gb", "32", "00000003", {}, "wrong"}},
                                 "Same Name")));
        dats_.Add(
            "/dats/two.dat",
            Parsed(test::DatText(DatKind::ClrMamePro,
                                 {{"Other", "other.gb", "64", "00000004", {}, {}}}, "Same Name")));
        // Its only rom has the size and crc of the row, so nothing is missing and no fixdat is
        // made for it.
        dats_.Add(
            "/dats/full.dat",
            Parsed(test::DatText(DatKind::ClrMamePro,
                                 {{"Held", "held.gb", "16", "00000001", {}, {}}}, "Complete")));
    }

    // Size 16 and crc 00000001 are those of held.gb in the first and the third DAT; no rom of the
    // second has them.
    const std::vector<DatQuery> rows_ = {test::TextQuery{16, "00000001", "", "held.gb"}};
    DatLibrary dats_;
};

TEST_F(PerDatFixDatTest, EachDatMissingAGameGetsAValidFileOfItsOwn) {
    const auto holdings = HaveAndMiss(dats_.Files(), rows_);
    // The holdings must come from the same Files(), as holding n belongs to DAT n.
    const std::vector<DatFixDat> fixdats = PerDatFixDats(dats_.Files(), holdings, kDay);
    // An ASSERT, since the lines below index both fixdats.
    ASSERT_EQ(fixdats.size(), 2u) << "a DAT that misses nothing has no fixdat";
    // This is an index into Files(), not into the fixdats: the two part ways as soon as a complete
    // DAT stands before one that misses something.
    EXPECT_EQ(fixdats[0].dat, 0u);
    EXPECT_EQ(fixdats[0].fileName, "Same Name fixdat.xml");
    EXPECT_EQ(fixdats[1].dat, 1u);
    EXPECT_EQ(fixdats[1].fileName, "Same Name (2) fixdat.xml");

    for (const DatFixDat& fixdat : fixdats) {
        SCOPED_TRACE(fixdat.fileName);
        EXPECT_THAT(DtdProblems(fixdat.text), IsEmpty()) << fixdat.text;
        pugi::xml_document document;
        ASSERT_TRUE(document.load_string(fixdat.text.c_str()));
        const pugi::xml_node header = document.child("datafile").child("header");
        // The "(2)" belongs to the file name alone: both headers carry the same name, and the path
        // in the description tells the two apart.
        EXPECT_STREQ(header.child_value("name"), "Same Name fixdat");
        EXPECT_THAT(header.child_value("description"),
                    ::testing::HasSubstr("Same Name (" + dats_.Files()[fixdat.dat].path + ")"));
        // The string_view makes this a comparison of the characters; two plain char pointers would
        // be compared by address.
        EXPECT_EQ(header.child_value("version"), kDay);
        EXPECT_EQ(header.child_value("date"), kDay);
        // The DTD asks for an author element but would accept an empty one; the test asks for text
        // in it too.
        EXPECT_STRNE(header.child_value("author"), "");
    }
    EXPECT_THAT(fixdats[0].text, ::testing::HasSubstr("status=\"verified\""));
    EXPECT_THAT(fixdats[0].text, ::testing::Not(::testing::HasSubstr("wrong")))
        << "a status the DTD does not declare is left out";
    EXPECT_THAT(FixDatText(dats_.Files(), holdings), ::testing::HasSubstr("status=\"wrong\""))
        << "the one fixdat of all DATs keeps its bytes";
}

// Read back as a DAT, a fixdat counts its games and the same rows hold none of them.
TEST_F(PerDatFixDatTest, AFixdatReadBackIsAllMissing) {
    const auto holdings = HaveAndMiss(dats_.Files(), rows_);
    for (const DatFixDat& fixdat : PerDatFixDats(dats_.Files(), holdings, kDay)) {
        // A new library for each fixdat, so its holding is the one at index 0 and no other DAT is
        // counted with it.
        DatLibrary again;
        again.Add(fixdat.fileName, Parsed(fixdat.text));
        const auto back = HaveAndMiss(again.Files(), rows_);
        // For the first DAT both sides are 2, its three games less Held; for the second both are
        // 1.
        EXPECT_EQ(back[0].games, holdings[fixdat.dat].missingGames.size());
        EXPECT_EQ(back[0].had, 0u);
    }
}

// The checker is the test's judge: it must refuse what the DTD refuses.
TEST(LogiqxDtdChecker, RefusesWhatTheDtdRefuses) {
    // The least a header holds here, in the DTD's order. The refused headers below leave out the
    // author or swap it with the version.
    const std::string header =
        "<header><name>n</name><description>d</description><version>v</version>"
        "<author>a</author></header>";
    const std::string game =
        "<game name=\"g\"><description>g</description>"
        "<rom name=\"r\" size=\"1\"/></game>";
    // The two valid rows keep a checker that refuses everything from passing. The header may be
    // left out, but not follow a game: order counts as much as presence, for the description and
    // rom of a game too.
    const struct {
        std::string document;
        bool valid;
    } cases[] = {
        {"<datafile>" + header + game + "</datafile>", true},
        {"<datafile>" + game + "</datafile>", true},
        {"<datafile>" + game + header + "</datafile>", false},
        {"<datafile><header><name>n</name><description>d</description><version>v</version>"
         "</header></datafile>",
         false},
        {"<datafile><header><name>n</name><description>d</description><author>a</author>"
         "<version>v</version></header></datafile>",
         false},
        {"<datafile><game><description>g</description></game></datafile>", false},
        {"<datafile><game name=\"g\"><rom name=\"r\" size=\"1\"/></game></datafile>", false},
        {"<datafile><game name=\"g\"><description>g</description><rom size=\"1\"/></game>"
         "</datafile>",
         false},
        {"<datafile><game name=\"g\"><description>g</description><rom name=\"r\"/></game>"
         "</datafile>",
         false},
        {"<datafile><game name=\"g\"><description>g</description>"
         "<rom name=\"r\" size=\"1\" status=\"wrong\"/></game></datafile>",
         false},
        {"<datafile><game name=\"g\"><rom name=\"r\" size=\"1\"/><description>g</description>"
         "</game></datafile>",
         false},
        {"<mame>" + game + "</mame>", false},
    };
    for (const auto& c : cases) {
        // Only whether there are problems is compared, not their wording, so the checker's
        // messages can change freely.
        EXPECT_EQ(DtdProblems(c.document).empty(), c.valid) << c.document;
    }
}

// A software goes by its short name, as a rebuilder files it, its description the
// game's; one without a description by its short name alone.
TEST(PerDatFixDat, ASoftwareListsSoftwareGoesByItsShortName) {
    DatLibrary dats;
    // One size is hexadecimal and the other decimal; both must come out as 16, since the fixdat
    // writes decimal. The second software has no description, which the DTD demands of a game.
    dats.Add("gameboy.xml",
             Parsed("<softwarelist name=\"gameboy\" description=\"GB\">"
                    "<software name=\"tamafrnd\"><description>Tamagotchi Friends</description>"
                    "<part name=\"cart\"><dataarea name=\"rom\"><rom name=\"t.u1\" size=\"0x10\" "
                    "crc=\"00000001\"/></dataarea></part></software>"
                    "<software name=\"tetris\"><part name=\"cart\"><dataarea name=\"rom\">"
                    "<rom name=\"t.u2\" size=\"16\" crc=\"00000002\"/></dataarea></part>"
                    "</software></softwarelist>"));
    // With no rows nothing is held, so both pieces of software are missing and land in the fixdat.
    const auto fixdats = PerDatFixDats(dats.Files(), HaveAndMiss(dats.Files(), {}), kDay);
    ASSERT_EQ(fixdats.size(), 1u);
    // The file is named by the list's description, "GB", not by its name attribute or its path.
    EXPECT_EQ(fixdats[0].fileName, "GB fixdat.xml");
    pugi::xml_document document;
    ASSERT_TRUE(document.load_string(fixdats[0].text.c_str()));
    std::vector<std::string> games;
    // Name, description and size are joined into one string a game, so a single comparison checks
    // all three and the order of the games.
    for (const pugi::xml_node& game : document.child("datafile").children("game")) {
        games.push_back(std::string(game.attribute("name").value()) + "|" +
                        game.child_value("description") + "|" +
                        game.child("rom").attribute("size").value());
    }
    EXPECT_THAT(games, ElementsAre("tamafrnd|Tamagotchi Friends|16", "tetris|tetris|16"));
}

// Every DAT of the shared folders, as published: each fixdat is valid, names its
// DAT, and a MAME list's games are its short names with their descriptions.
TEST(PerDatFixDat, TheSharedDatsGiveValidFixdats) {
    // The shared DATs may be absent; then the test is skipped, not failed.
    if (!fs::is_directory(kSharedDats)) {
        GTEST_SKIP() << "no DAT folder at " << kSharedDats;
    }
    DatLibrary dats;
    std::vector<std::string> folders;
    for (const auto& entry : fs::directory_iterator(kSharedDats)) {
        if (entry.is_directory()) {
            folders.push_back(entry.path().string());
        }
    }
    // A directory iterator gives no fixed order. Sorting makes the order of loading, and with it
    // any numbers in the file names, the same on each run.
    std::sort(folders.begin(), folders.end());
    for (const std::string& folder : folders) {
        EXPECT_THAT(dats.AddFolder(folder), IsEmpty()) << folder;
    }
    // Guards against a nearly empty folder, where the loops below would pass without checking
    // much.
    ASSERT_GE(dats.Files().size(), 10u);
    const auto holdings = HaveAndMiss(dats.Files(), {});
    const std::vector<DatFixDat> fixdats = PerDatFixDats(dats.Files(), holdings, kDay);
    // No rows are given, so each DAT should miss its games and get a fixdat; a DAT without one
    // would show here.
    ASSERT_EQ(fixdats.size(), dats.Files().size());
    std::set<std::string> names;
    for (const DatFixDat& fixdat : fixdats) {
        SCOPED_TRACE(fixdat.fileName);
        EXPECT_TRUE(names.insert(fixdat.fileName).second);
        EXPECT_THAT(DtdProblems(fixdat.text), IsEmpty());
        const LoadedDat& dat = dats.Files()[fixdat.dat];
        const DatFile back = Parsed(fixdat.text);
        EXPECT_EQ(back.GameCount(), holdings[fixdat.dat].missingGames.size());
        if (dat.file.Format() != DatFormat::SoftwareList) {
            continue;
        }
        // The list itself tells each software's short name and description.
        pugi::xml_document list;
        // The list is read again straight from disk with pugixml, so the expected names do not
        // come from the reader under test.
        ASSERT_TRUE(list.load_file(dat.path.c_str()));
        std::map<std::string, std::string> described;
        for (const pugi::xml_node& s : list.child("softwarelist").children("software")) {
            // child_value gives an empty text where there is no description, while the fixdat
            // falls back to the short name. The comparison below thus needs each software of the
            // shared lists to have a description.
            described[s.attribute("name").value()] = s.child_value("description");
        }
        pugi::xml_document written;
        ASSERT_TRUE(written.load_string(fixdat.text.c_str()));
        std::size_t games = 0;
        for (const pugi::xml_node& game : written.child("datafile").children("game")) {
            ++games;
            const auto it = described.find(game.attribute("name").value());
            // An ASSERT, as the next line dereferences the iterator.
            ASSERT_NE(it, described.end()) << game.attribute("name").value();
            EXPECT_EQ(it->second, game.child_value("description"));
        }
        // Each written game was found in the list; equal counts show that no software of the list
        // was left out.
        EXPECT_EQ(games, described.size());
    }
}

}  // namespace
}  // namespace zider
