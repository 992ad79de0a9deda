// The lister's rebuild as a collector meets it: the shared ROMs, loose and in a zip,
// judged by a small DAT written here (a game of one rom, a game of two, names a path
// cannot hold, a bad dump, a known name with other bytes) and placed under OUT by
// copy, link, move or zip; what stands there already, a conflict, a read-only OUT,
// OUT inside the folder listed, sources on another file system, a move cut short at
// every step and undone, the zips made twice and read back, and the DAT of the
// unknown read back.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zip.h>
#include <pugixml.hpp>

#include <algorithm>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "scan/scan_run.h"
#include "support/archive_writer.h"
#include "support/dat_writer.h"
#include "support/logiqx_dtd.h"
#include "support/rom_builder.h"

namespace zider {
namespace {

namespace fs = std::filesystem;
using namespace scan_test;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

const fs::path kSharedDats = kRoms.parent_path() / "dats";
constexpr int kStepExit = 86;  // the status the step hook exits with
constexpr const char* kDatName = "Test Set";

// The copies of the zip's members, which a move copies and its undo leaves.
std::map<std::string, std::string> WithoutMemberCopies(std::map<std::string, std::string> tree) {
    std::erase_if(
        tree, [](const auto& file) { return file.first.find("/member-") != std::string::npos; });
    return tree;
}

// Every file under folder, by its path relative to it, with its bytes; the
// rebuild's journal and temporary files are left out.
std::map<std::string, std::string> TreeOf(const fs::path& folder) {
    std::map<std::string, std::string> files;
    if (!fs::exists(folder)) {
        return files;
    }
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        const std::string name = entry.path().filename().string();
        if (entry.is_regular_file() && !name.starts_with(".zider5-")) {
            files[fs::relative(entry.path(), folder).string()] = ReadAll(entry.path());
        }
    }
    return files;
}

// The rows of the CSV list: its lines past the header, without the empty last one.
std::vector<std::string> RowLines(const std::string& out) {
    std::vector<std::string> lines = Lines(out);
    std::erase(lines, std::string());
    if (!lines.empty()) {
        lines.erase(lines.begin());
    }
    return lines;
}

ino_t InodeOf(const fs::path& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 ? st.st_ino : 0;
}

// A tmpfs mounted over a folder of the test's, while root may mount one.
class Tmpfs {
  public:
    Tmpfs(const fs::path& at, bool readOnly) : at_(at) {
        fs::create_directories(at);
        mounted_ = ::geteuid() == 0 &&
                   ::mount("tmpfs", at.c_str(), "tmpfs", readOnly ? MS_RDONLY : 0, "size=64m") == 0;
    }
    ~Tmpfs() {
        if (mounted_) {
            ::umount2(at_.c_str(), MNT_DETACH);
        }
    }
    Tmpfs(const Tmpfs&) = delete;
    Tmpfs& operator=(const Tmpfs&) = delete;
    bool Mounted() const { return mounted_; }

  private:
    fs::path at_;
    bool mounted_ = false;
};

class RebuildTest : public ScanTest {
  protected:
    // The sources: six shared ROMs loose, two more as members of one zip, and a ROM
    // the DAT names but with other bytes; the DAT that knows them.
    void SetUp() override {
        roms_ = test::SharedRoms(kRoms, 8);
        if (roms_.size() < 8) {
            GTEST_SKIP() << "no ROM folder at " << kRoms;
        }
        src_ = folder_ / "src";
        MakeSources(src_);
        dat_ = folder_ / "test.dat";
        WriteAll(dat_, test::DatText(test::DatKind::Logiqx, Entries(), kDatName));
    }

    void MakeSources(const fs::path& at) const {
        fs::create_directories(at / "sub");
        for (std::size_t i = 0; i < 6; ++i) {
            fs::copy_file(roms_[i].path, at / (i % 2 ? "sub" : ".") / roms_[i].fileName);
        }
        std::vector<test::ArchiveMember> members;
        for (std::size_t i = 6; i < 8; ++i) {
            const std::string bytes = ReadAll(roms_[i].path);
            members.push_back({"in/" + roms_[i].fileName, {bytes.begin(), bytes.end()}});
        }
        test::WriteArchive(at / "set.zip", test::ArchiveKind::ZipDeflated, members);
        HeaderBytes header = test::MakeHeader();
        test::SetTitle(header, "STRANGER");
        WriteAll(at / "stranger.gb", test::MakeRom(32768, header));
    }

