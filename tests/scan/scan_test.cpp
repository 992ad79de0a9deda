// The command-line lister end to end: the real executable over real ROM images and
// small folders built here.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <sys/wait.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "core/checksum.h"
#include "core/codepage.h"
#include "core/hashes.h"
#include "core/utf8.h"
#include "export/game_list.h"
#include "files/read_path.h"
#include "files/read_rom.h"
#include "list/rom_list.h"
#include "scan/scan_run.h"
#include "support/archive_writer.h"
#include "support/dat_writer.h"
#include "support/files.h"
#include "support/options.h"
#include "support/rom_builder.h"
#include "support/temp_folder_test.h"

namespace zider {
namespace {

namespace fs = std::filesystem;
using namespace scan_test;

TEST_F(ScanTest, WrongUsageExitsTwoWithTheUsageLine) {
    const std::vector<std::vector<std::string>> cases = {
        {},
        {"--html"},
        {"--bogus", folder_.string()},
        {"-x", folder_.string()},
        {folder_.string(), "--userlist"},
        {folder_.string(), "--dat"},
        {"--jobs", "0", folder_.string()},
        {"--jobs=x", folder_.string()},
        {folder_.string(), "--jobs"},
        {"--json", "--html", folder_.string()},
        {"--cp932", "--json", folder_.string()},
        {"--fixdat", (folder_ / "fix.xml").string(), folder_.string()},
        {folder_.string(), "--fixdat"},
        {"--", "--html"} /* "--html" is a PATH here, so this is no usage error */,
    };
    for (std::size_t i = 0; i + 1 < cases.size(); ++i) {
        const ScanResult r = Scan(cases[i]);
        EXPECT_EQ(r.status, 2) << "case " << i;
        EXPECT_EQ(r.out, "") << "case " << i;
        EXPECT_NE(
            r.err.find(
                "usage: zider5-scan [--html] [--cp932] [--json] [--path] [--userlist "
                "FILE] [--hashes]\n                   [--jobs N] [--dat FILE]... "
                "[--fixdat FILE|FOLDER] [--report FILE]\n                   "
                "[--duplicates FILE] [--dir2dat FILE] [--one-per-game REGIONS]\n                   "
                "[--rebuild OUT [--zip] [--link|--move] [--dry-run]] PATH...\n"
                "       zider5-scan --undo OUT\n"),
            std::string::npos)
            << r.err;
        EXPECT_TRUE(r.err.ends_with("\nTry 'zider5-scan --help' for more information.\n")) << r.err;
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 7)
            << "the error, the usage lines (five lines) and where to read more: " << r.err;
    }
    const ScanResult after = Scan(cases.back());
    EXPECT_EQ(after.status, 1) << "a missing PATH named --html";
    EXPECT_NE(after.err.find("--html"), std::string::npos) << after.err;

    const ScanResult help = Scan({"--help"});
    EXPECT_EQ(help.status, 0);
    EXPECT_NE(help.out.find("usage: zider5-scan"), std::string::npos);
}

TEST_F(ScanTest, VersionNamesTheProgramAndItsVersion) {
    const ScanResult r = Scan({"--version"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "zider5-scan " ZIDER_VERSION "\n");
    EXPECT_EQ(r.err, "");
}

// The manual page is written by hand: every option of --help is described there, and
// it describes no option that --help does not know.
TEST_F(ScanTest, ManualPageKnowsTheOptionsOfHelp) {
    const auto options = test::LongOptionsIn;
    const ScanResult help = Scan({"--help"});
    ASSERT_EQ(help.status, 0);
    const std::set<std::string> inHelp = options(help.out, "-");
    const std::set<std::string> inManual = options(ReadAll(ZIDER_SCAN_MANUAL), R"(\\-)");
    EXPECT_FALSE(inHelp.empty());
    EXPECT_EQ(inManual, inHelp);
}

TEST_F(ScanTest, WalksInNameOrderFirstFoundOnTop) {
    RequireRoms();
    if (IsSkipped()) {
        return;
    }
    BuildTree();
    const ScanResult r = Scan({"--path", folder_.string()});
    EXPECT_EQ(r.status, 1) << "dead.gb cannot be read";
    EXPECT_NE(r.err.find((folder_ / "dead.gb").string()), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find("folder.gb"), std::string::npos) << r.err;

    const auto lines = Lines(r.out);
    ASSERT_EQ(lines.size(), 7u) << r.out;
    EXPECT_EQ(LastField(lines[0]), "FilePath");
    const std::vector<std::pair<std::string, fs::path>> rows = {
        {"A.GBC", folder_ / "A.GBC"},         {"b.gb", folder_ / "b.gb"},
        {"linked.gb", folder_ / "linked.gb"}, {"c.gb", folder_ / "sub" / "c.gb"},
        {"testgbc", folder_ / "testgbc"},
    };
    for (std::size_t i = 0; i < rows.size(); ++i) {
        EXPECT_EQ(FirstField(lines[i + 1]), rows[i].first);
        EXPECT_EQ(LastField(lines[i + 1]), rows[i].second.string());
    }
    EXPECT_EQ(lines.back(), "");
}

TEST_F(ScanTest, EachPathIsListedOnceAndOperandsKeepTheirOrder) {
    RequireRoms();
    if (IsSkipped()) {
        return;
    }
    BuildTree();
    const ScanResult r = Scan({"--path", (folder_ / "sub").string(), (folder_ / "b.gb").string(),
                               (folder_ / "x.gba").string(), (folder_ / "sub" / "c.gb").string(),
                               (folder_ / "b.gb").string()});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "zider5-scan: " + (folder_ / "x.gba").string() +
                         ": skipped, not a ROM file or archive\n");
    const auto lines = Lines(r.out);
    ASSERT_EQ(lines.size(), 4u) << r.out;
    EXPECT_EQ(LastField(lines[1]), (folder_ / "sub" / "c.gb").string());
    EXPECT_EQ(LastField(lines[2]), (folder_ / "b.gb").string());
}

TEST_F(ScanTest, NothingListedWritesNothing) {
    RequireRoms();
    if (IsSkipped()) {
        return;
    }
    BuildTree();
    for (const auto& args : std::vector<std::vector<std::string>>{
             {(folder_ / "x.gba").string()},
             {(folder_ / "folder.gb").string()},
             {"--html", (folder_ / "notes.txt").string()},
         }) {
        const ScanResult r = Scan(args);
        EXPECT_EQ(r.status, 0) << args.back() << r.err;
        EXPECT_EQ(r.out, "") << args.back();
    }
    const ScanResult missing = Scan({(folder_ / "nowhere").string()});
    EXPECT_EQ(missing.status, 1);
    EXPECT_EQ(missing.out, "");
    EXPECT_NE(missing.err.find((folder_ / "nowhere").string()), std::string::npos);
}

// The manifest's paths, ordered as a walk in name order meets them: compared one
// path component at a time.
std::vector<std::string> ManifestInWalkOrder(std::map<std::string, std::string>& sizes) {
    std::ifstream in(kRoms / "MANIFEST.tsv");
    std::string line;
    std::getline(in, line);
    std::vector<std::vector<std::string>> split;
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        std::string path, sha, size;
        std::getline(fields, path, '\t');
        std::getline(fields, sha, '\t');
        std::getline(fields, size, '\t');
        sizes[path] = size;
        std::vector<std::string> parts;
        for (const auto& part : fs::path(path)) {
            parts.push_back(part.string());
        }
        split.push_back(parts);
    }
    std::sort(split.begin(), split.end());
    std::vector<std::string> paths;
    for (const auto& parts : split) {
        fs::path p;
        for (const auto& part : parts) {
            p /= part;
        }
        paths.push_back(p.string());
    }
    return paths;
}

