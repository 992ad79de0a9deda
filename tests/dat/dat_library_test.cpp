// The verdicts of the DAT library over the shared ROM images with DATs written
// here, in both formats, and the loading of the program's folder "dat".
#include "dat/dat_library.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <locale.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "core/paths.h"
#include "dat/collection.h"
#include "dat/dat_reader.h"
#include "files/archive.h"
#include "support/archive_writer.h"
#include "support/dat_writer.h"
#include "support/temp_folder_test.h"

namespace zider {
namespace {

namespace fs = std::filesystem;
using test::DatEntry;
using test::DatKind;
using test::SharedRom;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Turns tables of entries into DAT text, parses it with ReadDat, hands the result to a DatLibrary
// and compares Judge's answer with the expected check and game name. The tests over ROM images run
// one table in both formats and need seven images, one for each expected row; with fewer they are
// skipped. The folder tests write files to a temporary folder and follow the library's state: a
// load fills it, and LoadFolder then reads nothing more until ArmReload empties it. Order matters
// in tables and folders alike, because the first entry that matches gives the answer.
constexpr std::size_t kRoms = 7;

// Folds only A to F, which is enough for hex digits; any other character passes through unchanged.
std::string Lower(std::string s) {
    for (char& c : s) {
        // The arithmetic is done in int, hence the cast back to char: 'B' gives 'B' - 'A' + 'a',
        // which is 'b'.
        c = static_cast<char>(c >= 'A' && c <= 'F' ? c - 'A' + 'a' : c);
    }
    return s;
}

DatQuery QueryOf(const SharedRom& rom) {
    return test::TextQuery{rom.size, rom.crc, rom.sha1, rom.fileName};
}

// A text that fails to parse is recorded as a test failure without stopping the test, and an empty
// file is returned so that the caller still has a value. A fatal assertion cannot be used here,
// since it needs a function that returns void.
DatFile Parsed(DatKind kind, const std::vector<DatEntry>& entries) {
    DatRead read = ReadDat(test::DatText(kind, entries));
    if (auto* error = std::get_if<Error>(&read)) {
        ADD_FAILURE() << error->reason;
        return DatFile(DatFormat::Logiqx);
    }
    return std::move(std::get<DatFile>(read));
}

struct Expected {
    DatCheck check;
    std::string game;
};

class JudgeTest : public testing::TestWithParam<DatKind> {
  protected:
    // Skipping in SetUp keeps the test body from running, so the bodies may index roms_ from 0 to
    // kRoms - 1 without a check of their own.
    void SetUp() override {
        roms_ = test::SharedRoms(ZIDER_ROMS_DIR, kRoms);
        if (roms_.size() < kRoms) {
            GTEST_SKIP() << "not enough ROM images at " << ZIDER_ROMS_DIR;
        }
    }

    // The size of image i as decimal text; a nonzero plus makes an entry whose size is
    // deliberately wrong.
    std::string Size(std::size_t i, std::uint64_t plus = 0) const {
        return std::to_string(roms_[i].size + plus);
    }

    // Entries in load order, each row named for the case it stands for. Rows 0 to 6
    // are the images; row 6 is in no DAT.
    std::vector<DatEntry> Table() const {
        // Positions carry the meaning. "Wrong Size" has both right hashes of image 0 but one byte
        // too many, so it must be passed over for "Verified". "Crc Right Sha1 Wrong" pairs the crc
        // of image 1 with the sha1 of image 0, so image 1 falls through to "Known Bad Dump". The
        // entries from "Duplicate" on repeat earlier claims and must lose to them, even when they
        // match by the other kind of hash.
        const auto& r = roms_;
        return {
            {"Wrong Size", r[0].fileName, Size(0, 1), r[0].crc, r[0].sha1, {}},
            {"Verified", r[0].fileName, Size(0), r[0].crc, r[0].sha1, {}},
            {"Crc Right Sha1 Wrong", "other.gb", Size(1), r[1].crc, r[0].sha1, {}},
            {"Known Bad Dump", r[1].fileName, Size(1), r[1].crc, r[1].sha1, "baddump"},
            {"Crc Only", r[2].fileName, Size(2), r[2].crc, {}, {}},
            {"Sha1 Only", r[3].fileName, Size(3), {}, Lower(r[3].sha1), {}},
            {"Claims The Name", r[4].fileName, Size(4), r[0].crc, {}, {}},
            {"No Hash", r[5].fileName, Size(5), {}, {}, {}},
            {"Duplicate", r[0].fileName, Size(0), r[0].crc, r[0].sha1, {}},
            {"Later Crc", r[3].fileName, Size(3), Lower(r[3].crc), {}, {}},
            {"Later Sha1", r[2].fileName, Size(2), {}, r[2].sha1, {}},
            {"Second Claim", r[4].fileName, Size(4), r[1].crc, {}, {}},
        };
    }