    std::vector<test::DatEntry> Entries() const {
        const auto entry = [&](std::string game, std::string rom, std::size_t i) {
            return test::DatEntry{std::move(game), std::move(rom), std::to_string(roms_[i].size),
                                  roms_[i].crc,    roms_[i].sha1,  std::nullopt};
        };
        std::vector<test::DatEntry> entries = {
            entry("Single", "single.gb", 0),
            // A game of two roms, its name no folder can have as it is.
            entry("../Pair:Two", "left.gb", 1),
            entry("../Pair:Two", "right.gb", 2),
            entry("Device", "CON.gb", 3),
            entry("Slash", "a/b\\c.gb", 4),
            entry("Member One", "member-one.gb", 6),
            entry("Member Two", "member-two.gb", 7),
            // A known bad dump, and a known name with other bytes: never placed.
            entry("Broken", "broken.gb", 5),
            {"Stranger", "stranger.gb", "32768", "00000000", std::nullopt, std::nullopt},
        };
        entries[7].status = "baddump";
        return entries;
    }

    // Where each placed rom goes (with --zip, the zip and its member), with the index
    // of the shared ROM it holds.
    std::map<std::string, std::size_t> Expected(bool zip) const {
        const std::string d = std::string(kDatName) + "/";
        if (zip) {
            return {{d + "Single.zip|single.gb", 0},        {d + "_._Pair_Two.zip|left.gb", 1},
                    {d + "_._Pair_Two.zip|right.gb", 2},    {d + "Device.zip|_CON.gb", 3},
                    {d + "Slash.zip|a_b_c.gb", 4},          {d + "Member One.zip|member-one.gb", 6},
                    {d + "Member Two.zip|member-two.gb", 7}};
        }
        return {{d + "single.gb", 0},
                {d + "_._Pair_Two/left.gb", 1},
                {d + "_._Pair_Two/right.gb", 2},
                {d + "_CON.gb", 3},
                {d + "a_b_c.gb", 4},
                {d + "member-one.gb", 6},
                {d + "member-two.gb", 7}};
    }

    std::string Bytes(std::size_t i) const { return ReadAll(roms_[i].path); }

    // The lister with the DAT over the sources, with more arguments and an
    // environment in front.
    ScanResult Rebuild(const std::vector<std::string>& more, const fs::path& src = {},
                       const std::string& env = {}) const {
        std::vector<std::string> args = {"--dat", dat_.string()};
        args.insert(args.end(), more.begin(), more.end());
        args.push_back((src.empty() ? src_ : src).string());
        return env.empty() ? Scan(args) : ScanWith(env, args);
    }

    ScanResult ScanWith(const std::string& env, const std::vector<std::string>& args) const {
        std::string cmd = env + " " + Quoted(kScan.string());
        for (const auto& a : args) {
            cmd += " " + Quoted(a);
        }
        const fs::path out = folder_.string() + ".out";
        const fs::path err = folder_.string() + ".err";
        cmd += " >" + Quoted(out.string()) + " 2>" + Quoted(err.string()) + " </dev/null";
        ScanResult r;
        const int raw = std::system(cmd.c_str());
        r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
        r.out = ReadAll(out);
        r.err = ReadAll(err);
        fs::remove(out);
        fs::remove(err);
        return r;
    }

    // The tree the rebuild should have made: each target with its bytes; with zip,
    // each zip's members read through libzip.
    std::map<std::string, std::string> ExpectedTree(bool zip) const {
        std::map<std::string, std::string> tree;
        for (const auto& [target, i] : Expected(zip)) {
            tree[target] = Bytes(i);
        }
        return tree;
    }