TEST_F(ScanTest, ListsTheWholeRomFolder) {
    RequireRoms();
    if (IsSkipped()) {
        return;
    }
    std::map<std::string, std::string> sizes;
    const auto walk = ManifestInWalkOrder(sizes);
    ASSERT_FALSE(walk.empty());

    const ScanResult r = Scan({"--path", kRoms.string()});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    const auto lines = Lines(r.out);
    ASSERT_EQ(lines.size(), walk.size() + 2);
    for (std::size_t i = 0; i < walk.size(); ++i) {
        const std::string& line = lines[i + 1];  // first found on top
        const std::string path = (kRoms / walk[i]).string();
        ASSERT_EQ(LastField(line), path);
        EXPECT_EQ(FirstField(line), fs::path(path).filename().string());
        EXPECT_EQ(line.substr(line.find(',') + 1, sizes[walk[i]].size() + 1), sizes[walk[i]] + ",")
            << path;
    }
}

// The bytes must be those of the export for a list built from the same files in the
// same order, in every form the lister offers.
TEST_F(ScanTest, OutputIsTheExportOfTheSameList) {
    RequireRoms();
    if (IsSkipped()) {
        return;
    }
    std::map<std::string, std::string> sizes;
    RomList list;
    auto walk = ManifestInWalkOrder(sizes);
    std::reverse(walk.begin(), walk.end());  // inserted from the last, so the first is on top
    for (const auto& rel : walk) {
        const std::string path = (kRoms / rel).string();
        auto result = ReadRomFile(path, ReadOptions{true});
        ASSERT_TRUE(std::holds_alternative<RomRecord>(result)) << path;
        RomRecord record = std::get<RomRecord>(result);
        record.FilePath = path;
        list.InsertTop(fs::path(path).filename().string(), record);
    }
    ASSERT_EQ(SaveGameList(list, folder_.string(), "GB", true).kind, SaveOutcome::Kind::Saved);
    ASSERT_EQ(SaveGameList(list, folder_.string(), "GB", false).kind, SaveOutcome::Kind::Saved);

    EXPECT_EQ(Scan({"--cp932", kRoms.string()}).out, ReadAll(folder_ / "list.txt"));
    EXPECT_EQ(Scan({"--html", "--cp932", kRoms.string()}).out, ReadAll(folder_ / "list.htm"));
    EXPECT_EQ(Scan({kRoms.string()}).out, GameListText(list, true));
    EXPECT_EQ(Scan({kRoms.string(), "--html"}).out, GameListText(list, false));
    EXPECT_EQ(Scan({"--html", "--path", kRoms.string()}).out,
              GameListText(list, false, ListerColumns(true, false)));
    // The hashes after FilePath, on any number of threads; the same bytes each time.
    for (const char* jobs : {"1", "3", "16"}) {
        EXPECT_EQ(Scan({"--hashes", "--path", "--jobs", jobs, kRoms.string()}).out,
                  GameListText(list, true, ListerColumns(true, true)))
            << jobs;
    }
    EXPECT_EQ(Scan({"--hashes", kRoms.string()}).out,
              GameListText(list, true, ListerColumns(false, true)));
    const std::string header = Lines(Scan({"--hashes", "--path", kRoms.string()}).out).at(0);
    EXPECT_TRUE(header.ends_with(",CheckSum,FilePath,CRC32,SHA1")) << header;
}

TEST_F(ScanTest, UserListNamesTheRowsItMatches) {
    RequireRoms();
    if (IsSkipped()) {
        return;
    }
    BuildTree();
    const auto result = ReadRomInfo((folder_ / "b.gb").string());
    ASSERT_TRUE(std::holds_alternative<RomRecord>(result));
    const RomRecord& dmg = std::get<RomRecord>(result);
    const std::string key = ChecksumKey(dmg.CheckSum);

    // Windows-31J, as the user's editor saves it; the first match wins, and a record
    // with the right title but another key names nothing.
    const fs::path userList = folder_ / "gb.dat";
    WriteAll(userList, codepage::Encode("ドクター,") + dmg.CartName + "," + key +
                           ",first\r\nSecond," + dmg.CartName + "," + key +
                           ",second\r\nWrong key," + dmg.CartName + ",00000,x\r\n");

    const ScanResult r = Scan({"--userlist", userList.string(), (folder_ / "sub").string(),
                               (folder_ / "A.GBC").string(), (folder_ / "b.gb").string()});
    EXPECT_EQ(r.status, 0) << r.err;
    const auto lines = Lines(r.out);
    ASSERT_EQ(lines.size(), 5u) << r.out;
    EXPECT_EQ(FirstField(lines[1]), "ドクター");  // sub/c.gb
    EXPECT_EQ(FirstField(lines[2]), "A.GBC");
    EXPECT_EQ(FirstField(lines[3]), "ドクター");  // b.gb, the same ROM

    const ScanResult cp =
        Scan({"--cp932", "--userlist", userList.string(), (folder_ / "b.gb").string()});
    EXPECT_EQ(FirstField(Lines(cp.out)[1]), codepage::Encode("ドクター"));

    const ScanResult missing =
        Scan({"--userlist", (folder_ / "none.dat").string(), (folder_ / "b.gb").string()});
    EXPECT_EQ(missing.status, 1);
    EXPECT_NE(missing.err.find((folder_ / "none.dat").string()), std::string::npos);
    ASSERT_EQ(Lines(missing.out).size(), 3u);
    EXPECT_EQ(FirstField(Lines(missing.out)[1]), "b.gb");
}

