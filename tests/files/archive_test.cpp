// Archives as collectors keep them: rows byte-identical to loose files, and every
// kind of damage a clear unreadable entry, never a crash, hang or half row.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "core/codepage.h"
#include "files/archive.h"
#include "files/read_path.h"
#include "support/archive_writer.h"
#include "support/rom_builder.h"

namespace zider {
namespace {

namespace fs = std::filesystem;

using Member = test::ArchiveMember;
using Kind = test::ArchiveKind;
using test::WriteArchive;

std::string ReadAll(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

void WriteAll(const fs::path& p, const std::string& bytes) {
    std::ofstream(p, std::ios::binary | std::ios::trunc) << bytes;
}

class ArchiveTest : public testing::Test {
  protected:
    void SetUp() override {
        dir_ =
            fs::temp_directory_path() /
            ("zider-archive-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
             "-" + testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir_);
        fs::create_directories(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }

    std::string P(const std::string& name) const { return (dir_ / name).string(); }

    fs::path dir_;
};

std::vector<std::uint8_t> Rom(std::size_t size, const char* title) {
    HeaderBytes h = test::MakeHeader();
    test::SetTitle(h, title);
    h[hdr::kHeaderChecksum] = test::StandardHeaderChecksum(h);
    return test::MakeRom(size, h);
}

TEST_F(ArchiveTest, MembersGiveTheRowsOfTheSameBytesAsLooseFiles) {
    const std::vector<Member> members = {
        {"first.gb", Rom(32768, "FIRST")},
        {"readme.txt", {'h', 'i'}},
        {"sub", {}, true},
        {"sub/second.GBC", Rom(65536 + 17, "SECOND")},
        {"inner.zip", {'P', 'K'}},  // archives inside archives are not opened
    };
    for (const Kind kind : {Kind::ZipStored, Kind::ZipDeflated, Kind::SevenZip}) {
        const std::string archivePath = P(kind == Kind::SevenZip ? "set.7Z" : "set.ZIP");
        fs::remove(archivePath);
        WriteArchive(archivePath, kind, members);
        const auto items = ReadPath(archivePath, ReadOptions{true});
        ASSERT_EQ(items.size(), 2u) << archivePath;
        const struct {
            const char* name;
            const char* member;
            std::size_t index;
        } expected[] = {{"first.gb", "first.gb", 0}, {"second.GBC", "sub/second.GBC", 3}};
        for (std::size_t i = 0; i < 2; ++i) {
            const auto& bytes = members[expected[i].index].bytes;
            WriteAll(dir_ / "loose.gb", std::string(bytes.begin(), bytes.end()));
            RomReadResult loose = ReadRomFile(P("loose.gb"), ReadOptions{true});
            ASSERT_TRUE(std::holds_alternative<RomRecord>(loose));
            RomRecord want = std::get<RomRecord>(loose);
            want.FilePath = archivePath + "|" + expected[i].member;

            EXPECT_EQ(items[i].name, expected[i].name);
            EXPECT_EQ(items[i].rowPath, want.FilePath);
            ASSERT_TRUE(std::holds_alternative<RomRecord>(items[i].result)) << want.FilePath;
            EXPECT_EQ(std::get<RomRecord>(items[i].result), want) << want.FilePath;
        }
    }
}

TEST_F(ArchiveTest, DamageIsAnUnreadableEntryAndEarlierMembersStand) {
    const std::vector<Member> members = {{"a.gb", Rom(32768, "A")}, {"b.gb", Rom(300000, "B")}};
    WriteArchive(P("good.zip"), Kind::ZipStored, members);
    WriteArchive(P("good.7z"), Kind::SevenZip, members);
    const std::string zip = ReadAll(dir_ / "good.zip");
    const std::string sevenZip = ReadAll(dir_ / "good.7z");

    // Cut inside b.gb's data: a.gb was read, then the damage.
    WriteAll(dir_ / "cut.zip", zip.substr(0, 32768 + 200));
    // One byte of b.gb's stored data flipped: its CRC no longer matches.
    std::string flipped = zip;
    flipped[32768 + 2000] ^= 0x55;
    WriteAll(dir_ / "crc.zip", flipped);
    std::string badSeven = sevenZip;
    badSeven[200] ^= 0x55;
    WriteAll(dir_ / "crc.7z", badSeven);
    WriteAll(dir_ / "junk.zip", "this is no archive at all");
    WriteAll(dir_ / "empty.7z", "");

    // What each gives, in order: a row, or an unreadable entry. Bytes that come
    // out of a damaged archive make a row only when their CRC holds.
    const struct {
        const char* file;
        const char* outcome;
    } cases[] = {{"cut.zip", "row,error"},
                 {"crc.zip", "row,error"},
                 {"crc.7z", "error,row"},
                 {"junk.zip", "error"},
                 {"empty.7z", "error"}};
    for (const auto& c : cases) {
        std::string outcome;
        for (const auto& item : ReadPath(P(c.file), ReadOptions{true})) {
            outcome += outcome.empty() ? "" : ",";
            if (const auto* e = std::get_if<Error>(&item.result)) {
                EXPECT_TRUE(e->path == P(c.file) || e->path.starts_with(P(c.file) + "|"))
                    << e->path;
                outcome += "error";
            } else {
                const auto& member = members[item.name == "a.gb" ? 0 : 1].bytes;
                WriteAll(dir_ / "loose.gb", std::string(member.begin(), member.end()));
                RomRecord want = std::get<RomRecord>(ReadRomFile(P("loose.gb"), ReadOptions{true}));
                want.FilePath = item.rowPath;
                EXPECT_EQ(std::get<RomRecord>(item.result), want) << c.file;
                outcome += "row";
            }
        }
        EXPECT_EQ(outcome, c.outcome) << c.file;
    }
}

TEST_F(ArchiveTest, HostileMembersAreRowsOrClearEntries) {
    WriteArchive(P("locked.zip"), Kind::ZipEncrypted, {{"a.gb", Rom(32768, "A")}});
    const auto locked = ReadPath(P("locked.zip"), ReadOptions{});
    ASSERT_EQ(locked.size(), 1u);
    ASSERT_TRUE(std::holds_alternative<Error>(locked[0].result));
    EXPECT_EQ(std::get<Error>(locked[0].result).what, Failure::Encrypted);
    EXPECT_EQ(std::get<Error>(locked[0].result).path, P("locked.zip") + "|a.gb");

    // A path climbing out of the archive is only text in FilePath: nothing is written.
    const std::string sjisName = codepage::Encode("ゲーム.gb");
    WriteArchive(P("odd.zip"), Kind::ZipDeflated,
                 {{"../../escape.gb", Rom(32768, "UP")}, {sjisName, Rom(32768, "SJIS")}});
    const auto odd = ReadPath(P("odd.zip"), ReadOptions{});
    ASSERT_EQ(odd.size(), 2u);
    EXPECT_EQ(odd[0].name, "escape.gb");
    EXPECT_EQ(odd[0].rowPath, P("odd.zip") + "|../../escape.gb");
    EXPECT_TRUE(std::holds_alternative<RomRecord>(odd[0].result));
    EXPECT_EQ(odd[1].name, "ゲーム.gb");
    EXPECT_EQ(odd[1].rowPath, P("odd.zip") + "|" + sjisName);
    EXPECT_TRUE(std::holds_alternative<RomRecord>(odd[1].result));
    EXPECT_FALSE(fs::exists(dir_.parent_path().parent_path() / "escape.gb"));
}

TEST_F(ArchiveTest, MemberPastTheLimitIsRefusedUnread) {
    // A zip bomb: a member declaring a gigabyte and a byte (of zeros, say). The
    // declared sizes of a small member are raised to that, as a crafted file would.
    constexpr std::uint32_t kSmall = 1 << 20;
    WriteArchive(P("small.zip"), Kind::ZipDeflated,
                 {{"zeros.gb", std::vector<std::uint8_t>(kSmall, 0)}});
    std::string bytes = ReadAll(dir_ / "small.zip");
    const auto le32 = [](std::uint32_t v) {
        return std::string{static_cast<char>(v), static_cast<char>(v >> 8),
                           static_cast<char>(v >> 16), static_cast<char>(v >> 24)};
    };
    const std::string from = le32(kSmall);
    const std::string to = le32(static_cast<std::uint32_t>(kMaxMemberSize + 1));
    int patched = 0;
    for (auto at = bytes.find(from); at != std::string::npos; at = bytes.find(from, at + 4)) {
        bytes.replace(at, 4, to);
        ++patched;
    }
    ASSERT_GE(patched, 1);
    WriteAll(dir_ / "bomb.zip", bytes);

    const auto items = ReadPath(P("bomb.zip"), ReadOptions{});
    ASSERT_FALSE(items.empty());
    ASSERT_TRUE(std::holds_alternative<Error>(items[0].result));
    EXPECT_EQ(std::get<Error>(items[0].result).what, Failure::TooLarge);
}

// The edge, with the limit lowered so that the members stay small: a member of
// exactly the limit is read whole, one of a byte more is refused and never read.
TEST_F(ArchiveTest, AMemberOfExactlyTheLimitIsReadAndOneByteMoreIsNot) {
    constexpr std::uint64_t kLimit = 40000;
    const std::vector<Member> members = {{"at.gb", Rom(kLimit, "AT")},
                                         {"over.gb", Rom(kLimit + 1, "OVER")}};
    for (const Kind kind : {Kind::ZipStored, Kind::ZipDeflated, Kind::SevenZip}) {
        const std::string archivePath = P(kind == Kind::SevenZip ? "edge.7z" : "edge.zip");
        fs::remove(archivePath);
        WriteArchive(archivePath, kind, members);
        std::vector<std::string> read;
        std::vector<RomReadResult> results;
        const auto damage = ReadArchive(
            archivePath, [](std::string_view) { return true; },
            [&](ByteSource& bytes, const std::string& rowPath) {
                read.push_back(rowPath);
                return ReadRom(bytes, rowPath);
            },
            [&](const ArchiveMember&, RomReadResult result) {
                results.push_back(std::move(result));
                return true;
            },
            kLimit);
        EXPECT_EQ(damage, std::nullopt) << archivePath;
        EXPECT_EQ(read, std::vector<std::string>{archivePath + "|at.gb"});
        ASSERT_EQ(results.size(), 2u) << archivePath;
        ASSERT_TRUE(std::holds_alternative<RomRecord>(results[0])) << archivePath;
        EXPECT_EQ(std::get<RomRecord>(results[0]).FileSize, static_cast<std::int64_t>(kLimit));
        ASSERT_TRUE(std::holds_alternative<Error>(results[1])) << archivePath;
        EXPECT_EQ(std::get<Error>(results[1]),
                  (Error{Failure::TooLarge, archivePath + "|over.gb", {}}));
    }
}

TEST(ArchiveNames, ByTheirEndingInAnyCase) {
    for (const char* yes : {"a.zip", "A.ZIP", "set.7z", "SET.7Z", ".zip"}) {
        EXPECT_TRUE(IsArchiveName(yes)) << yes;
    }
    for (const char* no : {"a.zipx", "a.7", "zip", "a.gb", "a.tar.gz", "a.7z.gb"}) {
        EXPECT_FALSE(IsArchiveName(no)) << no;
    }
}

}  // namespace
}  // namespace zider
