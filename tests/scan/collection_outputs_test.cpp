// What the lister writes of the collection as a whole: a fixdat for each DAT into a
// folder, the report and the duplicates read back against its own rows, a folder of
// DATs judged as the window's dat folder, and none of these ever over an input.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <pugixml.hpp>

#include <algorithm>
#include <filesystem>
#include <map>
#include <regex>
#include <string>
#include <vector>

#include "core/hashes.h"
#include "dat/dat_library.h"
#include "scan/scan_run.h"
#include "support/archive_writer.h"
#include "support/csv_records.h"
#include "support/dat_writer.h"
#include "support/logiqx_dtd.h"
#include "support/rom_builder.h"

namespace zider {
namespace {

namespace fs = std::filesystem;
using namespace scan_test;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::IsEmpty;

// The DATs are looked for beside the ROM folder. Neither folder has to exist, so a test that reads
// from here calls RequireSharedDats first.
const fs::path kSharedDats = kRoms.parent_path() / "dats";

// The title is the only thing that varies, so different titles give different contents and hashes.
// The size, 32768, is also written out in the DAT entries below and has to agree with them.
std::vector<std::uint8_t> Rom(const std::string& title) {
    HeaderBytes header = test::MakeHeader();
    test::SetTitle(header, title);
    return test::MakeRom(32768, header);
}

// Both hashes are kept as text, the form in which a DAT entry takes them. The SHA-1 text is also
// looked up as a key among the rows' SHA1 fields, so the two spellings must match.
struct Hashed {
    std::string crc;
    std::string sha1;
};

Hashed HashesOf(const std::vector<std::uint8_t>& bytes) {
    RomHashes hashes;
    hashes.Add(bytes);
    return {Crc32Text(hashes.Crc32()), Sha1Text(hashes.Sha1())};
}

// The rows of a --json run, each its fields.
std::vector<nlohmann::json> JsonRows(const std::string& out) {
    // Only text ended by a newline becomes a row; anything after the last newline is left out. An
    // empty or malformed line makes the parse throw, which fails the test.
    std::vector<nlohmann::json> rows;
    std::size_t start = 0;
    for (std::size_t end; (end = out.find('\n', start)) != std::string::npos; start = end + 1) {
        rows.push_back(nlohmann::json::parse(out.substr(start, end - start)));
    }
    return rows;
}

// "NAME: have H of G games, M missing" lines of standard error: NAME -> M, in order.
std::vector<std::pair<std::string, std::size_t>> HoldingLines(const std::string& err) {
    // A vector of pairs, not a map, because two DATs may share a name and the order of the lines
    // is checked as well.
    std::vector<std::pair<std::string, std::size_t>> lines;
    // The dot does not match a line break, so a name stays within its own line. "Set: have 0 of 1
    // games, 1 missing" gives Set and 1, and lines of another shape are passed over.
    const std::regex line(R"((.*): have \d+ of \d+ games, (\d+) missing)");
    for (auto it = std::sregex_iterator(err.begin(), err.end(), line); it != std::sregex_iterator();
         ++it) {
        lines.emplace_back((*it)[1], std::stoul((*it)[2]));
    }
    return lines;
}

// The names directly in the folder, subfolders included but not entered. Directory iteration has
// no set order, so they are sorted to be comparable with a fixed list.
std::vector<std::string> FilesIn(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) {
        names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

class CollectionOutputsTest : public ScanTest {
  protected:
    // GTEST_SKIP returns from this helper alone, not from the test that called it. Each caller
    // must therefore test IsSkipped() straight afterwards and return, or it would run on without
    // its input.
    void RequireSharedDats() const {
        if (!fs::is_directory(kSharedDats) || !fs::is_directory(kRoms)) {
            GTEST_SKIP() << "no shared DATs or ROMs beside " << kRoms;
        }
    }
};

// Two DATs of one name and a software list, into a folder that is not there yet:
// one valid file a DAT, the lines on standard error as they were, and a second run
// replacing the files whole.
TEST_F(CollectionOutputsTest, FixdatFolderWritesAValidFileForEachDat) {
    RequireSharedDats();
    if (IsSkipped()) {
        return;
    }
    // The order counts: the lines on standard error and the fixdat names below are matched to
    // these by index. The first two carry the same name inside, which forces a numbered file name.
    const std::vector<fs::path> dats = {
        kSharedDats / "no-intro-logiqx" / "Nintendo - Game Boy.dat",
        kSharedDats / "no-intro-clrmamepro" / "Nintendo - Game Boy.dat",
        kSharedDats / "mame-softlist" / "gameboy.xml"};
    const fs::path out = folder_ / "out" / "new";
    std::vector<std::string> args;
    for (const fs::path& dat : dats) {
        args.insert(args.end(), {"--dat", dat.string()});
    }
    // Only the target differs between runs, so any difference in the results comes from the state
    // of the folder and not from the other arguments.
    const auto run = [&](const std::string& target) {
        std::vector<std::string> all = args;
        all.insert(all.end(), {"--fixdat", target, kRoms.string()});
        return Scan(all);
    };
    // The trailing slash says that a folder is meant while none exists yet. The second run leaves
    // it out, as the folder is there by then.
    const ScanResult r = run(out.string() + "/");
    ASSERT_EQ(r.status, 0) << r.err;
    const auto lines = HoldingLines(r.err);
    // An assertion that stops the test, because the three lines are indexed from here on.
    ASSERT_EQ(lines.size(), 3u) << r.err;
    EXPECT_EQ(lines[0].first, "Nintendo - Game Boy");
    EXPECT_EQ(lines[1].first, "Nintendo - Game Boy");
    EXPECT_EQ(lines[2].first, "Nintendo Game Boy cartridges");
    // In the order of the DATs. The second DAT of the same name gets " (2)" and so does not land
    // on the first one's file.
    const std::vector<std::string> names = {"Nintendo - Game Boy fixdat.xml",
                                            "Nintendo - Game Boy (2) fixdat.xml",
                                            "Nintendo Game Boy cartridges fixdat.xml"};
    // FilesIn returns sorted names, and sorting changes this list: "(" comes before "f", so the
    // "(2)" file moves ahead of the unnumbered one.
    std::vector<std::string> sorted = names;
    std::sort(sorted.begin(), sorted.end());
    ASSERT_THAT(FilesIn(out), ElementsAreArray(sorted));

    // The bytes of the first run, kept by file name to be compared with those of the second.
    std::map<std::string, std::string> written;
    for (std::size_t d = 0; d < names.size(); ++d) {
        SCOPED_TRACE(names[d]);
        written[names[d]] = ReadAll(out / names[d]);
        pugi::xml_document document;
        // By default pugixml drops the document type declaration; parse_doctype keeps it in the
        // document that is handed to the DTD check.
        ASSERT_TRUE(document.load_string(written[names[d]].c_str(),
                                         pugi::parse_default | pugi::parse_doctype));
        EXPECT_THAT(test::LogiqxDtd::Problems(document), IsEmpty());
        const pugi::xml_node root = document.child("datafile");
        // The description must hold the path of the source DAT, which is what tells the two
        // fixdats of one name apart.
        EXPECT_THAT(root.child("header").child_value("description"),
                    ::testing::HasSubstr(dats[d].string()));
        // A fixdat lists the missing games and no others, so its game count must equal the
        // "missing" number told for the same DAT.
        const auto games = root.children("game");
        EXPECT_EQ(static_cast<std::size_t>(std::distance(games.begin(), games.end())),
                  lines[d].second);
    }

    // Again, into the folder as it now is: each file replaced whole, nothing beside.
    WriteAll(out / names[0], "half a file");
    const ScanResult again = run(out.string());
    ASSERT_EQ(again.status, 0) << again.err;
    EXPECT_EQ(again.err, r.err);
    // The same three names as before: no further numbered file, and no temporary file left over.
    EXPECT_THAT(FilesIn(out), ElementsAreArray(sorted));
    // Byte for byte, which also replaces the "half a file" put in the first one's place, and
    // requires that a fixdat does not vary from run to run.
    for (const std::string& name : names) {
        EXPECT_EQ(ReadAll(out / name), written[name]) << name;
    }

    // Read back as a DAT against the same rows, a fixdat is all missing.
    const ScanResult back =
        Scan({"--dat", (out / names[2]).string(), "--fixdat", "/dev/null", kRoms.string()});
    // The games listed are those the ROMs lack, so none is found. /dev/null takes the new fixdat,
    // since only the line on standard error matters here.
    EXPECT_EQ(back.status, 0) << back.err;
    EXPECT_EQ(back.err, "Nintendo Game Boy cartridges fixdat: have 0 of " +
                            std::to_string(lines[2].second) + " games, " +
                            std::to_string(lines[2].second) + " missing\n");
}

// --dat FOLDER loads what the window's dat folder loads, in its order: the verdicts
// are the library's over LoadFolder, and the same as naming each DAT in that order.
TEST_F(CollectionOutputsTest, DatFolderGivesTheWindowsVerdicts) {
    RequireSharedDats();
    if (IsSkipped()) {
        return;
    }
    const fs::path dat = folder_ / "dat";
    fs::create_directories(dat);
    // The DATs lie in one subfolder per group, and are linked into a single flat folder. Files
    // directly in the shared folder are passed over.
    for (const auto& group : fs::directory_iterator(kSharedDats)) {
        if (!group.is_directory()) {
            continue;
        }
        for (const auto& file : fs::directory_iterator(group.path())) {
            // The group's name goes in front because file names repeat between groups: "Nintendo -
            // Game Boy.dat" is in two of them, and a second link of the same name would throw.
            fs::create_symlink(file.path(), dat / (group.path().filename().string() + " " +
                                                   file.path().filename().string()));
        }
    }
    const ScanResult r = Scan({"--json", "--path", "--dat", dat.string(), kRoms.string()});
    ASSERT_EQ(r.status, 0) << r.err;

    DatLibrary window;
    // The same folder loaded directly through the library, to have something to hold the lister's
    // verdicts against.
    ASSERT_THAT(window.LoadFolder(dat.string()), IsEmpty());
    // Tied to the contents of the shared folder: adding or removing a DAT there means changing
    // this number.
    ASSERT_EQ(window.Files().size(), 10u);
    // Each DAT is named in the order the library loaded it, so equal output shows that the folder
    // option follows the same order.
    std::vector<std::string> named = {"--json", "--path"};
    for (const LoadedDat& loaded : window.Files()) {
        named.insert(named.end(), {"--dat", loaded.path});
    }
    named.push_back(kRoms.string());
    EXPECT_EQ(Scan(named).out, r.out);

    std::size_t judged = 0;
    std::map<std::string, int> checks;
    for (const nlohmann::json& row : JsonRows(r.out)) {
        const std::string path = row["FilePath"];
        const std::string name = fs::path(path).filename().string();
        // The query is rebuilt from the row's own fields, with the hashes parsed back from text
        // and the file name without its folder.
        const DatQuery query{row["FileSize"].get<std::uint64_t>(),
                             ParseCrcText(row["CRC32"].get<std::string>()),
                             ParseSha1Text(row["SHA1"].get<std::string>()), name};
        const DatVerdict verdict = window.Judge(query);
        EXPECT_EQ(row["DatCheck"], DatCheckText(verdict.check)) << path;
        EXPECT_EQ(row["DatName"], std::string(verdict.gameName)) << path;
        ++checks[row["DatCheck"]];
        ++judged;
    }
    // Guards against a run with few or no rows, in which the comparisons above would pass without
    // having checked much.
    EXPECT_GT(judged, 100u);
    EXPECT_GT(checks["OK"], 0) << "the shared DATs know some of the shared ROMs";
}

// The report and the duplicates, read back by Python's csv module, say of each game
// and each content what the lister's own rows say.
TEST_F(CollectionOutputsTest, ReportAndDuplicatesReadBackAsTheRows) {
    const std::vector<std::uint8_t> one = Rom("ONE");
    const std::vector<std::uint8_t> two = Rom("TWO");
    const std::vector<std::uint8_t> known = Rom("KNOWN");
    std::vector<std::uint8_t> damaged = known;
    // One byte flipped in the middle of the ROM: the size stays 32768 while the hashes change.
    damaged[0x4000] ^= 0xFF;
    const fs::path roms = folder_ / "roms";
    fs::create_directories(roms / "sub");
    // The comma and the quotes in this name have to be quoted in the CSV, so reading it back tests
    // the escaping.
    WriteAll(roms / "a, \"one\".gb", one);
    WriteAll(roms / "sub" / "one again.gb", one);
    WriteAll(roms / "two.gb", two);
    // The same content as two.gb but inside an archive, so this pair of duplicates spans a loose
    // file and an archive member.
    test::WriteArchive(roms / "twos.zip", test::ArchiveKind::ZipDeflated,
                       {{"inner/two.gb", two, false}});
    WriteAll(roms / "Known (World).gb", damaged);
    const Hashed h1 = HashesOf(one);
    // Hashes of the undamaged bytes. The file on disk has the name and size of the DAT's entry but
    // not these hashes, which the report is to call a "bad copy".
    const Hashed hk = HashesOf(known);
    const fs::path dat = folder_ / "set.xml";
    WriteAll(dat, test::DatText(test::DatKind::Logiqx,
                                {{"Had One", "one.gb", "32768", h1.crc, h1.sha1, {}},
                                 {"Known", "Known (World).gb", "32768", hk.crc, hk.sha1, {}},
                                 {"Never", "never.gb", "32768", "12345678", {}, {}}},
                                "Set"));
    const fs::path report = folder_ / "report.csv";
    const fs::path duplicates = folder_ / "duplicates.csv";
    const ScanResult r =
        Scan({"--json", "--path", "--dat", dat.string(), "--report", report.string(),
              "--duplicates", duplicates.string(), roms.string()});
    ASSERT_EQ(r.status, 0) << r.err;

    // The rows' own account: their FilePaths by content, contents in first-seen order.
    std::vector<std::string> order;
    // A map sorts by its key, so the order in which contents first appear is kept apart in the
    // vector above; the groups are expected in that order.
    std::map<std::string, std::vector<std::string>> byContent;
    std::map<std::string, std::string> sizeOf;
    for (const nlohmann::json& row : JsonRows(r.out)) {
        const std::string key = row["SHA1"];
        if (!byContent.contains(key)) {
            order.push_back(key);
        }
        byContent[key].push_back(row["FilePath"]);
        sizeOf[key] = std::to_string(row["FileSize"].get<std::uint64_t>());
    }
    // Five files make three contents: ONE twice, TWO twice and the damaged KNOWN once.
    ASSERT_EQ(byContent.size(), 3u) << r.out;
    // Several paths share one CSV field, separated by newlines with none before the first; no
    // paths give an empty field.
    const auto joined = [](const std::vector<std::string>& paths) {
        std::string field;
        for (const std::string& p : paths) {
            field += (field.empty() ? "" : "\n") + p;
        }
        return field;
    };
    // The two outputs lay the same groups out differently: the duplicates file has a record for
    // each path, the report one record for each group with its paths joined. A content with a
    // single path appears in neither.
    std::vector<test::CsvRecord> groups = {{"SHA1", "FileSize", "FilePath"}};
    std::vector<test::CsvRecord> groupLines;
    for (const std::string& key : order) {
        if (byContent[key].size() > 1) {
            for (const std::string& path : byContent[key]) {
                groups.push_back({key, sizeOf[key], path});
            }
            groupLines.push_back({"", "", key, "duplicates", joined(byContent[key])});
        }
    }
    ASSERT_EQ(groupLines.size(), 2u);
    EXPECT_THAT(test::ReadCsvRecords(duplicates), ElementsAreArray(groups));

    // The games come first, in the DAT's order, and a missing one has an empty path. The
    // duplicates follow, with the DatName and DatFile fields empty.
    std::vector<test::CsvRecord> expected = {
        {"DatName", "DatFile", "Game", "Status", "FilePath"},
        {"Set", dat.string(), "Had One", "had", joined(byContent[h1.sha1])},
        {"Set", dat.string(), "Known", "bad copy", (roms / "Known (World).gb").string()},
        {"Set", dat.string(), "Never", "missing", ""},
    };
    expected.insert(expected.end(), groupLines.begin(), groupLines.end());
    EXPECT_THAT(test::ReadCsvRecords(report), ElementsAreArray(expected));

    // The duplicates alone take the hashes they need.
    fs::remove(duplicates);
    // No DAT and no JSON are asked for this time, and the old file was removed first, so what is
    // read back can only come from this run.
    const ScanResult alone = Scan({"--duplicates", duplicates.string(), roms.string()});
    ASSERT_EQ(alone.status, 0) << alone.err;
    EXPECT_THAT(test::ReadCsvRecords(duplicates), ElementsAreArray(groups));
}

// Every output, also a fixdat named after its DAT and a file over a DAT read from a
// --dat folder, is refused over an input: a usage error naming both, nothing written.
TEST_F(CollectionOutputsTest, NoOutputIsEverAnInput) {
    const fs::path rom = folder_ / "roms" / "a.gb";
    fs::create_directories(rom.parent_path());
    WriteAll(rom, Rom("A"));
    const fs::path out = folder_ / "out";
    fs::create_directories(out);
    // A DAT named "Set", kept where its own fixdat would go.
    const fs::path own = out / "Set fixdat.xml";
    // The DAT's title is "Set", so a fixdat written into this folder would be called "Set
    // fixdat.xml", which is this very file.
    WriteAll(own, test::DatText(test::DatKind::Logiqx,
                                {{"Missing", "m.gb", "16", "12345678", {}, {}}}, "Set"));
    const fs::path datFolder = folder_ / "dats";
    fs::create_directories(datFolder);
    const fs::path inFolder = datFolder / "b.dat";
    WriteAll(inFolder, test::DatText(test::DatKind::ClrMamePro,
                                     {{"Other", "o.gb", "16", "87654321", {}, {}}}, "Other"));
    // A harmless second output given along with the refused one. Its absence afterwards shows that
    // the check covers all outputs before the first is written.
    const fs::path spare = folder_ / "spare.csv";
    // The outputs given, the option that must be blamed and the input it would overwrite. Each
    // case needs at least two outputs entries, as the trace message below reads the first two.
    const struct {
        std::vector<std::string> outputs;
        std::string option;
        fs::path input;
    } cases[] = {
        {{"--report", own.string()}, "--report", own},
        {{"--duplicates", rom.string(), "--report", spare.string()}, "--duplicates", rom},
        {{"--fixdat", out.string() + "/", "--report", spare.string()}, "--fixdat", own},
        {{"--report", inFolder.string(), "--duplicates", spare.string()}, "--report", inFolder},
        {{"--fixdat", datFolder.string(), "--duplicates", spare.string()},
         "--fixdat",
         datFolder / "Other fixdat.xml"},
    };
    // Not a DAT by its content, yet an input because it lies in a folder given to --dat. It has
    // the name the fixdat of "Other" would take there, which is what the last case runs into.
    WriteAll(datFolder / "Other fixdat.xml", "not yet a DAT");
    for (const auto& c : cases) {
        std::vector<std::string> args = c.outputs;
        args.insert(args.end(), {"--dat", own.string(), "--dat", datFolder.string(),
                                 (folder_ / "roms").string()});
        // Read anew for each case, before the run, so a changed input is reported under the case
        // that changed it.
        const std::map<fs::path, std::string> before = {
            {rom, ReadAll(rom)}, {own, ReadAll(own)}, {inFolder, ReadAll(inFolder)}};
        const ScanResult r = Scan(args);
        SCOPED_TRACE(c.outputs[0] + " " + c.outputs[1]);
        // Status 2 is the usage error; a run that goes ahead but cannot write an output ends with
        // 1, as the next test shows.
        EXPECT_EQ(r.status, 2) << r.err;
        EXPECT_NE(r.err.find(c.option + " "), std::string::npos) << r.err;
        EXPECT_NE(r.err.find("would overwrite the input " + c.input.string()), std::string::npos)
            << r.err;
        EXPECT_FALSE(fs::exists(spare)) << "nothing is written";
        for (const auto& [path, bytes] : before) {
            EXPECT_EQ(ReadAll(path), bytes) << path;
        }
    }
    // Only the DAT put there at the start, so no case left a fixdat or a temporary file in this
    // folder.
    EXPECT_THAT(FilesIn(out), ElementsAre("Set fixdat.xml"));
}

// A folder that cannot be made is told with its reason; the other outputs are written.
TEST_F(CollectionOutputsTest, AFixdatFolderThatCannotBeMadeIsTold) {
    WriteAll(folder_ / "a.gb", Rom("A"));
    WriteAll(folder_ / "set.xml",
             test::DatText(test::DatKind::Logiqx, {{"Gone", "g.gb", "16", "12345678", {}, {}}}));
    // A regular file holds the name, so the folder asked for with the trailing slash below cannot
    // be made.
    WriteAll(folder_ / "taken", "a file where the folder would be");
    const fs::path report = folder_ / "report.csv";
    const ScanResult r = Scan({"--dat", (folder_ / "set.xml").string(), "--fixdat",
                               (folder_ / "taken").string() + "/", "--report", report.string(),
                               (folder_ / "a.gb").string()});
    EXPECT_EQ(r.status, 1);
    // The DAT was still judged and its count told, although its fixdat had nowhere to go.
    EXPECT_NE(r.err.find("Test Set: have 0 of 1 games, 1 missing\n"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find((folder_ / "taken").string() + ": "), std::string::npos) << r.err;
    // The file in the way must be neither replaced nor removed to make room for the folder.
    EXPECT_EQ(ReadAll(folder_ / "taken"), "a file where the folder would be");
    EXPECT_TRUE(fs::exists(report));
}

// Without a DAT there are no games to report on, so the run is refused as a usage error with the
// reason first on standard error, and no report file is created.
TEST_F(CollectionOutputsTest, TheReportNeedsADat) {
    const ScanResult r = Scan({"--report", (folder_ / "r.csv").string(), Folder()});
    EXPECT_EQ(r.status, 2);
    EXPECT_THAT(r.err, ::testing::StartsWith("zider5-scan: --report needs at least one --dat\n"));
    EXPECT_FALSE(fs::exists(folder_ / "r.csv"));
}

}  // namespace
}  // namespace zider
