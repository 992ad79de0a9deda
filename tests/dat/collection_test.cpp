// What the collection holds of the DATs: have and miss over the shared ROM images
// with DATs written here, the fixdat read back, and DATs shipped packed.
#include "dat/collection.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dat/dat_reader.h"
#include "files/archive.h"
#include "support/archive_writer.h"
#include "support/dat_writer.h"
#include "support/temp_folder_test.h"

namespace zider {
namespace {

using test::DatEntry;
using test::DatKind;
using test::SharedRom;
using ::testing::ElementsAre;

// Each image is one row, and First() is written against all five, so fewer images skip the tests.
constexpr std::size_t kRoms = 5;
// Stands for a dump that none of the rows holds.
const std::string kOtherSha1 = "0123456789ABCDEF0123456789ABCDEF01234567";

// On an error the test is marked as failed but goes on with a DatFile made from the format alone,
// so later checks in that test may fail as a consequence.
DatFile Parsed(const std::string& text) {
    DatRead read = ReadDat(text);
    if (auto* error = std::get_if<Error>(&read)) {
        ADD_FAILURE() << error->reason;
        return DatFile(DatFormat::Logiqx);
    }
    return std::move(std::get<DatFile>(read));
}

// Turns game numbers of this DAT into names, each read from the first rom in the game's range. The
// numbers mean nothing in another DAT.
std::vector<std::string> GameNames(const DatFile& dat, const std::vector<std::size_t>& games) {
    std::vector<std::string> names;
    for (const std::size_t g : games) {
        names.emplace_back(dat.Rom(dat.GameRoms(g).first).game);
    }
    return names;
}

// The rows are the images under their own file names, and First() and Second() are DATs written
// against them. The tests differ in which DATs they load and whether they pass the rows, so a
// change to either table shifts the counts expected in several places.
class HaveAndMissTest : public test::TempFolderTest {
  protected:
    void SetUp() override {
        roms_ = test::SharedRoms(ZIDER_ROMS_DIR, kRoms);
        // Skipping in SetUp keeps the test body from running, so the tables may index roms_ up to
        // 4 without a check.
        if (roms_.size() < kRoms) {
            GTEST_SKIP() << "not enough ROM images at " << ZIDER_ROMS_DIR;
        }
        for (const SharedRom& r : roms_) {
            rows_.push_back(test::TextQuery{r.size, r.crc, r.sha1, r.fileName});
        }
    }

    // plus makes a well-formed size that is off: Size(2, 1) is one byte more than image 2, so an
    // entry with that size does not match it even though its CRC is right.
    std::string Size(std::size_t i, std::uint64_t plus = 0) const {
        return std::to_string(roms_[i].size + plus);
    }

    // Each game stands for a case; the rows are the five images.
    std::vector<DatEntry> First() const {
        const auto& r = roms_;
        // Eight games, of which "Without Hash" is not counted. Had are "In Both", "Without Size",
        // "A Bad Dump", as a dump marked bad is still held, and "Sha1 Alone". "Two Roms" lacks its
        // second rom, "Crc Right Sha1 Wrong" pairs image 2's CRC with image 0's SHA-1, and
        // "Counted Rom Missing" has one rom that cannot be counted and one that no row holds.
        return {
            {"In Both", r[0].fileName, Size(0), r[0].crc, r[0].sha1, "verified"},
            {"Two Roms", r[1].fileName, Size(1), r[1].crc, r[1].sha1, {}},
            {"Two Roms", "Two Roms (Track 2).gb", Size(2, 1), r[2].crc, {}, {}},
            {"Without Size", r[3].fileName, {}, r[3].crc, r[3].sha1, {}},
            {"Without Hash", "nohash.gb", Size(3), {}, {}, "nodump"},
            {"A Bad Dump", r[4].fileName, Size(4), r[4].crc, r[4].sha1, "baddump"},
            {"Crc Right Sha1 Wrong", r[2].fileName, Size(2), r[2].crc, r[0].sha1, {}},
            {"Sha1 Alone", r[3].fileName, Size(3), {}, r[3].sha1, {}},
            {"Counted Rom Missing", "nohash.gb", Size(3), {}, {}, {}},
            {"Counted Rom Missing", "gone.gb", "16", "DEADBEEF", {}, "verified"},
        };
    }
    std::vector<DatEntry> Second() const {
        const auto& r = roms_;
        // "Again" is image 0, which the first DAT has too. Each DAT is counted for itself, so the
        // one row serves both.
        return {
            {"Again", r[0].fileName, Size(0), r[0].crc, r[0].sha1, {}},
            {"Never Dumped Here", "x.gb", Size(0), {}, kOtherSha1, {}},
        };
    }