// Names that are not valid UTF-8 (a Shift_JIS name on Linux) read as Windows-31J,
// and control characters in names show as U+FFFD ("?" in Windows-31J): the output and
// the messages are text, every row one line, and nothing steers the terminal.
TEST_F(ScanTest, NamesAreTextWhateverTheirBytes) {
    const std::string sjis = "\x82\xA0.gb";  // あ.gb
    const std::string ctl = "ctl\x01\x1b[31m\r\nline.gb";
    const std::string shownCtl = "ctl\uFFFD\uFFFD[31m\uFFFD\uFFFDline.gb";
    const std::string bad = "bad\xFF\x83";  // no character of either: U+FFFD each
    for (const std::string& name : {sjis, ctl}) {
        WriteAll(folder_ / name, test::MakeRom(32 * 1024));
    }
    const std::string folder = folder_.string();
    const struct {
        std::vector<std::string> args;
        std::string inOut;
        std::string inErr;
    } cases[] = {
        {{"--path", folder}, "\r\nあ.gb,32768,", ""},
        {{"--path", folder}, "," + folder + "/あ.gb\r\n", ""},
        {{"--path", folder}, "\r\n" + shownCtl + ",32768,", ""},
        {{"--path", folder}, "," + folder + "/" + shownCtl + "\r\n", ""},
        {{"--html", "--path", folder}, "<td>" + folder + "/あ.gb</td>", ""},
        {{"--cp932", "--path", folder}, "\r\n" + sjis + ",32768,", ""},
        {{"--cp932", "--path", folder}, "," + folder + "/" + sjis + "\r\n", ""},
        {{"--cp932", folder}, "\r\nctl??[31m??line.gb,32768,", ""},
        {{folder + "/gone\x82\xA0\x1b.gb"}, "", folder + "/goneあ\uFFFD.gb: "},
        {{"--" + bad, folder}, "", "unknown option --bad\uFFFD\uFFFD\n"},
    };
    for (const auto& c : cases) {
        const ScanResult r = Scan(c.args);
        const bool cp932 = c.args.front() == "--cp932";
        EXPECT_TRUE(cp932 || utf8::IsValid(r.out)) << c.args.front();
        EXPECT_TRUE(utf8::IsValid(r.err)) << c.args.front();
        EXPECT_NE(r.out.find(c.inOut), std::string::npos) << r.out;
        EXPECT_NE(r.err.find(c.inErr), std::string::npos) << r.err;
        EXPECT_EQ(r.err.find('\x1b'), std::string::npos) << r.err;
        EXPECT_EQ(r.out.find('\x1b'), std::string::npos) << r.out;
        if (!r.out.empty() && c.args.front() != "--html") {
            // The header, a line for each of the two files, and the closing empty line.
            EXPECT_EQ(Lines(r.out).size(), 4u) << r.out;
        }
    }
    // The Windows-31J output is the export of the same rows, file by file.
    for (const std::string& name : {sjis, ctl}) {
        const auto items = ReadPath(folder + "/" + name, ReadOptions{});
        ASSERT_EQ(items.size(), 1u);
        RomList list;
        list.InsertTop(items[0].name, std::get<RomRecord>(items[0].result));
        const fs::path saved = folder_.string() + ".saved";
        fs::create_directories(saved);
        ASSERT_EQ(SaveGameList(list, saved.string(), "GB", true).kind, SaveOutcome::Kind::Saved);
        EXPECT_EQ(Scan({"--cp932", folder + "/" + name}).out, ReadAll(saved / "list.txt"));
        fs::remove_all(saved);
    }
}

std::vector<std::string> Fields(const std::string& line) {
    std::vector<std::string> fields;
    std::size_t start = 0;
    for (std::size_t end; (end = line.find(',', start)) != std::string::npos; start = end + 1) {
        fields.push_back(line.substr(start, end - start));
    }
    fields.push_back(line.substr(start));
    return fields;
}

// The lister's text of a list: the export's fields as they are, the added ones
// quoted (RFC 4180) or escaped (HTML).
std::string ListerText(const RomList& list, bool asCsv, std::span<const Column> extra) {
    const auto csv = [](std::string& out, std::string_view text) {
        if (text.find_first_of(",\"\r\n") == std::string_view::npos) {
            out += text;
            return;
        }
        out += '"';
        for (const char c : text) {
            out += c == '"' ? std::string("\"\"") : std::string(1, c);
        }
        out += '"';
    };
    const auto html = [](std::string& out, std::string_view text) {
        for (const char c : text) {
            out += c == '&'   ? std::string("&amp;")
                   : c == '<' ? std::string("&lt;")
                   : c == '>' ? std::string("&gt;")
                              : std::string(1, c);
        }
    };
    const GameListWriter writer(asCsv, extra, asCsv ? GameListWriter::FieldText(csv) : html);
    std::string out;
    writer.AppendHeader(out);
    for (int i = 1; i <= list.Count(); ++i) {
        writer.AppendRow(out, list, i);
    }
    writer.AppendEnd(out);
    return out;
}

