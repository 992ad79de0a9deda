// The lister's rebuild as a collector meets it: copy, link, move and zip into OUT
// by the DAT's names; what stands there already, a conflict, a read-only OUT, OUT
// inside the folder listed, the zips made twice and read back, and the options that
// do not go together.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "scan/rebuild_fixture.h"

namespace zider {
namespace {

using namespace rebuild_test;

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