    std::vector<SharedRom> roms_;
};

TEST_P(JudgeTest, EachCaseGetsItsVerdictAndTheFirstEntryWins) {
    DatLibrary dats;
    dats.Add("set", Parsed(GetParam(), Table()));
    // Runs parallel to roms_: expected[i] is the answer for image i. Images 4 and 5 are Bad
    // because an entry has their file name but not their hashes.
    const Expected expected[kRoms] = {
        {DatCheck::Ok, "Verified"},
        {DatCheck::BadDump, "Known Bad Dump"},
        {DatCheck::Ok, "Crc Only"},
        {DatCheck::Ok, "Sha1 Only"},
        {DatCheck::Bad, "Claims The Name"},
        {DatCheck::Bad, "No Hash"},
        {DatCheck::Unknown, ""},
    };
    for (std::size_t i = 0; i < kRoms; ++i) {
        SCOPED_TRACE(roms_[i].fileName);
        const DatVerdict v = dats.Judge(QueryOf(roms_[i]));
        EXPECT_EQ(v.check, expected[i].check);
        EXPECT_EQ(v.gameName, expected[i].game);
    }
    // Lower-case hashes on the row's side are the same hashes.
    const std::string crc = Lower(roms_[0].crc);
    const std::string sha1 = Lower(roms_[0].sha1);
    const DatQuery lower = test::TextQuery{roms_[0].size, crc, sha1, roms_[0].fileName};
    EXPECT_EQ(dats.Judge(lower), (DatVerdict{DatCheck::Ok, "Verified"}));
}

// Loads the same two files in both orders. Image 0 is matched by crc in one file and by sha1 in
// the other, so the answer shows that load order decides, not the kind of hash.
TEST_P(JudgeTest, TheFirstFileInLoadOrderWins) {
    const auto& r = roms_;
    // The second entry has no hash and a size of "1", so it can claim image 1 by file name alone;
    // that puts the name rule under the same test of order.
    const std::vector<DatEntry> first = {
        {"From The First", r[0].fileName, Size(0), r[0].crc, {}, {}},
        {"Name In First", r[1].fileName, "1", {}, {}, {}}};
    const std::vector<DatEntry> second = {
        {"From The Second", r[0].fileName, Size(0), {}, r[0].sha1, {}},
        {"Name In Second", r[1].fileName, "1", {}, {}, {}}};
    for (const bool swapped : {false, true}) {
        SCOPED_TRACE(swapped);
        DatLibrary dats;
        dats.Add("a", Parsed(GetParam(), swapped ? second : first));
        dats.Add("b", Parsed(GetParam(), swapped ? first : second));
        EXPECT_EQ(dats.Judge(QueryOf(r[0])).gameName,
                  swapped ? "From The Second" : "From The First");
        EXPECT_EQ(dats.Judge(QueryOf(r[1])).gameName, swapped ? "Name In Second" : "Name In First");
        // Losing to an earlier file does not remove the later one: both stay loaded.
        EXPECT_EQ(dats.Files().size(), 2u);
    }
}

INSTANTIATE_TEST_SUITE_P(Dat, JudgeTest, testing::Values(DatKind::Logiqx, DatKind::ClrMamePro),
                         test::NamedByDatKind());

TEST(DatLibrary, NoDatOrNoHashGivesNoVerdict) {
    const std::string crc = "0000000A";
    DatLibrary dats;
    // With nothing loaded, even a row with a good crc gets the default verdict.
    EXPECT_EQ(dats.Judge(test::TextQuery{1, crc, "", "a.gb"}), DatVerdict{});
    dats.Add("set", Parsed(DatKind::Logiqx, {{"A", "a.gb", "1", crc, {}, {}}}));
    EXPECT_EQ(dats.Judge(test::TextQuery{1, crc, "", "a.gb"}), (DatVerdict{DatCheck::Ok, "A"}));
    // A row without hashes cannot be asked, even by its name.
    EXPECT_EQ(dats.Judge(test::TextQuery{1, "", "", "a.gb"}), DatVerdict{});
    // Eight characters that are not hex count as no crc, and with the sha1 empty too the row has
    // no hash left to ask with, although its name is in the DAT.
    EXPECT_EQ(dats.Judge(test::TextQuery{1, "not hex!", "", "a.gb"}), DatVerdict{});
    // The file name is compared exactly.
    EXPECT_EQ(dats.Judge(test::TextQuery{2, crc, "", "A.GB"}), (DatVerdict{DatCheck::Unknown, ""}));
    dats.ArmReload();
    // Arming a reload drops the loaded files at once, so the next Judge answers as if no DAT had
    // ever been added.
    EXPECT_TRUE(dats.Empty());
    EXPECT_EQ(dats.Judge(test::TextQuery{1, crc, "", "a.gb"}), DatVerdict{});

    // A DAT is loaded even when it holds no entry: the rows are then unknown to it.
    DatRead empty = ReadDat("game ( name \"No Roms\" )");
    ASSERT_TRUE(std::holds_alternative<DatFile>(empty));
    dats.Add("empty", std::move(std::get<DatFile>(empty)));
    EXPECT_EQ(dats.Judge(test::TextQuery{1, crc, "", "a.gb"}), (DatVerdict{DatCheck::Unknown, ""}));
}

// Every hash an entry gives must be the row's own: a row that lacks one of them is
// not that entry (only the name rule is left), while a hash the entry leaves out
// is not asked.
TEST(DatLibrary, AHashTheEntryGivesAndTheRowLacksIsNoMatch) {
    const std::string crc = "1234ABCD";
    const std::string sha1 = "0123456789ABCDEF0123456789ABCDEF01234567";
    const std::string otherCrc = "0BADF00D";
    const std::string otherSha1 = "FEDCBA9876543210FEDCBA9876543210FEDCBA98";
    DatLibrary dats;
    // The sizes 1, 2 and 3 keep the entries apart: a query's size picks the one entry it can
    // match, so each case tests that entry's hashes alone.
    dats.Add("set", Parsed(DatKind::Logiqx, {{"Both", "both.gb", "1", crc, sha1, {}},
                                             {"Crc Only", "crc.gb", "2", crc, {}, {}},
                                             {"Sha1 Only", "sha1.gb", "3", {}, sha1, {}}}));
    // "DatCheck|DatName", as the row would show them.
    const struct {
        const char* what;
        test::TextQuery query;
        const char* expected;
    } cases[] = {
        {"both hashes", {1, crc, sha1, "x.gb"}, "OK|Both"},
        {"the row lacks the sha1", {1, crc, "", "x.gb"}, "UnKnown|"},
        {"the row lacks the crc", {1, "", sha1, "x.gb"}, "UnKnown|"},
        {"the row lacks the sha1, named as the entry", {1, crc, "", "both.gb"}, "BAD|Both"},
        {"a crc alone asks the crc alone", {2, crc, otherSha1, "x.gb"}, "OK|Crc Only"},
        {"a crc alone, the row without one", {2, "", sha1, "x.gb"}, "UnKnown|"},
        {"a sha1 alone asks the sha1 alone", {3, otherCrc, sha1, "x.gb"}, "OK|Sha1 Only"},
        {"a sha1 alone, the row without one", {3, crc, "", "x.gb"}, "UnKnown|"},
    };
    for (const auto& c : cases) {
        const DatVerdict v = dats.Judge(c.query);
        EXPECT_EQ(std::string(DatCheckText(v.check)) + "|" + std::string(v.gameName), c.expected)
            << c.what;
    }
}

// A hash that is not well-formed is as good as absent: the entry's other hash alone
// decides, as it would had the bad one been left out.
TEST(DatLibrary, AMalformedHashLeavesTheOtherToDecide) {
    const std::string crc = "1234ABCD";
    const std::string sha1 = "0123456789ABCDEF0123456789ABCDEF01234567";
    const std::string otherSha1 = "FEDCBA9876543210FEDCBA9876543210FEDCBA98";
    // The row is named "r.gb" and the entries "x.gb", except in the last case, so a match there
    // can come only from a hash. "34ABCD" must be dropped rather than padded to 0034ABCD, which
    // would contradict the row's crc and leave it unknown.
    const struct {
        const char* what;
        DatEntry entry;
        test::TextQuery query;
        const char* expected;
    } cases[] = {
        {"a crc of 6 digits",
         {"Six", "x.gb", "1", "34ABCD", sha1, {}},
         {1, crc, sha1, "r.gb"},
         "OK|Six"},
        {"a crc of 9 digits",
         {"Nine", "x.gb", "1", "01234ABCD", sha1, {}},
         {1, crc, sha1, "r.gb"},
         "OK|Nine"},
        {"a crc not hex",
         {"Not Hex", "x.gb", "1", "1234ABCG", sha1, {}},
         {1, crc, sha1, "r.gb"},
         "OK|Not Hex"},
        {"the sha1 beside it still tells a wrong file",
         {"Wrong", "x.gb", "1", "1234ABC", otherSha1, {}},
         {1, crc, sha1, "r.gb"},
         "UnKnown|"},
        {"a sha1 of 39 digits",
         {"Short Sha1", "x.gb", "1", crc, sha1.substr(1), {}},
         {1, crc, otherSha1, "r.gb"},
         "OK|Short Sha1"},
        {"a sha1 not hex",
         {"Sha1 Not Hex", "x.gb", "1", crc, "Z" + sha1.substr(1), {}},
         {1, crc, sha1, "r.gb"},
         "OK|Sha1 Not Hex"},
        {"neither well-formed: no hash, only the name",
         {"Neither", "r.gb", "1", "xyz", "xyz", {}},
         {1, crc, sha1, "r.gb"},
         "BAD|Neither"},
    };
    for (const DatKind kind : {DatKind::Logiqx, DatKind::ClrMamePro}) {
        for (const auto& c : cases) {
            // A fresh library for each case, since the entries share size 1 and much the same
            // hashes, and an earlier one would answer for a later one.
            DatLibrary dats;
            dats.Add("set", Parsed(kind, {c.entry}));
            const DatVerdict v = dats.Judge(c.query);
            EXPECT_EQ(std::string(DatCheckText(v.check)) + "|" + std::string(v.gameName),
                      c.expected)
                << c.what;
        }
    }
}

// One rom entry of a 32 KiB file "g.gb" of game "G" whose crc and sha1 are right,
// its size attribute or key written as given (none when absent), in each of the
// three formats. The clrmamepro value is quoted, so that it may be empty or begin
// with a blank.
enum class SizedFormat { Logiqx, ClrMamePro, SoftwareList };

std::string SizedEntry(SizedFormat format, const std::optional<std::string>& size,
                       const std::string& crc, const std::string& sha1) {
    switch (format) {
        case SizedFormat::Logiqx:
            return "<datafile><game name=\"G\"><rom name=\"g.gb\"" +
                   (size ? " size=\"" + *size + "\"" : std::string()) + " crc=\"" + crc +
                   "\" sha1=\"" + sha1 + "\"/></game></datafile>";
        case SizedFormat::ClrMamePro:
            return "game ( name G rom ( name g.gb" +
                   (size ? " size \"" + *size + "\"" : std::string()) + " crc " + crc + " sha1 " +
                   sha1 + " ) )";
        case SizedFormat::SoftwareList:
            return "<softwarelist name=\"gb\"><software name=\"g\"><description>G</description>"
                   "<part name=\"cart\"><dataarea name=\"rom\"><rom name=\"g.gb\"" +
                   (size ? " size=\"" + *size + "\"" : std::string()) + " crc=\"" + crc +
                   "\" sha1=\"" + sha1 + "\"/></dataarea></part></software></softwarelist>";
    }
    return {};
}

// A size that is missing or malformed is as if not given, as a malformed hash is:
// the hashes decide, in the verdict and in have and miss alike. A size that is well
// formed still has to be the file's. Software lists alone read "0x" sizes, as hex.
TEST(DatLibrary, AMissingOrMalformedSizeLeavesTheHashesToDecide) {
    const std::string crc = "1234ABCD";
    const std::string sha1 = "0123456789ABCDEF0123456789ABCDEF01234567";
    const DatQuery file = test::TextQuery{32768, crc, sha1, "g.gb"};
    using F = SizedFormat;
    const struct {
        std::optional<std::string> size;
        std::vector<SizedFormat> formats;
        const char* expected;  // "DatCheck|DatName" of the file
    } cases[] = {
        {std::nullopt, {F::Logiqx, F::ClrMamePro, F::SoftwareList}, "OK|G"},
        {"-1", {F::Logiqx, F::ClrMamePro, F::SoftwareList}, "OK|G"},
        {"", {F::Logiqx, F::ClrMamePro, F::SoftwareList}, "OK|G"},
        {"18446744073709551615", {F::Logiqx, F::ClrMamePro, F::SoftwareList}, "OK|G"},
        {"99999999999999999999", {F::Logiqx, F::ClrMamePro, F::SoftwareList}, "OK|G"},
        {" 32768", {F::Logiqx, F::ClrMamePro, F::SoftwareList}, "OK|G"},
        {"0x8000", {F::Logiqx, F::ClrMamePro}, "OK|G"},
        {"0x", {F::SoftwareList}, "OK|G"},
        {"32768", {F::Logiqx, F::ClrMamePro, F::SoftwareList}, "OK|G"},
        {"0x8000", {F::SoftwareList}, "OK|G"},
        // A size given and well formed that is not the file's: only the name is left.
        {"32769", {F::Logiqx, F::ClrMamePro, F::SoftwareList}, "BAD|G"},
        {"0x8001", {F::SoftwareList}, "BAD|G"},
    };
    for (const auto& c : cases) {
        for (const SizedFormat format : c.formats) {
            const std::string text = SizedEntry(format, c.size, crc, sha1);
            SCOPED_TRACE(text);
            DatRead read = ReadDat(text);
            ASSERT_TRUE(std::holds_alternative<DatFile>(read)) << std::get<Error>(read).reason;
            DatLibrary dats;
            dats.Add("set", std::move(std::get<DatFile>(read)));
            const DatVerdict v = dats.Judge(file);
            EXPECT_EQ(std::string(DatCheckText(v.check)) + "|" + std::string(v.gameName),
                      c.expected);
            // The collection says of the game what the verdict says of the file.
            const auto holdings = HaveAndMiss(dats.Files(), std::vector<DatQuery>{file});
            ASSERT_EQ(holdings.size(), 1u);
            EXPECT_EQ(holdings[0].games, 1u);
            EXPECT_EQ(holdings[0].had, v.check == DatCheck::Ok ? 1u : 0u);
        }
    }
    // Without a size the hashes still have to be the file's own.
    DatLibrary dats;
    dats.Add("set", std::get<DatFile>(ReadDat(SizedEntry(F::Logiqx, "-1", crc, sha1))));
    const std::string otherSha1 = "FEDCBA9876543210FEDCBA9876543210FEDCBA98";
    EXPECT_EQ(dats.Judge(test::TextQuery{32768, crc, otherSha1, "x.gb"}).check, DatCheck::Unknown);
    EXPECT_EQ(dats.Judge(test::TextQuery{1, crc, sha1, "x.gb"}).check, DatCheck::Ok)
        << "a file of any size";
}

// The earliest entry in load order wins whether or not it gives a size.
TEST(DatLibrary, AnEntryWithoutASizeTakesItsPlaceInLoadOrder) {
    const std::string crc = "1234ABCD";
    const std::string sha1 = "0123456789ABCDEF0123456789ABCDEF01234567";
    const DatQuery file = test::TextQuery{16, crc, sha1, "g.gb"};
    for (const bool sizedFirst : {false, true}) {
        SCOPED_TRACE(sizedFirst);
        const DatEntry sized{"Sized", "s.gb", "16", crc, {}, {}};
        const DatEntry unsized{"Unsized", "u.gb", {}, {}, sha1, {}};
        DatLibrary dats;
        dats.Add("set", Parsed(DatKind::Logiqx, sizedFirst ? std::vector{sized, unsized}
                                                           : std::vector{unsized, sized}));
        EXPECT_EQ(dats.Judge(file).gameName, sizedFirst ? "Sized" : "Unsized");
    }
}

class DatFolderTest : public test::TempFolderTest {
  protected:
    std::string Dat() const { return DatFolderPath(Folder()); }
    void WriteDat(const std::string& name, const std::string& text) const {
        test::WriteAll(fs::path(Dat()) / name, text);
    }
    // Each entry made here has the same size and crc, so a query for them is answered by whichever
    // file was loaded first and its game name reveals the order.
    static std::string Entry(const std::string& game) {
        return test::DatText(DatKind::ClrMamePro, {{game, game + ".gb", "1", "00000001", {}, {}}});
    }
    // Base names in load order, so that the expectations do not depend on where the temporary
    // folder lies.
    static std::vector<std::string> Names(const DatLibrary& dats) {
        std::vector<std::string> names;
        for (const LoadedDat& d : dats.Files()) {
            names.emplace_back(FileNameOf(d.path));
        }
        return names;
    }
};

TEST_F(DatFolderTest, LoadsDatAndXmlFilesInNameOrderAndReportsEachBadOneOnce) {
    // A directory whose name ends in ".dat" must be neither loaded nor reported.
    fs::create_directories(fs::path(Dat()) / "folder.dat");
    WriteDat("b.xml", test::DatText(DatKind::Logiqx, {{"B", "b.gb", "1", "00000001", {}, {}}}));
    WriteDat("A.DAT", Entry("A"));
    // An .xml name over clrmamepro text: the reader is chosen by content, and the extension only
    // decides whether the file is looked at.
    WriteDat("d.Xml", Entry("D"));
    WriteDat("c.txt", Entry("C"));
    WriteDat("broken.dat", "game (\n name x\n");
    WriteDat("foreign.dat", "Name,GAME,00000,\r\n");
    // A gigabyte that is never read: refused by its size before a byte is taken.
    WriteDat("big.dat", "");
    // The file has to exist before it can be resized, hence the empty write above.
    fs::resize_file(fs::path(Dat()) / "big.dat", std::uintmax_t{1} << 30);

    DatLibrary dats;
    const std::vector<Error> errors = dats.LoadFolder(Dat());
    EXPECT_TRUE(dats.Loaded());
    EXPECT_THAT(Names(dats), ElementsAre("A.DAT", "b.xml", "d.Xml"));
    // Three errors in name order: big, broken, foreign. The .txt file and the folder leave no
    // trace. This must be an ASSERT because the lines below index the vector.
    ASSERT_EQ(errors.size(), 3u);
    EXPECT_EQ(errors[0],
              (Error{Failure::TooLarge, JoinPath(Dat(), "big.dat"), "larger than 128 MiB"}));
    EXPECT_EQ(errors[1].what, Failure::Syntax);
    EXPECT_EQ(errors[1].path, JoinPath(Dat(), "broken.dat"));
    EXPECT_EQ(errors[1].reason,
              "line 3, column 1: the block opened at line 1, column 6 is not closed");
    EXPECT_EQ(errors[2], (Error{Failure::Format, JoinPath(Dat(), "foreign.dat"), ""}));
    // The first entry of A.DAT, then B's and D's.
    EXPECT_EQ(dats.Judge(test::TextQuery{1, "00000001", "", "x"}).gameName, "A");
    // Size 2 rules out a match by hash, so only the name "b.gb" is left, and that makes the row
    // Bad under B.
    EXPECT_EQ(dats.Judge(test::TextQuery{2, "00000001", "", "b.gb"}),
              (DatVerdict{DatCheck::Bad, "B"}));

    // Loaded: nothing is read or told again until a reload is armed.
    fs::remove(fs::path(Dat()) / "A.DAT");
    EXPECT_THAT(dats.LoadFolder(Dat()), IsEmpty());
    EXPECT_THAT(Names(dats), ElementsAre("A.DAT", "b.xml", "d.Xml"));

    dats.ArmReload();
    EXPECT_FALSE(dats.Loaded());
    fs::remove(fs::path(Dat()) / "broken.dat");
    // With broken.dat gone, big.dat and foreign.dat are reported anew; the removal of A.DAT shows
    // only now, and B becomes the first match.
    EXPECT_EQ(dats.LoadFolder(Dat()).size(), 2u);
    EXPECT_THAT(Names(dats), ElementsAre("b.xml", "d.Xml"));
    EXPECT_EQ(dats.Judge(test::TextQuery{1, "00000001", "", "x"}).gameName, "B");
}

TEST_F(DatFolderTest, AMissingFolderIsSilentAndHoldsNothing) {
    DatLibrary dats;
    EXPECT_THAT(dats.LoadFolder(Dat()), IsEmpty());
    // A missing folder still counts as loaded, so ArmReload is needed below before the path is
    // looked at again.
    EXPECT_TRUE(dats.Loaded());
    EXPECT_TRUE(dats.Empty());
    // A file where the folder belongs is no folder either.
    dats.ArmReload();
    test::WriteAll(Dat(), Entry("A"));
    EXPECT_THAT(dats.LoadFolder(Dat()), IsEmpty());
    EXPECT_TRUE(dats.Empty());
}

TEST_F(DatFolderTest, LoadNamesTheFileInItsError) {
    DatLibrary dats;
    const auto missing = dats.Load(Path("none.dat"));
    ASSERT_EQ(missing.size(), 1u);
    EXPECT_EQ(missing[0].what, Failure::Missing);
    EXPECT_EQ(missing[0].path, Path("none.dat"));
    // A failed Load also marks the library as loaded. Unlike LoadFolder, Load is not held back by
    // that: the next call reads its file without ArmReload.
    EXPECT_TRUE(dats.Loaded());
    EXPECT_TRUE(dats.Empty());

    test::WriteAll(Path("one.dat"), Entry("One"));
    EXPECT_THAT(dats.Load(Path("one.dat")), IsEmpty());
    EXPECT_EQ(dats.Files().size(), 1u);
    EXPECT_EQ(dats.Files()[0].file.RomCount(), 1u);
}

// What ReadDats gave, one line each: the DAT's name and path, or the error's
// failure, path and reason.
std::vector<std::string> DatsRead(const std::string& path) {
    std::vector<std::string> out;
    for (const auto& read : ReadDats(path)) {
        if (const auto* error = std::get_if<Error>(&read)) {
            out.push_back("error " + std::to_string(static_cast<int>(error->what)) + " " +
                          error->path + " " + error->reason);
        } else {
            const LoadedDat& dat = std::get<LoadedDat>(read);
            out.push_back(std::string(DatDisplayName(dat)) + " " + dat.path);
        }
    }
    return out;
}

std::string FailureLine(Failure what, const std::string& path, const std::string& reason = {}) {
    return "error " + std::to_string(static_cast<int>(what)) + " " + path + " " + reason;
}

using DatArchiveTest = test::TempFolderTest;

// A DAT packed under a name past ASCII by each tool collectors use loads as itself
// in every locale, on the thread that asks and on another; a member whose name is
// no DAT's is refused by that name, whatever it holds.
TEST_F(DatArchiveTest, MembersNamedPastAsciiLoadInEveryLocale) {
    const fs::path source = folder_ / "source";
    fs::create_directories(source);
    const std::string dat = "ゲームボーイ.dat";
    const std::string text = "読んでね.txt";
    test::WriteAll(source / dat, test::DatText(DatKind::ClrMamePro,
                                               {{"G", "g.gb", "16", "00000001", {}, {}}}, "GB"));
    test::WriteAll(source / text, test::DatText(DatKind::ClrMamePro, {}, "Text"));
    std::vector<std::string> archives;
    for (const auto tool :
         {test::PackingTool::InfoZip, test::PackingTool::SevenZip, test::PackingTool::PythonZip}) {
        const std::string archive = Path(std::string(test::ToolName(tool)) +
                                         (tool == test::PackingTool::SevenZip ? ".7z" : ".zip"));
        if (test::PackWithTool(tool, source, archive, {dat, text})) {
            archives.push_back(archive);
        } else {
            ADD_FAILURE() << test::ToolName(tool) << " is not installed (script/bootstrap)";
        }
    }
    const std::string userLocale = setlocale(LC_ALL, nullptr);
    for (const char* locale : {"C", "C.UTF-8", "ja_JP.UTF-8", "en_US.UTF-8"}) {
        if (setlocale(LC_ALL, locale) == nullptr) {
            continue;
        }
        for (const std::string& archive : archives) {
            const std::vector<std::string> want = {
                "GB " + archive + "|" + dat, FailureLine(Failure::Format, archive + "|" + text)};
            EXPECT_EQ(DatsRead(archive), want) << archive << " in the locale " << locale;
            std::vector<std::string> onThread;
            std::thread([&] { onThread = DatsRead(archive); }).join();
            EXPECT_EQ(onThread, want) << archive << " on a thread, locale " << locale;
        }
    }
    setlocale(LC_ALL, userLocale.c_str());
}

// The members' declared sizes count against the archive's total as a ROM
// archive's do: each alone is within the DAT bound, together they pass the total,
// and the member that passes it is refused with the total named.
TEST_F(DatArchiveTest, MembersPastTheArchiveTotalAreRefusedNamingIt) {
    constexpr std::uint32_t kStored = 1 << 20;
    constexpr std::uint32_t kDeclared = 120 << 20;
    std::vector<test::ArchiveMember> members;
    for (int i = 0; i < 9; ++i) {
        members.push_back({std::to_string(i) + ".dat", std::vector<std::uint8_t>(kStored, ' ')});
    }
    test::WriteArchive(Path("small.zip"), test::ArchiveKind::ZipBest, members);
    std::ifstream in(Path("small.zip"), std::ios::binary);
    std::string bytes{std::istreambuf_iterator<char>(in), {}};
    const auto le32 = [](std::uint32_t v) {
        return std::string{static_cast<char>(v), static_cast<char>(v >> 8),
                           static_cast<char>(v >> 16), static_cast<char>(v >> 24)};
    };
    int patched = 0;
    for (auto at = bytes.find(le32(kStored)); at != std::string::npos;
         at = bytes.find(le32(kStored), at + 4)) {
        bytes.replace(at, 4, le32(kDeclared));
        ++patched;
    }
    ASSERT_EQ(patched, 18) << "each member's size in its local header and the directory";
    test::WriteAll(folder_ / "bomb.zip", bytes);
    const std::vector<std::string> read = DatsRead(Path("bomb.zip"));
    ASSERT_EQ(read.size(), 9u);
    EXPECT_EQ(read.back(), FailureLine(Failure::TooLarge, Path("bomb.zip"),
                                       "the members come to more than 1024 MiB"));
}

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool kSanitized = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif
#else
constexpr bool kSanitized = false;
#endif

// Runs check in a child process whose address space may grow by room bytes past
// what it holds at the fork; the child's exit status, or -1 when it did not exit
// (an exception let out ends it by a signal).
template <class Check>
int UnderMemoryLimit(std::size_t room, Check check) {
    std::fflush(nullptr);
    const pid_t child = fork();
    if (child == 0) {
        long pages = 0;
        if (std::FILE* statm = std::fopen("/proc/self/statm", "r")) {
            if (std::fscanf(statm, "%ld", &pages) != 1) {
                pages = 0;
            }
            std::fclose(statm);
        }
        const auto now = static_cast<rlim_t>(pages) * static_cast<rlim_t>(sysconf(_SC_PAGESIZE));
        const rlimit limit{now + room, now + room};
        if (pages == 0 || setrlimit(RLIMIT_AS, &limit) != 0) {
            _exit(3);
        }
        _exit(check() ? 0 : 1);
    }
    int status = 0;
    waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// A zip of DATs is read a member at a time, each parsed before the next is read: an
// address space that holds a few members' bytes, never all of them, loads every one.
TEST_F(DatArchiveTest, MembersAreReadAndParsedOneAtATime) {
    if (kSanitized) {
        GTEST_SKIP() << "a sanitizer reserves more address space than the limit";
    }
    constexpr std::size_t kMember = std::size_t{32} << 20;
    std::vector<test::ArchiveMember> members;
    for (int i = 0; i < 5; ++i) {
        members.push_back(
            {"blank" + std::to_string(i) + ".dat", std::vector<std::uint8_t>(kMember, '\n')});
    }
    const std::string last = test::DatText(DatKind::ClrMamePro, {}, "Last");
    members.push_back({"last.dat", {last.begin(), last.end()}});
    const std::string zip = Path("blanks.zip");
    test::WriteArchive(zip, test::ArchiveKind::ZipDeflated, members);
    const int status = UnderMemoryLimit(kMember * 7 / 2, [&] {
        const std::vector<std::string> read = DatsRead(zip);
        for (const std::string& line : read) {
            std::fprintf(stderr, "%s\n", line.c_str());
        }
        return read.size() == members.size() && read.back() == "Last " + zip + "|last.dat";
    });
    EXPECT_EQ(status, 0) << "the members read are written above";
}

// Out of memory while a DAT is read or parsed, within every bound of the program's,
// is that DAT's own failure, loose or packed, naming it, never its size.
TEST_F(DatArchiveTest, RunningOutOfMemoryNamesTheDat) {
    if (kSanitized) {
        GTEST_SKIP() << "a sanitizer reserves more address space than the limit";
    }
    std::string big;
    for (int i = 0; big.size() < (std::size_t{24} << 20); ++i) {
        const std::string n = std::to_string(i);
        big += "game (\n\tname \"G" + n + "\"\n\trom ( name g" + n + ".gb size 16 crc " +
               std::string(8 - std::min<std::size_t>(n.size(), 8), '0') + n.substr(0, 8) +
               " )\n)\n";
    }
    test::WriteAll(folder_ / "big.dat", big);
    test::WriteArchive(Path("big.zip"), test::ArchiveKind::ZipDeflated,
                       {{"big.dat", {big.begin(), big.end()}}});
    for (const std::string& path : {Path("big.dat"), Path("big.zip")}) {
        const std::string named = path.ends_with(".zip") ? path + "|big.dat" : path;
        const int status = UnderMemoryLimit(big.size() + (std::size_t{4} << 20), [&] {
            const std::vector<std::string> read = DatsRead(path);
            for (const std::string& line : read) {
                std::fprintf(stderr, "%s\n", line.c_str());
            }
            return read == std::vector<std::string>{FailureLine(Failure::OutOfMemory, named)};
        });
        EXPECT_EQ(status, 0) << path << ": what was read is written above";
    }
}

}  // namespace
}  // namespace zider