// The fields of a CSV line, quoted ones unquoted (RFC 4180).
std::vector<std::string> CsvFields(const std::string& line) {
    std::vector<std::string> fields(1);
    bool quoted = false;
    for (std::size_t i = 0; i < line.size(); ++i) {
        const char c = line[i];
        if (quoted && c == '"' && i + 1 < line.size() && line[i + 1] == '"') {
            fields.back() += '"';
            ++i;
        } else if (c == '"') {
            quoted = !quoted;
        } else if (c == ',' && !quoted) {
            fields.emplace_back();
        } else {
            fields.back() += c;
        }
    }
    return fields;
}

// DatName and DatCheck of each row: the last two fields.
std::vector<std::string> Verdicts(const std::string& out) {
    std::vector<std::string> verdicts;
    for (const std::string& line : Lines(out)) {
        const auto f = Fields(line);
        if (f.size() >= 2) {
            verdicts.push_back(f[f.size() - 2] + "|" + f.back());
        }
    }
    return verdicts;
}

TEST_F(ScanTest, DatFilesJudgeTheRowsInTheOrderGiven) {
    RequireRoms();
    if (IsSkipped()) {
        return;
    }
    const auto r = test::SharedRoms(kRoms, 4);
    ASSERT_EQ(r.size(), 4u);
    const auto size = [&](int i) { return std::to_string(r[i].size); };
    const fs::path xml = folder_ / "a.xml";
    const fs::path text = folder_ / "b.dat";
    WriteAll(xml, test::DatText(test::DatKind::Logiqx,
                                {{"Zero (World)", r[0].fileName, size(0), r[0].crc, r[0].sha1, {}},
                                 {"One (Bad)", r[1].fileName, size(1), r[1].crc, {}, "baddump"}}));
    WriteAll(text, test::DatText(test::DatKind::ClrMamePro,
                                 {{"Zero Again", r[0].fileName, size(0), {}, r[0].sha1, {}},
                                  {"Two", r[2].fileName, size(2), r[0].crc, {}, {}}}));
    WriteAll(folder_ / "broken.dat", "game (\n name x\n");
    const std::vector<std::string> roms = {r[0].path.string(), r[1].path.string(),
                                           r[2].path.string(), r[3].path.string()};

    // gb.dat names row 2, which is still judged by its file name.
    const auto two = ReadRomInfo(roms[2]);
    ASSERT_TRUE(std::holds_alternative<RomRecord>(two));
    const fs::path userList = folder_ / "gb.dat";
    WriteAll(userList, codepage::Encode("My Two," + std::get<RomRecord>(two).CartName + "," +
                                        ChecksumKey(std::get<RomRecord>(two).CheckSum) + ",\r\n"));

    std::vector<std::string> args = {"--dat",
                                     xml.string(),
                                     "--dat=" + text.string(),
                                     "--dat",
                                     (folder_ / "broken.dat").string(),
                                     "--userlist",
                                     userList.string()};
    args.insert(args.end(), roms.begin(), roms.end());
    const ScanResult judged = Scan(args);
    EXPECT_EQ(judged.status, 1) << "broken.dat cannot be read";
    EXPECT_EQ(judged.err, "zider5-scan: " + (folder_ / "broken.dat").string() +
                              ": is not well-formed: line 3, column 1: the block opened at line "
                              "1, column 6 is not closed\n");
    const auto lines = Lines(judged.out);
    ASSERT_EQ(lines.size(), 6u) << judged.out;
    EXPECT_TRUE(lines[0].ends_with(",CheckSum,CRC32,SHA1,DatName,DatCheck")) << lines[0];
    EXPECT_EQ(Fields(lines[1]).size(), 19u);
    EXPECT_EQ(Fields(lines[1])[15], r[0].crc) << "--dat takes the hashes";
    EXPECT_EQ(Verdicts(judged.out),
              (std::vector<std::string>{"DatName|DatCheck", "Zero (World)|OK", "One (Bad)|BadDump",
                                        "Two|BAD", "|UnKnown"}));
    EXPECT_EQ(FirstField(lines[3]), "My Two");

    // The other order: the text DAT's entry for row 0 comes first. FilePath goes
    // before the hashes as ever, and the names are still the file's or gb.dat's.
    const ScanResult swapped =
        Scan({"--path", "--dat", text.string(), "--dat", xml.string(), roms[0], roms[1]});
    EXPECT_EQ(swapped.status, 0) << swapped.err;
    EXPECT_TRUE(Lines(swapped.out)[0].ends_with(",CheckSum,FilePath,CRC32,SHA1,DatName,DatCheck"));
    EXPECT_EQ(Verdicts(swapped.out),
              (std::vector<std::string>{"DatName|DatCheck", "Zero Again|OK", "One (Bad)|BadDump"}));
    EXPECT_EQ(FirstField(Lines(swapped.out)[1]), r[0].fileName);

    // No DAT loaded: the fields are there and empty.
    const ScanResult none = Scan({"--dat", (folder_ / "none.dat").string(), roms[0]});
    EXPECT_EQ(none.status, 1);
    EXPECT_NE(none.err.find((folder_ / "none.dat").string()), std::string::npos);
    EXPECT_EQ(Verdicts(none.out), (std::vector<std::string>{"DatName|DatCheck", "|"}));
}