    std::vector<SharedRom> roms_;
    std::vector<DatQuery> rows_;
};

TEST_F(HaveAndMissTest, CountsEachDatsGamesAndNamesTheMissing) {
    DatLibrary dats;
    dats.Add("first.xml", Parsed(test::DatText(DatKind::Logiqx, First(), "First Set")));
    // The empty set name makes the display name fall back to the file name, without its folder.
    dats.Add("/dats/second.dat", Parsed(test::DatText(DatKind::ClrMamePro, Second(), "")));
    const std::vector<DatHolding> holdings = HaveAndMiss(dats.Files(), rows_);
    // Fatal on purpose, since the lines below index both holdings.
    ASSERT_EQ(holdings.size(), 2u);

    const DatFile& first = dats.Files()[0].file;
    EXPECT_EQ(holdings[0].games, 7u) << "a game of uncountable roms alone is not counted";
    EXPECT_EQ(holdings[0].had, 4u) << "an entry without a size is held by its hashes";
    EXPECT_THAT(GameNames(first, holdings[0].missingGames),
                ElementsAre("Two Roms", "Crc Right Sha1 Wrong", "Counted Rom Missing"));
    EXPECT_EQ(HoldingLine(dats.Files()[0], holdings[0]), "First Set: have 4 of 7 games, 3 missing");
    EXPECT_EQ(HoldingLine(dats.Files()[1], holdings[1]), "second.dat: have 1 of 2 games, 1 missing")
        << "a DAT without a name of its own goes by its file name";

    // Without rows nothing is had; without DATs there is nothing to count.
    const auto none = HaveAndMiss(dats.Files(), {});
    EXPECT_EQ(none[0].had, 0u);
    // All seven counted games are missing. "Without Hash" is not among them, because a game that
    // cannot be counted is neither had nor missing.
    EXPECT_EQ(none[0].missingGames.size(), 7u);
    EXPECT_TRUE(HaveAndMiss({}, rows_).empty());
}

// The fixdat is a DAT itself: read back it holds the missing games with only their
// missing roms, values as given, and the same rows have none of it.
TEST_F(HaveAndMissTest, TheFixdatReadBackHoldsWhatIsMissing) {
    DatLibrary dats;
    dats.Add("first.xml", Parsed(test::DatText(DatKind::Logiqx, First(), "First & Set")));
    dats.Add("second.dat", Parsed(test::DatText(DatKind::ClrMamePro, Second())));
    // One fixdat covers both DATs. Holdings are matched to files by position, so both arguments
    // must come from the same list of files.
    const std::string fixdat = FixDatText(dats.Files(), HaveAndMiss(dats.Files(), rows_));
    EXPECT_THAT(fixdat, ::testing::StartsWith("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                                              "<datafile>\n\t<header>\n\t\t<name>"));

    const DatRead read = ReadDat(fixdat);
    // The streamed reason is evaluated only when the assertion fails. That matters, as
    // std::get<Error> throws when the variant holds a DatFile.
    ASSERT_TRUE(std::holds_alternative<DatFile>(read)) << std::get<Error>(read).reason;
    const DatFile& missing = std::get<DatFile>(read);
    std::vector<std::string> entries;
    for (std::size_t i = 0; i < missing.RomCount(); ++i) {
        const DatRomTexts t = missing.RomTexts(i);
        // RomTexts gives the values as text, so the check covers how they are written, and a value
        // that was left out shows as an empty part between the bars.
        entries.push_back(std::string(missing.Rom(i).game) + "|" + t.name + "|" + t.size + "|" +
                          t.crc + "|" + t.md5 + "|" + t.sha1 + "|" + t.status);
    }
    const std::string md5(32, '0');
    const auto& r = roms_;
    // "Two Roms" returns without the rom that is held, and "Counted Rom Missing" without the rom
    // that has no hash. The status "verified" and the size that is one too large are carried over
    // unchanged. The first DAT's games come before the second's.
    EXPECT_THAT(
        entries,
        ElementsAre(
            "Two Roms|Two Roms (Track 2).gb|" + Size(2, 1) + "|" + r[2].crc + "|" + md5 + "||",
            "Crc Right Sha1 Wrong|" + r[2].fileName + "|" + Size(2) + "|" + r[2].crc + "|" + md5 +
                "|" + r[0].sha1 + "|",
            "Counted Rom Missing|gone.gb|16|DEADBEEF|" + md5 + "||verified",
            "Never Dumped Here|x.gb|" + Size(0) + "||" + md5 + "|" + kOtherSha1 + "|"));
    DatLibrary again;
    // read is const, so this copies the DatFile, and the reference missing stays valid.
    again.Add("fixdat.xml", DatFile(std::get<DatFile>(read)));
    const auto holdings = HaveAndMiss(again.Files(), rows_);
    // Three missing games of the first DAT and one of the second.
    EXPECT_EQ(holdings[0].games, 4u);
    EXPECT_EQ(holdings[0].had, 0u);
}

// Every fixdat is a well-formed datafile, also of names that need escaping.
TEST(FixDat, NamesThatNeedEscapingComeBackAsTheyWere) {
    // The first entry has the characters that XML reserves, in both the game and the rom name. The
    // second has text past ASCII, which must come back byte for byte.
    const std::vector<DatEntry> table = {
        {"A & <B> \"C\" 'D'", "a&b<c>.gb", "16", "00000001", {}, {}},
        {"日本語, Ünïcödé", "テトリス.gb", "16", "00000002", {}, {}},
    };
    DatLibrary dats;
    dats.Add("set.xml", Parsed(test::DatText(DatKind::Logiqx, table)));
    // Without rows every countable game is missing, so both entries pass through the writer and
    // the reader. No ROM images are needed.
    const DatFile back = Parsed(FixDatText(dats.Files(), HaveAndMiss(dats.Files(), {})));
    ASSERT_EQ(back.RomCount(), 2u);
    EXPECT_EQ(back.Rom(0).game, table[0].game);
    EXPECT_EQ(back.Rom(0).name, table[0].rom);
    EXPECT_EQ(back.Rom(1).game, table[1].game);
    EXPECT_EQ(back.Rom(1).name, table[1].rom);
}

// A software without a description is missing under its short name, never as a
// game without a name.
TEST(FixDat, ASoftwareWithoutADescriptionGoesByItsShortName) {
    DatLibrary dats;
    // The software element has a name but no description element, which is where a game's name
    // would otherwise come from.
    dats.Add("gameboy.xml",
             Parsed("<softwarelist name=\"gameboy\"><software name=\"tetris\"><part "
                    "name=\"cart\"><dataarea name=\"rom\"><rom name=\"t.u1\" size=\"16\" "
                    "crc=\"00000001\"/></dataarea></part></software></softwarelist>"));
    const std::string fixdat = FixDatText(dats.Files(), HaveAndMiss(dats.Files(), {}));
    // The short name has to appear in both places where a Logiqx game is named, the attribute and
    // the description.
    EXPECT_THAT(fixdat, ::testing::HasSubstr("<game name=\"tetris\">"));
    EXPECT_THAT(fixdat, ::testing::HasSubstr("<description>tetris</description>"));
}

// The archive writer takes a member's content as bytes.
std::vector<std::uint8_t> Bytes(const std::string& text) {
    return {text.begin(), text.end()};
}

// Each DAT made here carries its game's name as its own, so the lines that Read gives tell which
// DAT was loaded, from which path and in which order.
class PackedDatTest : public test::TempFolderTest {
  protected:
    // The size and CRC are the same for every game, so DATs made here compete for the same row and
    // the first one loaded wins it.
    std::string Dat(const std::string& game, DatKind kind = DatKind::ClrMamePro) {
        return test::DatText(kind, {{game, game + ".gb", "16", "00000001", {}, {}}}, game);
    }

    // What ReadDats gave: the DATs' names or the errors' failures and paths.
    std::vector<std::string> Read(const std::string& path) {
        std::vector<std::string> out;
        for (const auto& read : ReadDats(path)) {
            if (const auto* error = std::get_if<Error>(&read)) {
                out.push_back("error " + std::to_string(static_cast<int>(error->what)) + " " +
                              error->path);
            } else {
                const LoadedDat& dat = std::get<LoadedDat>(read);
                out.push_back(std::string(DatDisplayName(dat)) + " " + dat.path);
            }
        }
        return out;
    }
    // Must write an error just as Read does, or the expected lines cannot match.
    std::string FormatError(const std::string& path) {
        return "error " + std::to_string(static_cast<int>(Failure::Format)) + " " + path;
    }
};

TEST_F(PackedDatTest, EachDatMemberOfAnArchiveIsADatOfItsOwn) {
    for (const auto kind : {test::ArchiveKind::ZipDeflated, test::ArchiveKind::SevenZip}) {
        const std::string archive =
            Path(kind == test::ArchiveKind::SevenZip ? "sets.7z" : "sets.zip");
        // Five members give four results: the folder entry "sub" gives none. The ending .XML
        // counts in any case, and members of folders are read too. A text file is not passed over
        // but reported, and bad.dat shows that the ending alone does not make a DAT.
        test::WriteArchive(archive, kind,
                           {{"b.dat", Bytes(Dat("B")), false},
                            {"sub", {}, true},
                            {"sub/a.XML", Bytes(Dat("A", DatKind::Logiqx)), false},
                            {"readme.txt", Bytes("not a DAT"), false},
                            {"sub/bad.dat", Bytes("Name,GAME,00000,\r\n"), false}});
        SCOPED_TRACE(archive);
        // Results come in the order of the members, and a member's path is the archive's path, a
        // bar and the member's name.
        EXPECT_THAT(Read(archive),
                    ElementsAre("B " + archive + "|b.dat", "A " + archive + "|sub/a.XML",
                                FormatError(archive + "|readme.txt"),
                                FormatError(archive + "|sub/bad.dat")));
    }
}

TEST_F(PackedDatTest, AGzipFileHoldsOneDat) {
    const std::string gz = Path("Set.dat.gz");
    test::WriteGzip(gz, Dat("G"));
    // A gzip file holds one content, so the DAT goes by the file's own path, with no bar and
    // member name.
    EXPECT_THAT(Read(gz), ElementsAre("G " + gz));
    // This is a good DAT in plain text under a name ending in .gz. It fails as damaged, since the
    // ending decides how the file is opened.
    const std::string plain = Write("plain.gz", Bytes(Dat("P")));
    EXPECT_THAT(
        Read(plain),
        ElementsAre("error " + std::to_string(static_cast<int>(Failure::Damaged)) + " " + plain))
        << "bytes that are not gzip are not read as a DAT";
}

// The folder takes packed DATs among the loose ones, in name order, and a packed
// DAT judges a row as the loose one does.
TEST_F(PackedDatTest, TheFolderLoadsPackedDatsInNameOrder) {
    // Written in the order c, a, b, so a load that followed creation would show. By name it is
    // a.zip, b.dat, c.dat.gz.
    test::WriteGzip(Path("c.dat.gz"), Dat("C"));
    test::WriteArchive(Path("a.zip"), test::ArchiveKind::ZipStored,
                       {{"a.dat", Bytes(Dat("A")), false}});
    test::WriteAll(folder_ / "b.dat", Dat("B"));
    // Packed, and empty inside: it is taken up and gives the one error, under its own path.
    test::WriteAll(folder_ / "d.txt.gz", "");
    DatLibrary dats;
    const std::vector<Error> errors = dats.LoadFolder(Folder());
    std::vector<std::string> names;
    for (const LoadedDat& dat : dats.Files()) {
        names.emplace_back(DatDisplayName(dat));
    }
    EXPECT_THAT(names, ElementsAre("A", "B", "C"));
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].path, Path("d.txt.gz"));
    // All three DATs list this size and CRC, so the verdict "A" shows that the packed a.zip keeps
    // its place ahead of the loose b.dat. The row's name is in none of them, which leaves the hash
    // to decide.
    EXPECT_EQ(dats.Judge(test::TextQuery{16, "00000001", "", "x.gb"}),
              (DatVerdict{DatCheck::Ok, "A"}));
}

// A member past the limit is refused with the limit named, whether its size is
// declared (zip) or found while it is inflated (gzip); the others still load.
TEST_F(PackedDatTest, AMemberPastTheLimitIsRefused) {
    // 3 MiB of one letter, against the limit of 2 MiB passed below. It packs to a small file, so
    // the limit has to apply to the unpacked size.
    const std::string big(3 << 20, 'x');
    test::WriteArchive(Path("big.zip"), test::ArchiveKind::ZipDeflated,
                       {{"big.dat", Bytes(big), false}, {"small.dat", Bytes("s"), false}});
    test::WriteGzip(Path("big.gz"), big);
    // Accepts every member, so what is refused is refused for its size and not its name.
    const auto take = [](std::string_view) { return true; };
    // Collects what ReadArchiveWhole hands to the callback for each member, its text or its Error,
    // in order. Nothing is parsed as a DAT here, so "s" can stand as a member's whole content.
    const auto read = [&](const std::string& path, Packing packing) {
        std::vector<WholeRead> members;
        ReadArchiveWhole(
            path, packing, take,
            [&](const ArchiveMember&, WholeRead member) {
                members.push_back(std::move(member));
                return true;
            },
            2 << 20);
        return members;
    };
    // The refused member leaves its error in its own place, and small.dat after it is still read.
    // The error names the member within the zip; for gzip, below, it names the file itself.
    EXPECT_THAT(read(Path("big.zip"), Packing::Archive),
                ElementsAre(WholeRead(Error{Failure::TooLarge, Path("big.zip") + "|big.dat",
                                            "larger than 2 MiB"}),
                            WholeRead(std::string("s"))));
    EXPECT_THAT(
        read(Path("big.gz"), Packing::Gzip),
        ElementsAre(WholeRead(Error{Failure::TooLarge, Path("big.gz"), "larger than 2 MiB"})));
}

}  // namespace
}  // namespace zider
