// The rebuild's moves: across file systems, and cut short at every step, each file
// always whole at its source or its target and the undo bringing them all back.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "scan/rebuild_fixture.h"

namespace zider {
namespace {

using namespace rebuild_test;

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

}  // namespace
}  // namespace zider