// A No-Intro name holds commas, quotes and ampersands: the fields the lister adds are
// quoted in CSV and escaped in HTML, and each JSON row holds the same texts under
// the header's names, FileSize as a number.
TEST_F(ScanTest, AddedFieldsAreQuotedAndJsonRowsAreTheCsvRows) {
    RequireRoms();
    if (IsSkipped()) {
        return;
    }
    const auto r = test::SharedRoms(kRoms, 3);
    ASSERT_EQ(r.size(), 3u);
    const std::string name = "Legend of Zelda, The - \"Link's\" Awakening & More (USA, Europe)";
    const fs::path xml = folder_ / "a.xml";
    WriteAll(xml,
             test::DatText(
                 test::DatKind::Logiqx,
                 {{name, r[0].fileName, std::to_string(r[0].size), r[0].crc, r[0].sha1, {}},
                  {"Plain (World)", r[1].fileName, std::to_string(r[1].size), r[1].crc, {}, {}}}));
    const fs::path folder = folder_ / "Zelda, \"DX\" <&>";
    fs::create_directories(folder);
    fs::copy_file(r[0].path, folder / r[0].fileName);
    // The header's fields as the cartridge holds them: a new licensee code of two NULs
    // and a control byte in the title.
    HeaderBytes h = test::MakeHeader();
    test::SetTitle(h, "CTL\x01TITLE");
    h[hdr::kOldLicensee] = 0x33;
    h[hdr::kNewLicensee] = 0;
    h[hdr::kNewLicensee + 1] = 0;
    h[hdr::kHeaderChecksum] = test::StandardHeaderChecksum(h);
    const fs::path controls = folder_ / "controls.gb";
    WriteAll(controls, test::MakeRom(32768, h));
    const std::vector<std::string> roms = {(folder / r[0].fileName).string(), r[1].path.string(),
                                           r[2].path.string(), controls.string()};
    std::vector<std::string> args = {"--path", "--dat", xml.string()};
    args.insert(args.end(), roms.begin(), roms.end());

    const ScanResult csv = Scan(args);
    ASSERT_EQ(csv.status, 0) << csv.err;
    const auto lines = Lines(csv.out);
    ASSERT_EQ(lines.size(), 6u) << csv.out;  // the export's extra CR LF at the end
    EXPECT_TRUE(lines[1].ends_with(",\"" + folder_.string() + "/Zelda, \"\"DX\"\" <&>/" +
                                   r[0].fileName + "\"," + r[0].crc + "," + r[0].sha1 +
                                   ",\"Legend of Zelda, The - \"\"Link's\"\" Awakening & More "
                                   "(USA, Europe)\",OK"))
        << lines[1];
    EXPECT_TRUE(lines[2].ends_with(",Plain (World),OK")) << lines[2];

    args.insert(args.begin(), "--html");
    const ScanResult html = Scan(args);
    EXPECT_EQ(html.status, 0) << html.err;
    EXPECT_NE(html.out.find("/Zelda, \"DX\" &lt;&amp;&gt;/" + r[0].fileName + "</td>"),
              std::string::npos)
        << html.out;
    EXPECT_NE(html.out.find("<td>Legend of Zelda, The - \"Link's\" Awakening &amp; More (USA, "
                            "Europe)</td><td>OK</td>"),
              std::string::npos)
        << html.out;

    args.front() = "--json";
    const ScanResult json = Scan(args);
    EXPECT_EQ(json.status, 0) << json.err;
    EXPECT_EQ(json.err, "");
    std::vector<std::string> rows;
    for (std::size_t start = 0, end; (end = json.out.find('\n', start)) != std::string::npos;
         start = end + 1) {
        rows.push_back(json.out.substr(start, end - start));
    }
    ASSERT_EQ(rows.size(), 4u) << json.out;
    EXPECT_TRUE(json.out.ends_with("\n"));
    const std::vector<std::string> header = CsvFields(lines[0]);
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const nlohmann::ordered_json row = nlohmann::ordered_json::parse(rows[i]);
        const std::vector<std::string> fields = CsvFields(lines[i + 1]);
        ASSERT_EQ(row.size(), header.size()) << rows[i];
        ASSERT_EQ(fields.size(), header.size()) << lines[i + 1];
        std::size_t f = 0;
        for (const auto& [key, value] : row.items()) {
            EXPECT_EQ(key, header[f]) << rows[i];
            if (key == "FileSize") {
                ASSERT_TRUE(value.is_number_unsigned()) << rows[i];
                EXPECT_EQ(std::to_string(value.get<std::uint64_t>()), fields[f]);
            } else {
                EXPECT_EQ(value.get<std::string>(), fields[f]) << key;
            }
            ++f;
        }
    }
    EXPECT_EQ(nlohmann::ordered_json::parse(rows[0])["DatName"], name);
    EXPECT_EQ(nlohmann::ordered_json::parse(rows[3])["Licence"],
              std::string("51.\0\0(UnKnown)", 14));
    EXPECT_EQ(nlohmann::ordered_json::parse(rows[3])["CartName"], std::string("CTL\x01TITLE"));
}

// --fixdat: the rows as ever, a line for each DAT on standard error, and the file
// (replaced when it is there) holding the games no row holds completely.
TEST_F(ScanTest, FixDatWritesWhatNoRowHolds) {
    RequireRoms();
    if (IsSkipped()) {
        return;
    }
    const auto r = test::SharedRoms(kRoms, 3);
    ASSERT_EQ(r.size(), 3u);
    const auto size = [&](int i) { return std::to_string(r[i].size); };
    const fs::path xml = folder_ / "a.xml";
    const fs::path text = folder_ / "b.dat";
    WriteAll(xml, test::DatText(test::DatKind::Logiqx,
                                {{"Had (World)", r[0].fileName, size(0), r[0].crc, {}, {}},
                                 {"Half (World)", r[1].fileName, size(1), {}, r[1].sha1, {}},
                                 {"Half (World)", "half-2.gb", "32768", "12345678", {}, {}},
                                 {"Sizeless", "x.gb", {}, "87654321", {}, {}}},
                                "First, & Best"));
    WriteAll(text, test::DatText(test::DatKind::ClrMamePro,
                                 {{"Had Again", r[0].fileName, size(0), {}, r[0].sha1, {}},
                                  {"Not Here", r[2].fileName, size(2), r[2].crc, {}, {}}},
                                 "Second"));
    const fs::path fixdat = folder_ / "fix.xml";
    WriteAll(fixdat, "an older file");
    const std::vector<std::string> roms = {r[0].path.string(), r[1].path.string()};
    std::vector<std::string> plain = {"--dat", xml.string(), "--dat", text.string()};
    plain.insert(plain.end(), roms.begin(), roms.end());
    std::vector<std::string> args = {"--fixdat", fixdat.string()};
    args.insert(args.end(), plain.begin(), plain.end());

    const ScanResult fixed = Scan(args);
    EXPECT_EQ(fixed.status, 0) << fixed.err;
    EXPECT_EQ(fixed.err,
              "First, & Best: have 1 of 3 games, 2 missing\nSecond: have 1 of 2 games, 1 "
              "missing\n");
    EXPECT_EQ(fixed.out, Scan(plain).out);
    const std::string written = ReadAll(fixdat);
    EXPECT_TRUE(written.starts_with("<?xml")) << written;
    for (const char* held : {"Had (World)", "Had Again", r[1].fileName.c_str()}) {
        EXPECT_EQ(written.find(held), std::string::npos) << held;
    }
    // An entry without a size is held by its hashes alone; no row has this crc.
    for (const char* missing : {"Half (World)", "half-2.gb", "Not Here", "Sizeless", "x.gb"}) {
        EXPECT_NE(written.find(missing), std::string::npos) << missing;
    }
    // Read back as a DAT it judges the rows that hold nothing of it UnKnown.
    const ScanResult again = Scan({"--dat", fixdat.string(), roms[0], roms[1]});
    EXPECT_EQ(again.status, 0) << again.err;
    EXPECT_EQ(Verdicts(again.out),
              (std::vector<std::string>{"DatName|DatCheck", "|UnKnown", "|UnKnown"}));

    // A file that cannot be written is told, and the rows are still listed.
    args[1] = (folder_ / "no" / "such" / "fix.xml").string();
    const ScanResult failed = Scan(args);
    EXPECT_EQ(failed.status, 1);
    EXPECT_NE(failed.err.find(args[1]), std::string::npos) << failed.err;
    EXPECT_EQ(failed.out, fixed.out);
}