    std::map<std::string, std::string> Placed(const fs::path& out, bool zip) const {
        if (!zip) {
            return TreeOf(out);
        }
        std::map<std::string, std::string> members;
        for (const auto& [name, bytes] : TreeOf(out)) {
            for (const auto& [member, data] : ZipMembers(out / name)) {
                members[name + "|" + member] = data;
            }
        }
        return members;
    }

    // A zip's members in their order, their bytes, as libzip reads them; and that
    // each is stamped at 1980-01-01 00:00 with no extra field.
    static std::vector<std::pair<std::string, std::string>> ZipMembers(const fs::path& path) {
        std::vector<std::pair<std::string, std::string>> members;
        int error = 0;
        zip_t* z = zip_open(path.c_str(), ZIP_RDONLY, &error);
        EXPECT_NE(z, nullptr) << path;
        if (z == nullptr) {
            return members;
        }
        for (zip_int64_t i = 0; i < zip_get_num_entries(z, 0); ++i) {
            zip_stat_t st;
            zip_stat_index(z, static_cast<zip_uint64_t>(i), 0, &st);
            std::string bytes(st.size, '\0');
            zip_file_t* f = zip_fopen_index(z, static_cast<zip_uint64_t>(i), 0);
            EXPECT_EQ(zip_fread(f, bytes.data(), bytes.size()), static_cast<zip_int64_t>(st.size));
            zip_fclose(f);
            const auto index = static_cast<zip_uint64_t>(i);
            EXPECT_EQ(zip_file_extra_fields_count(z, index, ZIP_FL_CENTRAL), 0) << st.name;
            EXPECT_EQ(zip_file_extra_fields_count(z, index, ZIP_FL_LOCAL), 0) << st.name;
            EXPECT_EQ(st.comp_method, ZIP_CM_DEFLATE) << st.name;
            std::tm stamp{};
            localtime_r(&st.mtime, &stamp);
            EXPECT_EQ(stamp.tm_year, 80) << st.name;
            members.emplace_back(st.name, std::move(bytes));
        }
        zip_close(z);
        EXPECT_TRUE(std::is_sorted(members.begin(), members.end())) << path;
        return members;
    }

