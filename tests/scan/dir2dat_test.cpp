// The DAT of the unknown, valid by the Logiqx DTD and read back as a DAT.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "scan/rebuild_fixture.h"

namespace zider {
namespace {

using namespace rebuild_test;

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

}  // namespace
}  // namespace zider