// The walk runs beside the reading, yet what it could not find is told before any
// file that could not be read, whatever the order of the operands.
TEST_F(ScanTest, TheWalksErrorsAreToldBeforeTheFilesErrors) {
    fs::create_directories(folder_ / "d");
    WriteAll(folder_ / "d" / "bad.zip", "not a zip");
    WriteAll(folder_ / "d" / "ok.gb", test::RomBuilder(4096).Build());
    const std::string missing = (folder_ / "missing.gb").string();
    const std::string bad = (folder_ / "d" / "bad.zip").string();
    const ScanResult r = Scan({"--jobs", "4", (folder_ / "d").string(), missing});
    EXPECT_EQ(r.status, 1);
    const auto missingAt = r.err.find(missing);
    const auto badAt = r.err.find(bad);
    ASSERT_NE(missingAt, std::string::npos) << r.err;
    ASSERT_NE(badAt, std::string::npos) << r.err;
    EXPECT_LT(missingAt, badAt) << r.err;
    EXPECT_EQ(Lines(r.out).size(), 3u);
}

// A row path is listed once, the first member that has it: a zip may store one name
// twice, and two archives' paths may read as one text (a control character is
// U+FFFD in either); an archive named twice is one operand. Two names of one archive
// read as one text are told apart by their place.
TEST_F(ScanTest, MembersSharingARowPathAreListedOnce) {
    const auto rom = [](std::size_t size) { return std::vector<std::uint8_t>(size, 0); };
    const fs::path dup = folder_ / "dup.zip";
    test::WriteArchive(dup, test::ArchiveKind::ZipDeflated,
                       {{"a.gb", rom(0x150)},
                        {"b.gb", rom(0x151)},
                        {"a.gb", rom(0x152)},
                        {"c\x01.gb", rom(0x153)},
                        {"c\x02.gb", rom(0x154)}});
    fs::create_directories(folder_ / "d");
    test::WriteArchive(folder_ / "d" / "x\x01.zip", test::ArchiveKind::ZipDeflated,
                       {{"m.gb", rom(0x155)}, {"n.gb", rom(0x156)}});
    test::WriteArchive(folder_ / "d" / "x\x02.zip", test::ArchiveKind::ZipDeflated,
                       {{"n.gb", rom(0x157)}, {"o.gb", rom(0x158)}});
    const std::string shown = (folder_ / "d").string() + "/x\uFFFD.zip|";
    const std::vector<std::pair<std::string, std::string>> want = {
        {dup.string() + "|a.gb", "336"},
        {dup.string() + "|b.gb", "337"},
        {dup.string() + "|c\uFFFD.gb", "339"},
        {dup.string() + "|c\uFFFD.gb#5", "340"},
        {shown + "m.gb", "341"},
        {shown + "n.gb", "342"},
        {shown + "o.gb", "344"}};
    for (const char* jobs : {"1", "15"}) {
        SCOPED_TRACE(std::string("jobs ") + jobs);
        const ScanResult r =
            Scan({"--jobs", jobs, "--path", dup.string(), (folder_ / "d").string(), dup.string()});
        EXPECT_EQ(r.status, 0) << r.err;
        const auto lines = Lines(r.out);
        ASSERT_EQ(lines.size(), want.size() + 2) << r.out;
        for (std::size_t i = 0; i < want.size(); ++i) {
            const std::string& line = lines[i + 1];
            EXPECT_EQ(LastField(line), want[i].first);
            EXPECT_EQ(line.substr(line.find(',') + 1, 3), want[i].second) << line;
        }
    }
}

// The folder as a walk in byte order of the names meets its files, a folder's
// files and subfolders interleaved: what the lister's order must be.
void WalkInNameOrder(const fs::path& folder, std::vector<std::string>& files) {
    std::vector<fs::path> entries;
    for (const auto& e : fs::directory_iterator(folder)) {
        entries.push_back(e.path());
    }
    std::sort(entries.begin(), entries.end(), [](const fs::path& a, const fs::path& b) {
        return a.filename().native() < b.filename().native();
    });
    for (const auto& e : entries) {
        if (fs::is_directory(e)) {
            WalkInNameOrder(e, files);
        } else {
            files.push_back(e.string());
        }
    }
}