    std::vector<test::SharedRom> roms_;
    fs::path src_;
    fs::path dat_;
};

// Copy, link, move and zip over the same sources: the targets as the DAT names them
// with the rows' bytes, the rows the DAT does not call OK left where they are, the
// archive never changed, and after a copy or a link every source as it was.
struct MethodCase {
    const char* name;
    std::vector<std::string> options;
    bool zip = false;
    bool movesLoose = false;
    bool links = false;
};

class RebuildMethodTest : public RebuildTest, public ::testing::WithParamInterface<MethodCase> {};

TEST_P(RebuildMethodTest, PlacesEveryOkRowUnderItsDatNames) {
    if (IsSkipped()) {
        return;
    }
    const MethodCase& c = GetParam();
    const auto before = TreeOf(src_);
    const fs::path out = folder_ / "out";
    std::vector<std::string> options = {"--rebuild", out.string()};
    options.insert(options.end(), c.options.begin(), c.options.end());
    const ScanResult r = Rebuild(options);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_THAT(r.err, HasSubstr("rebuild: placed 7, already in place 0, conflicts 0, failed 0; "
                                 "not placed: BAD 1, BadDump 1, UnKnown 0"));
    EXPECT_EQ(Placed(out, c.zip), ExpectedTree(c.zip));

    auto after = TreeOf(src_);
    if (c.movesLoose) {
        // The five loose files placed are gone; the bad dump, the stranger and the zip stay.
        for (const std::size_t i : {0, 1, 2, 3, 4}) {
            const std::string name = (i % 2 ? "sub/" : "") + roms_[i].fileName;
            EXPECT_FALSE(after.contains(name)) << name;
            after[name] = before.at(name);
        }
    }
    EXPECT_EQ(after, before);
    if (c.links) {
        EXPECT_EQ(InodeOf(out / kDatName / "single.gb"), InodeOf(src_ / roms_[0].fileName));
        EXPECT_NE(InodeOf(out / kDatName / "member-one.gb"), 0u);
    }
    // A second run finds everything in place and writes nothing.
    const auto placed = TreeOf(out);
    const ScanResult again = Rebuild(options, c.movesLoose ? out : src_);
    EXPECT_EQ(again.status, 0) << again.err;
    EXPECT_THAT(again.err, HasSubstr("placed 0, already in place"));
    EXPECT_EQ(TreeOf(out), placed);
}

INSTANTIATE_TEST_SUITE_P(Methods, RebuildMethodTest,
                         ::testing::Values(MethodCase{"Copy", {}, false, false, false},
                                           MethodCase{"Link", {"--link"}, false, false, true},
                                           MethodCase{"Move", {"--move"}, false, true, false},
                                           MethodCase{"Zip", {"--zip"}, true, false, false}),
                         [](const auto& info) { return std::string(info.param.name); });

// A target holding the row's bytes is in place; one holding others is a conflict,
// told with both paths, left as it was, and the run ends with status 1.
TEST_F(RebuildTest, TargetInPlaceAndConflictAreNeverOverwritten) {
    if (IsSkipped()) {
        return;
    }
    const fs::path out = folder_ / "out";
    fs::create_directories(out / kDatName / "_._Pair_Two");
    WriteAll(out / kDatName / "single.gb", Bytes(0));
    WriteAll(out / kDatName / "_._Pair_Two" / "left.gb", std::string("someone else's"));
    const ScanResult r = Rebuild({"--rebuild", out.string()});
    EXPECT_EQ(r.status, 1);
    EXPECT_THAT(r.err, HasSubstr("conflict: " + (src_ / "sub" / roms_[1].fileName).string() +
                                 " -> " + (out / kDatName / "_._Pair_Two" / "left.gb").string()));
    EXPECT_THAT(r.err, HasSubstr("placed 5, already in place 1, conflicts 1, failed 0"));
    auto expected = ExpectedTree(false);
    expected[std::string(kDatName) + "/_._Pair_Two/left.gb"] = "someone else's";
    EXPECT_EQ(TreeOf(out), expected);
}

// The plan, one tab-separated line a row to place, and nothing written.
TEST_F(RebuildTest, DryRunPrintsThePlanAndWritesNothing) {
    if (IsSkipped()) {
        return;
    }
    const fs::path out = folder_ / "out";
    const ScanResult r = Rebuild({"--rebuild", out.string(), "--move", "--dry-run"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_FALSE(fs::exists(out));
    const std::string zip = (src_ / "set.zip").string() + "|in/";
    const std::string d = (out / kDatName).string() + "/";
    const std::set<std::string> expected = {
        "move\t" + (src_ / roms_[0].fileName).string() + "\t" + d + "single.gb",
        "move\t" + (src_ / "sub" / roms_[1].fileName).string() + "\t" + d + "_._Pair_Two/left.gb",
        "move\t" + (src_ / roms_[2].fileName).string() + "\t" + d + "_._Pair_Two/right.gb",
        "move\t" + (src_ / "sub" / roms_[3].fileName).string() + "\t" + d + "_CON.gb",
        "move\t" + (src_ / roms_[4].fileName).string() + "\t" + d + "a_b_c.gb",
        "copy\t" + zip + roms_[6].fileName + "\t" + d + "member-one.gb",
        "copy\t" + zip + roms_[7].fileName + "\t" + d + "member-two.gb",
    };
    std::set<std::string> lines;
    std::size_t start = 0;
    for (std::size_t end; (end = r.out.find('\n', start)) != std::string::npos; start = end + 1) {
        lines.insert(r.out.substr(start, end - start));
    }
    EXPECT_EQ(lines, expected) << r.out;
    EXPECT_THAT(r.err, HasSubstr("would place 7, already in place 0, conflicts 0"));
}

// An OUT that cannot be written to: each row's failure told, status 1, nothing lost.
TEST_F(RebuildTest, ReadOnlyOutFailsEveryRowAndLosesNothing) {
    if (IsSkipped()) {
        return;
    }
    const fs::path out = folder_ / "out";
    // Root writes through any mode: a read-only file system stops it.
    const Tmpfs readOnly(out, true);
    if (!readOnly.Mounted()) {
        if (::geteuid() == 0) {
            GTEST_SKIP() << "root, and no read-only tmpfs to be had";
        }
        fs::permissions(out, fs::perms::owner_read | fs::perms::owner_exec);
    }
    const auto before = TreeOf(src_);
    for (const char* method : {"--move", "--link"}) {
        const ScanResult r = Rebuild({"--rebuild", out.string(), method});
        EXPECT_EQ(r.status, 1) << method;
        EXPECT_THAT(r.err, HasSubstr("placed 0, already in place 0, conflicts 0, failed 7"))
            << method << r.err;
        EXPECT_EQ(TreeOf(src_), before) << method;
    }
    EXPECT_THAT(TreeOf(out), IsEmpty());
    std::error_code ec;
    fs::permissions(out, fs::perms::owner_all, ec);
}

// OUT inside the folder listed: the files placed are never read as rows of the run
// that places them, and the next run finds them in place.
TEST_F(RebuildTest, OutInsideTheListedFolderIsNotReadBack) {
    if (IsSkipped()) {
        return;
    }
    const fs::path out = src_ / "out";
    const ScanResult first = Rebuild({"--rebuild", out.string()});
    ASSERT_EQ(first.status, 0) << first.err;
    // The nine source rows (the zip's two members among them).
    EXPECT_EQ(RowLines(first.out).size(), 9u);
    EXPECT_EQ(TreeOf(out), ExpectedTree(false));
    const ScanResult second = Rebuild({"--rebuild", out.string()});
    EXPECT_EQ(second.status, 0) << second.err;
    EXPECT_EQ(RowLines(second.out).size(), 9u + 7u);
    EXPECT_THAT(second.err, HasSubstr("placed 0, already in place 14, conflicts 0"));
    EXPECT_EQ(TreeOf(out), ExpectedTree(false));
}

// Moved across file systems: copied, checked, published, and only then the source
// removed; undone the same way.
TEST_F(RebuildTest, MoveAcrossFileSystemsAndUndo) {
    if (IsSkipped()) {
        return;
    }
    const fs::path other = folder_ / "other";
    const Tmpfs tmpfs(other, false);
    if (!tmpfs.Mounted()) {
        GTEST_SKIP() << "no tmpfs to be had";
    }
    MakeSources(other / "src");
    const auto before = TreeOf(other / "src");
    const fs::path out = folder_ / "out";
    const ScanResult r = Rebuild({"--rebuild", out.string(), "--move"}, other / "src");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(TreeOf(out), ExpectedTree(false));
    EXPECT_EQ(TreeOf(other / "src").size(), before.size() - 5);
    const ScanResult undo = Scan({"--undo", out.string()});
    EXPECT_EQ(undo.status, 0) << undo.err;
    EXPECT_THAT(undo.err, HasSubstr("undo: moved back 5, could not 0"));
    EXPECT_EQ(TreeOf(other / "src"), before);
    EXPECT_THAT(WithoutMemberCopies(TreeOf(out)), IsEmpty());
}

// A move ended at each of its steps in turn, as kill -9 would end it: every file
// whole at its source or at its target, and undo bringing them all back. On one
// file system and across two.
TEST_F(RebuildTest, MoveCutShortAtEveryStepLosesNothingAndUndoes) {
    if (IsSkipped()) {
        return;
    }
    const fs::path other = folder_ / "other";
    const Tmpfs tmpfs(other, false);
    for (const bool across : {false, true}) {
        if (across && !tmpfs.Mounted()) {
            continue;  // no second file system to be had
        }
        const fs::path src = (across ? other : folder_) / "cut";
        const fs::path out = folder_ / "cut-out";
        int k = 1;
        for (;; ++k) {
            test::RemoveTree(src);
            test::RemoveTree(out);
            MakeSources(src);
            const auto before = TreeOf(src);
            const ScanResult r = Rebuild({"--rebuild", out.string(), "--move"}, src,
                                         "ZIDER5_TEST_EXIT_AT_STEP=" + std::to_string(k));
            // Each loose file placed is whole at its source or its target, never both
            // gone; the journal names it once it may have moved.
            const auto atSource = TreeOf(src);
            const auto atTarget = TreeOf(out);
            const std::string journal = ReadAll(out / ".zider5-moves.tsv");
            const std::string d = std::string(kDatName) + "/";
            const std::vector<std::pair<std::string, std::string>> moves = {
                {roms_[0].fileName, d + "single.gb"},
                {"sub/" + roms_[1].fileName, d + "_._Pair_Two/left.gb"},
                {roms_[2].fileName, d + "_._Pair_Two/right.gb"},
                {"sub/" + roms_[3].fileName, d + "_CON.gb"},
                {roms_[4].fileName, d + "a_b_c.gb"}};
            for (const auto& [from, to] : moves) {
                const bool here = atSource.contains(from) && atSource.at(from) == before.at(from);
                const bool there = atTarget.contains(to) && atTarget.at(to) == before.at(from);
                EXPECT_TRUE(here || there) << "step " << k << " across " << across << ": " << from;
                if (there) {
                    EXPECT_THAT(journal, HasSubstr((src / from).string() + "\t" +
                                                   (out / to).string() + "\n"))
                        << "step " << k;
                }
            }
            const ScanResult undo = Scan({"--undo", out.string()});
            EXPECT_EQ(undo.status, 0) << "step " << k << ": " << undo.err;
            EXPECT_EQ(TreeOf(src), before) << "step " << k << " across " << across;
            EXPECT_THAT(WithoutMemberCopies(TreeOf(out)), IsEmpty()) << "step " << k;
            if (r.status != kStepExit) {
                EXPECT_EQ(r.status, 0) << r.err;
                break;
            }
        }
        // The journal, and at least two steps for each of the five moves.
        EXPECT_GT(k, 10) << "across " << across;
    }
}

// The zips are the same bytes from run to run, whatever the time zone, and read back
// through the lister with the same rows and verdicts as the files they were made of.
TEST_F(RebuildTest, ZipsAreTheSameBytesEveryRunAndReadBackAlike) {
    if (IsSkipped()) {
        return;
    }
    const fs::path one = folder_ / "one";
    const fs::path two = folder_ / "two";
    ASSERT_EQ(Rebuild({"--rebuild", one.string(), "--zip"}, {}, "TZ=UTC").status, 0);
    ASSERT_EQ(Rebuild({"--rebuild", two.string(), "--zip"}, {}, "TZ=Asia/Tokyo").status, 0);
    const auto zips = TreeOf(one);
    EXPECT_EQ(zips.size(), 6u);
    EXPECT_EQ(TreeOf(two), zips);

    // Each OK row of the sources, by its hashes and verdict, against the zips' rows.
    const auto verdicts = [&](const fs::path& path, bool okOnly) {
        const ScanResult r = Scan({"--dat", dat_.string(), path.string()});
        std::multiset<std::string> rows;
        for (const std::string& line : RowLines(r.out)) {
            // CRC32,SHA1,DatName,DatCheck: the last four fields.
            std::size_t cut = line.size();
            for (int f = 0; f < 4; ++f) {
                cut = line.rfind(',', cut - 1);
            }
            const std::string tail = line.substr(cut + 1);
            if (!okOnly || tail.ends_with(",OK")) {
                rows.insert(tail);
            }
        }
        return rows;
    };
    const auto made = verdicts(one, false);
    EXPECT_EQ(made.size(), 7u);
    EXPECT_EQ(made, verdicts(src_, true));
}

// The DAT of the unknown: valid by the Logiqx DTD, and read back as a DAT it makes
// every row that no DAT knew (the stranger of a known name, the unknown one) OK.
TEST_F(RebuildTest, Dir2DatReadBackMakesEveryUnknownRowOk) {
    if (IsSkipped()) {
        return;
    }
    const fs::path unknownDat = folder_ / "unknown.xml";
    HeaderBytes header = test::MakeHeader();
    test::SetTitle(header, "NOBODY");
    WriteAll(src_ / "nobody.gbc", test::MakeRom(65536, header));
    const ScanResult r = Rebuild({"--dir2dat", unknownDat.string()});
    ASSERT_EQ(r.status, 0) << r.err;
    pugi::xml_document document;
    ASSERT_TRUE(document.load_file(unknownDat.c_str()));
    EXPECT_THAT(test::LogiqxDtd::Problems(document), IsEmpty());
    std::set<std::string> games;
    for (const auto& game : document.child("datafile").children("game")) {
        games.insert(game.attribute("name").value());
    }
    EXPECT_EQ(games, (std::set<std::string>{"nobody", "stranger"}));

    const ScanResult back =
        Scan({"--dat", dat_.string(), "--dat", unknownDat.string(), src_.string()});
    const std::vector<std::string> lines = RowLines(back.out);
    ASSERT_EQ(lines.size(), 10u);
    std::size_t ok = 0;
    for (const std::string& line : lines) {
        ok += LastField(line) == "OK" ? 1 : 0;
        EXPECT_NE(LastField(line), "UnKnown") << line;
        EXPECT_NE(LastField(line), "BAD") << line;
    }
    EXPECT_EQ(ok, 9u);  // all but the bad dump
}

// Over every shared ROM and the shared DATs: the unknown ones, read back by their
// DAT alone, are all OK.
TEST_F(RebuildTest, Dir2DatOfTheSharedRomsReadsBackOk) {
    if (IsSkipped()) {
        return;
    }
    if (!fs::is_directory(kSharedDats)) {
        GTEST_SKIP() << "no shared DATs at " << kSharedDats;
    }
    const fs::path unknownDat = folder_ / "unknown.xml";
    const std::string dats = (kSharedDats / "no-intro-clrmamepro").string();
    const ScanResult r = Scan({"--dat", dats, "--dir2dat", unknownDat.string(), kRoms.string()});
    ASSERT_EQ(r.status, 0) << r.err;
    std::multiset<std::string> unknown;
    for (const std::string& line : Lines(r.out)) {
        if (line.ends_with(",UnKnown") || line.ends_with(",BAD")) {
            unknown.insert(FirstField(line));
        }
    }
    ASSERT_GT(unknown.size(), 50u);
    const ScanResult back = Scan({"--dat", unknownDat.string(), kRoms.string()});
    std::multiset<std::string> ok;
    for (const std::string& line : Lines(back.out)) {
        if (line.ends_with(",OK")) {
            ok.insert(FirstField(line));
        }
    }
    EXPECT_TRUE(std::includes(ok.begin(), ok.end(), unknown.begin(), unknown.end()));
}

// What the options refuse, before anything is read or written.
TEST_F(RebuildTest, OptionsThatDoNotGoTogetherAreUsageErrors) {
    if (IsSkipped()) {
        return;
    }
    const std::string out = (folder_ / "out").string();
    const std::string src = src_.string();
    const std::string dat = dat_.string();
    const std::vector<std::pair<std::vector<std::string>, std::string>> cases = {
        {{"--rebuild", out, src}, "--rebuild needs at least one --dat"},
        {{"--dat", dat, "--zip", src}, "go with --rebuild"},
        {{"--dat", dat, "--rebuild", out, "--link", "--move", src}, "cannot be used together"},
        {{"--dat", dat, "--rebuild", out, "--zip", "--link", src}, "--zip packs copies"},
        {{"--undo", out, src}, "--undo takes no PATH"},
        {{"--dat", dat, "--rebuild"}, "--rebuild needs a folder OUT"},
    };
    for (const auto& [args, why] : cases) {
        const ScanResult r = Scan(args);
        EXPECT_EQ(r.status, 2) << why;
        EXPECT_THAT(r.err, HasSubstr(why));
    }
    EXPECT_FALSE(fs::exists(out));
    const ScanResult undo = Scan({"--undo", out});
    EXPECT_EQ(undo.status, 1);
    EXPECT_THAT(undo.err, HasSubstr("no journal of moves"));
}

}  // namespace
}  // namespace zider