// Five thousand files in nested folders (names in Japanese, in Shift_JIS bytes, with
// commas and quotes, upper case), some of them zips: a list far longer than one
// output chunk, walked while it is read. Every form of the output is the export of
// the same list read one file at a time.
TEST_F(ScanTest, FiveThousandFilesAreTheExportOfTheSameList) {
    const std::vector<std::string> leaves = {"rom", "ゲーム", "\x83\x51\x81\x5b\x83\x80",
                                             "a,b \"c\"", "UPPER"};
    int made = 0;
    for (int f = 0; made < 5000; ++f) {
        const fs::path dir = folder_ / ("d" + std::to_string(f % 7)) / ("s" + std::to_string(f));
        fs::create_directories(dir);
        for (int i = 0; i < 100 && made < 5000; ++i, ++made) {
            const auto rom = test::RomBuilder(4096)
                                 .Noise(static_cast<std::uint32_t>(made) + 1)
                                 .Title("T" + std::to_string(made))
                                 .Build();
            const std::string leaf = leaves[static_cast<std::size_t>(made) % leaves.size()] +
                                     std::to_string(i) + (i % 2 ? ".gb" : ".GBC");
            if (i % 50 == 7) {
                test::WriteArchive(dir / (leaf + ".zip"), test::ArchiveKind::ZipDeflated,
                                   {{"in/" + leaf, rom}, {"z.gb", rom}});
            } else {
                WriteAll(dir / leaf, rom);
            }
        }
        // Files beside the subfolder, before and after it in name order.
        if (f % 7 == 3) {
            WriteAll(dir.parent_path() / "a.gb", test::RomBuilder(4096).Build());
            WriteAll(dir.parent_path() / "zz.gb", test::RomBuilder(8192).Build());
        }
    }
    std::vector<std::string> walk;
    WalkInNameOrder(folder_, walk);
    RomList list;
    // Inserted from the last, so that the first found is on top.
    for (auto it = walk.rbegin(); it != walk.rend(); ++it) {
        auto items = ReadPath(*it, ReadOptions{true});
        for (auto item = items.rbegin(); item != items.rend(); ++item) {
            ASSERT_TRUE(std::holds_alternative<RomRecord>(item->result)) << item->rowPath;
            list.InsertTop(item->name, std::get<RomRecord>(item->result));
        }
    }
    ASSERT_GT(list.Count(), 5000);
    const std::string root = folder_.string();
    // The lister keeps a name's bytes that are no UTF-8 in --cp932, as they are
    // already the code page's.
    const auto cp932 = [](const std::string& text) {
        return codepage::Encode(text, codepage::BrokenBytes::Keep);
    };
    EXPECT_EQ(Scan({"--cp932", root}).out, cp932(GameListText(list, true)));
    EXPECT_EQ(Scan({"--html", "--cp932", root}).out, cp932(GameListText(list, false)));
    EXPECT_EQ(Scan({root}).out, utf8::Repair(GameListText(list, true)));
    for (const char* jobs : {"1", "8", "15"}) {
        EXPECT_EQ(Scan({"--path", "--hashes", "--jobs", jobs, root}).out,
                  utf8::Repair(ListerText(list, true, ListerColumns(true, true))))
            << jobs;
    }
    EXPECT_EQ(Scan({"--html", "--path", root}).out,
              utf8::Repair(ListerText(list, false, ListerColumns(true, false))));
}

// A folder of a few hundred names is put in order in two steps, its first names
// before the rest: subfolders on either side of that cut, and right at it, still
// walk in their places; files named before the folder come first.
TEST_F(ScanTest, ABigFolderWalksInNameOrderAroundItsSubfolders) {
    const fs::path big = folder_ / "big";
    fs::create_directories(big);
    const auto rom = test::RomBuilder(512).Build();
    for (int i = 0; i < 400; ++i) {
        // Made out of order: the directory's own order is not the names'.
        const int k = (i * 277) % 400;
        char name[16];
        std::snprintf(name, sizeof name, "f%03d.gb", k);
        WriteAll(big / name, rom);
    }
    for (const char* sub : {"f005", "f127", "f128", "f129", "f300", "zz"}) {
        fs::create_directories(big / sub);
        WriteAll(big / sub / "in.gb", rom);
    }
    WriteAll(folder_ / "first.gb", rom);
    std::vector<std::string> walk = {(folder_ / "first.gb").string()};
    WalkInNameOrder(big, walk);
    for (const char* jobs : {"1", "15"}) {
        const ScanResult r = Scan({"--path", "--jobs", jobs, walk.front(), big.string()});
        EXPECT_EQ(r.status, 0) << r.err;
        const auto lines = Lines(r.out);
        ASSERT_EQ(lines.size(), walk.size() + 2) << jobs;
        for (std::size_t i = 0; i < walk.size(); ++i) {
            ASSERT_EQ(LastField(lines[i + 1]), walk[i]) << jobs << " row " << i;
        }
    }
}

}  // namespace
}  // namespace zider

namespace zider {
namespace {

std::string Sha1Of(const std::string& bytes) {
    RomHashes hashes;
    hashes.Add(std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
    return Sha1Text(hashes.Sha1());
}

// The recorded outputs, beside this file: a line for each output, its name, a tab,
// the SHA-1 of the whole, a tab, and the first 16 digits of the SHA-1 of each run of
// kRecordedLines lines in order, so that a difference is found to its run without
// keeping the output itself.
const fs::path kRecordedOutputs = fs::path(__FILE__).parent_path() / "recorded_outputs.txt";
constexpr std::size_t kRecordedLines = 32;

struct RecordedOutput {
    std::string whole;
    std::vector<std::string> runs;
};

std::vector<std::string> LinesOf(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t from = 0;
    while (from < text.size()) {
        const std::size_t end = std::min(text.find('\n', from), text.size() - 1) + 1;
        lines.push_back(text.substr(from, end - from));
        from = end;
    }
    return lines;
}

RecordedOutput Record(const std::string& text) {
    const std::vector<std::string> lines = LinesOf(text);
    RecordedOutput record{Sha1Of(text), {}};
    for (std::size_t first = 0; first < lines.size(); first += kRecordedLines) {
        std::string run;
        for (std::size_t i = first; i < std::min(first + kRecordedLines, lines.size()); ++i) {
            run += lines[i];
        }
        // 64 bits tell runs apart well enough; the whole keeps all 160.
        record.runs.push_back(Sha1Of(run).substr(0, 16));
    }
    return record;
}

std::map<std::string, RecordedOutput> ReadRecorded() {
    std::map<std::string, RecordedOutput> recorded;
    std::ifstream in(kRecordedOutputs);
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        std::string name;
        RecordedOutput record;
        std::getline(fields, name, '\t');
        fields >> record.whole;
        for (std::string run; fields >> run;) {
            record.runs.push_back(run);
        }
        recorded[name] = std::move(record);
    }
    return recorded;
}

// Set ZIDER_RECORD_OUTPUTS to record the outputs anew, after a change made on purpose
// to what the lister writes: the test then writes kRecordedOutputs and passes.
class RecordedOutputs {
  public:
    RecordedOutputs() : recorded_(ReadRecorded()) {}
    ~RecordedOutputs() {
        if (Recording()) {
            std::ofstream out(kRecordedOutputs, std::ios::binary);
            for (const auto& [name, record] : made_) {
                out << name << '\t' << record.whole << '\t';
                for (std::size_t i = 0; i < record.runs.size(); ++i) {
                    out << (i > 0 ? " " : "") << record.runs[i];
                }
                out << '\n';
            }
        }
    }
    RecordedOutputs(const RecordedOutputs&) = delete;
    RecordedOutputs& operator=(const RecordedOutputs&) = delete;

    static bool Recording() { return std::getenv("ZIDER_RECORD_OUTPUTS") != nullptr; }

    // Whether text is the output recorded as name; if not, the first run of lines
    // that differs, as it is now.
    ::testing::AssertionResult Same(const std::string& name, const std::string& text) {
        const RecordedOutput now = Record(text);
        made_[name] = now;
        if (Recording()) {
            return ::testing::AssertionSuccess();
        }
        const auto it = recorded_.find(name);
        if (it == recorded_.end()) {
            return ::testing::AssertionFailure() << name << ": nothing recorded";
        }
        const RecordedOutput& was = it->second;
        if (now.whole == was.whole) {
            return ::testing::AssertionSuccess();
        }
        const auto differs =
            std::mismatch(now.runs.begin(), now.runs.end(), was.runs.begin(), was.runs.end());
        const auto run = static_cast<std::size_t>(differs.first - now.runs.begin());
        const std::vector<std::string> lines = LinesOf(text);
        auto failure = ::testing::AssertionFailure();
        failure << name << " is not the output recorded: " << lines.size() << " lines, "
                << was.runs.size() << " runs of " << kRecordedLines << " recorded and "
                << now.runs.size() << " now; the first that differs, lines "
                << run * kRecordedLines + 1 << " on, holds now:\n";
        if (run == now.runs.size()) {
            failure << "(nothing: the output ends there)\n";
        }
        for (std::size_t i = run * kRecordedLines;
             i < std::min((run + 1) * kRecordedLines, lines.size()); ++i) {
            failure << i + 1 << ": " << lines[i];
        }
        return failure;
    }

  private:
    std::map<std::string, RecordedOutput> recorded_;
    std::map<std::string, RecordedOutput> made_;
};

// The lister's output over a fixed set, as recorded: how loose files, zips and 7z
// archives are read may change, the bytes written may not. The set: 5,000 made-up
// files, some of them packed in every kind of archive, damaged archives, and the
// shared ROMs. The digests of each output are recorded (RecordedOutputs); a change
// made on purpose to what is written records them anew.
TEST_F(ScanTest, OutputOverAFixedSetIsTheOneRecorded) {
    const fs::path set = folder_ / "set";
    std::vector<test::ArchiveMember> packed;
    for (int i = 0; i < 5000; ++i) {
        const fs::path dir = set / ("d" + std::to_string(i / 100));
        fs::create_directories(dir);
        const auto rom = test::RomBuilder(std::size_t{4096} << (i % 3))
                             .Noise(static_cast<std::uint32_t>(i) + 1)
                             .Title("T" + std::to_string(i))
                             .Build();
        WriteAll(dir / ("f" + std::to_string(i) + (i % 2 ? ".gb" : ".GBC")), rom);
        if (i % 100 == 0) {
            packed.push_back({"sub/p" + std::to_string(i) + ".gb", rom});
        }
    }
    packed.push_back({"readme.txt", {'h', 'i'}});
    packed.push_back({"sub", {}, true});
    const struct {
        const char* name;
        test::ArchiveKind kind;
    } kinds[] = {{"stored.zip", test::ArchiveKind::ZipStored},
                 {"deflated.zip", test::ArchiveKind::ZipDeflated},
                 {"best.zip", test::ArchiveKind::ZipBest},
                 {"utf8.zip", test::ArchiveKind::ZipUtf8},
                 {"locked.zip", test::ArchiveKind::ZipEncrypted},
                 {"packed.7z", test::ArchiveKind::SevenZip}};
    fs::create_directories(set / "archives");
    for (const auto& k : kinds) {
        test::WriteArchive(set / "archives" / k.name, k.kind, packed);
    }
    std::string damaged = ReadAll(set / "archives" / "stored.zip");
    damaged[damaged.size() / 2] ^= 0x55;
    WriteAll(set / "archives" / "flipped.zip", damaged);
    const std::string best = ReadAll(set / "archives" / "best.zip");
    WriteAll(set / "archives" / "cut.zip", best.substr(0, best.size() / 2));
    WriteAll(set / "archives" / "junk.zip", "no archive");

    const auto errors = [&](std::string text) {
        for (auto at = text.find(set.string()); at != std::string::npos;
             at = text.find(set.string(), at)) {
            text.replace(at, set.string().size(), "SET");
        }
        return text;
    };
    RecordedOutputs recorded;
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"--hashes"}, {"--html", "--cp932"}, {"--jobs", "1"}}) {
        std::vector<std::string> all = args;
        all.push_back(set.string());
        const ScanResult r = Scan(all);
        std::string name = "set";
        for (const std::string& a : args) {
            name += " " + a;
        }
        EXPECT_TRUE(recorded.Same(name + " out", r.out));
        EXPECT_TRUE(recorded.Same(name + " err", errors(r.err)));
    }

    if (fs::is_directory(kRoms)) {
        EXPECT_TRUE(recorded.Same("roms --hashes out", Scan({"--hashes", kRoms.string()}).out));
        EXPECT_TRUE(recorded.Same("roms --html out", Scan({"--html", kRoms.string()}).out));
    }
}

}  // namespace
}  // namespace zider
