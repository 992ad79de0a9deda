// Archives as collectors keep them: rows byte-identical to loose files, and every
// kind of damage a clear unreadable entry, never a crash, hang or half row.
#include <gtest/gtest.h>
#include <locale.h>
#include <zlib.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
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
    EXPECT_EQ(odd[1].rowPath, P("odd.zip") + "|ゲーム.gb");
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
                  (Error{Failure::TooLarge, archivePath + "|over.gb", "larger than 40000 bytes"}));
    }
}

std::string Le16(std::uint32_t v) {
    return {static_cast<char>(v), static_cast<char>(v >> 8)};
}

std::string Le32(std::uint32_t v) {
    return Le16(v & 0xFFFF) + Le16(v >> 16);
}

std::uint32_t Crc(std::string_view bytes) {
    return static_cast<std::uint32_t>(
        crc32(0, reinterpret_cast<const Bytef*>(bytes.data()), static_cast<uInt>(bytes.size())));
}

// A stored zip made byte by byte, for names no packer writes: the stored name's own
// bytes, the general-purpose flags (0x800: the name is UTF-8) and an extra field.
struct RawMember {
    std::string name;
    std::uint16_t flags = 0;
    std::string extra;
    std::vector<std::uint8_t> bytes;
    std::uint16_t madeBy = 20;  // the system in the high byte: 0 MS-DOS, 3 Unix
    std::uint32_t attributes = 0;
};

std::string RawZip(const std::vector<RawMember>& members) {
    std::string out;
    std::string central;
    for (const RawMember& m : members) {
        const std::string data(m.bytes.begin(), m.bytes.end());
        const auto size = static_cast<std::uint32_t>(data.size());
        const std::string common = Le16(m.flags) + Le16(0) + Le32(0x00210000) + Le32(Crc(data)) +
                                   Le32(size) + Le32(size) + Le16(m.name.size()) +
                                   Le16(m.extra.size());
        central += Le32(0x02014b50) + Le16(m.madeBy) + Le16(20) + common + Le16(0) + Le16(0) +
                   Le16(0) + Le32(m.attributes) + Le32(static_cast<std::uint32_t>(out.size())) +
                   m.name + m.extra;
        out += Le32(0x04034b50) + Le16(20) + common + m.name + m.extra + data;
    }
    const auto count = static_cast<std::uint16_t>(members.size());
    return out + central + Le32(0x06054b50) + Le16(0) + Le16(0) + Le16(count) + Le16(count) +
           Le32(static_cast<std::uint32_t>(central.size())) +
           Le32(static_cast<std::uint32_t>(out.size())) + Le16(0);
}

// The Info-ZIP Unicode path field: the name as UTF-8 beside the stored bytes.
std::string UnicodePathField(std::string_view stored, std::string_view utf8) {
    return Le16(0x7075) + Le16(static_cast<std::uint16_t>(5 + utf8.size())) + '\x01' +
           Le32(Crc(stored)) + std::string(utf8);
}

// What ReadPath gives, one "name=outcome" a member: "row" or the failure's number,
// with the row path checked against the archive's path and the name.
std::vector<std::string> Outcomes(const std::string& archivePath) {
    std::vector<std::string> out;
    for (const ReadItem& item : ReadPath(archivePath, ReadOptions{})) {
        if (const auto* e = std::get_if<Error>(&item.result)) {
            out.push_back(e->path + "=" + std::to_string(static_cast<int>(e->what)));
        } else {
            EXPECT_TRUE(item.rowPath == archivePath + "|" + item.name ||
                        (item.rowPath.starts_with(archivePath + "|") &&
                         item.rowPath.ends_with("/" + item.name)))
                << item.rowPath;
            out.push_back(item.name + "=row");
        }
    }
    return out;
}

std::string Failed(Failure what) {
    return "=" + std::to_string(static_cast<int>(what));
}

TEST_F(ArchiveTest, EveryMemberIsARowByItsOwnNameInAnyLocale) {
    const std::vector<std::uint8_t> rom = Rom(32768, "NAMES");
    const std::vector<std::string> names = {"テトリス.gb", "Pokémon Gold.gbc", "plain.gb"};
    // Windows-31J has no "é"; "ポ" and "ソ" end in the bytes of '|' and '\\'.
    const std::vector<std::string> sjisNames = {"テトリス.gb", "ポケモン ソフト.gbc", "plain.gb"};
    std::vector<Member> members;
    for (const std::string& name : names) {
        members.push_back({name, rom});
    }
    std::vector<RawMember> sjis;
    for (const std::string& name : sjisNames) {
        sjis.push_back({codepage::Encode(name), 0, {}, rom});
    }
    WriteArchive(P("names.7z"), Kind::SevenZip, members);
    WriteArchive(P("flagged.zip"), Kind::ZipUtf8, members);
    WriteArchive(P("unflagged.zip"), Kind::ZipDeflated, members);
    WriteAll(dir_ / "sjis.zip", RawZip(sjis));
    // Windows-31J bytes stored, the real name in the Unicode path field; a short
    // stored name tells which of the two was taken.
    std::vector<RawMember> field;
    for (const std::string& name : names) {
        const std::string stored = codepage::Encode(name.substr(0, 3));
        field.push_back({stored, 0, UnicodePathField(stored, name), rom});
    }
    WriteAll(dir_ / "field.zip", RawZip(field));

    const auto rows = [](const std::vector<std::string>& of) {
        std::vector<std::string> out;
        for (const std::string& name : of) {
            out.push_back(name + "=row");
        }
        return out;
    };
    const std::string userLocale = setlocale(LC_ALL, nullptr);
    for (const char* locale : {"C", "C.UTF-8", "POSIX", ""}) {
        if (setlocale(LC_ALL, locale) == nullptr) {
            continue;
        }
        for (const char* file :
             {"names.7z", "flagged.zip", "unflagged.zip", "sjis.zip", "field.zip"}) {
            const auto want = rows(std::string_view(file) == "sjis.zip" ? sjisNames : names);
            EXPECT_EQ(Outcomes(P(file)), want) << file << " in the locale \"" << locale << '"';
            // Workers read archives: a thread of its own sees the same names.
            std::vector<std::string> onWorker;
            std::thread([&] { onWorker = Outcomes(P(file)); }).join();
            EXPECT_EQ(onWorker, want) << file << " on a worker, locale \"" << locale << '"';
        }
    }
    setlocale(LC_ALL, userLocale.c_str());
}

TEST_F(ArchiveTest, NamesThatCannotBeTextAreToldNeverSkipped) {
    const std::vector<std::uint8_t> rom = Rom(32768, "NAMES");
    const std::string sjis = codepage::Encode("テトリス.gb");
    WriteAll(dir_ / "odd.zip",
             RawZip({
                 // Flagged UTF-8 but holding Windows-31J bytes: no name can be made.
                 {sjis, 0x800, {}, rom},
                 {"", 0, {}, rom},
                 {"ctl\x01\x1b[31m\r\nline.gb", 0, {}, rom},
                 {"dir\x7f/a\xc2\x9f.gb", 0, {}, rom},
                 {"plain.gb", 0, {}, rom},
             }));
    const std::string archive = P("odd.zip");
    const std::string fffd = "\xEF\xBF\xBD";
    const std::vector<std::string> want = {
        archive + "|#1" + Failed(Failure::Name),
        archive + "|#2" + Failed(Failure::Name),
        "ctl" + fffd + fffd + "[31m" + fffd + fffd + "line.gb=row",
        "a" + fffd + ".gb=row",
        "plain.gb=row",
    };
    EXPECT_EQ(Outcomes(archive), want);
    for (const ReadItem& item : ReadPath(archive, ReadOptions{})) {
        if (item.name == "a" + fffd + ".gb") {
            EXPECT_EQ(item.rowPath, archive + "|dir" + fffd + "/a" + fffd + ".gb");
        }
    }
}

// Files are rows; folders and links are not, by the trailing "/", the Unix type or
// the MS-DOS folder bit; a path written with backslashes on MS-DOS is a path.
TEST_F(ArchiveTest, FilesAreRowsAndFoldersAndLinksAreNot) {
    const std::vector<std::uint8_t> rom = Rom(32768, "KINDS");
    constexpr std::uint16_t kUnix = 0x0314;
    constexpr std::uint16_t kDos = 20;
    const struct {
        const char* file;
        std::vector<RawMember> members;
        std::vector<std::string> want;
    } cases[] = {
        {"unix.zip",
         {{"file.gb", 0, {}, rom, kUnix, 0100644u << 16},
          {"link.gb", 0, {}, rom, kUnix, 0120777u << 16},
          {"folder.gb", 0, {}, rom, kUnix, 040755u << 16},
          {"d/in.gb", 0, {}, rom, kUnix, 0100444u << 16}},
         {"file.gb=row", "in.gb=row"}},
        {"untyped.zip", {{"bare.gb", 0, {}, rom, kUnix, 0644u << 16}}, {"bare.gb=row"}},
        {"dos.zip",
         {{"file.gb", 0, {}, rom, kDos, 0x20},
          {"folder.gb", 0, {}, rom, kDos, 0x10},
          {"readonly.gb", 0, {}, rom, kDos, 0x01},
          {"slash.gb/", 0, {}, rom, kDos, 0x20}},
         {"file.gb=row", "readonly.gb=row"}},
        {"backslash.zip", {{"dir\\in.gb", 0, {}, rom, kDos, 0}}, {"in.gb=row"}},
    };
    for (const auto& c : cases) {
        WriteAll(dir_ / c.file, RawZip(c.members));
        EXPECT_EQ(Outcomes(P(c.file)), c.want) << c.file;
    }
}

TEST_F(ArchiveTest, MemberOtherThanItsDeclaredSizeIsDamage) {
    // 65,553 bytes (0x00010011). A stored member's local header gives its sizes at
    // offsets 18 (as stored) and 22 (inflated); zero for "everywhere" changes every
    // size field of a deflated zip alike.
    const std::vector<std::uint8_t> rom = Rom(65536 + 17, "SIZED");
    const struct {
        Kind kind;
        std::size_t offset;
        std::uint32_t declared;
    } cases[] = {
        {Kind::ZipStored, 22, 65536 + 1},   // more bytes than it declares
        {Kind::ZipStored, 18, 65536 + 33},  // its stored bytes run past its size
        {Kind::ZipDeflated, 0, 65536 + 1},
        {Kind::ZipDeflated, 0, 65536 + 33},
    };
    for (const auto& c : cases) {
        fs::remove(dir_ / "sized.zip");
        WriteArchive(P("sized.zip"), c.kind, {{"sized.gb", rom}, {"after.gb", rom}});
        std::string bytes = ReadAll(dir_ / "sized.zip");
        if (c.offset != 0) {
            ASSERT_EQ(bytes.substr(c.offset, 4), Le32(65536 + 17));
            bytes.replace(c.offset, 4, Le32(c.declared));
        } else {
            for (auto at = bytes.find(Le32(65536 + 17)); at != std::string::npos;
                 at = bytes.find(Le32(65536 + 17), at + 4)) {
                bytes.replace(at, 4, Le32(c.declared));
            }
        }
        WriteAll(dir_ / "patched.zip", bytes);
        const auto items = ReadPath(P("patched.zip"), ReadOptions{});
        ASSERT_FALSE(items.empty());
        const auto* e = std::get_if<Error>(&items[0].result);
        ASSERT_NE(e, nullptr) << c.offset << " " << c.declared;
        EXPECT_EQ(e->what, Failure::Damaged) << c.offset << " " << c.declared << ": " << e->reason;
        EXPECT_EQ(e->path, P("patched.zip") + "|sized.gb");
    }
}

// Where a member's local header says other than the directory, the member is what
// the local header says, as it always was: the directory alone never names a row.
TEST_F(ArchiveTest, AMemberIsWhatItsLocalHeaderSaysWhereTheDirectoryDisagrees) {
    const std::vector<std::uint8_t> rom = Rom(32768, "LOCAL");
    const std::string field = UnicodePathField("uni.gb", "ユニ.gb");
    const struct {
        const char* what;
        RawMember member;
        std::string held;       // bytes both headers hold...
        std::string directory;  // ...which the directory entry holds as these instead
        std::string name;       // the row
    } cases[] = {
        {"another name", {"local.gb", 0, {}, rom}, "local.gb", "dirct.gb", "local.gb"},
        {"a Unicode path field only there",
         {"uni.gb", 0, field, rom},
         Le16(0x7075),
         Le16(0x7076),
         "ユニ.gb"},
    };
    for (const auto& c : cases) {
        std::string bytes = RawZip({c.member, {"after.gb", 0, {}, rom}});
        const std::size_t at = bytes.find(c.held, bytes.find(Le32(0x02014b50)));
        ASSERT_NE(at, std::string::npos) << c.what;
        bytes.replace(at, c.directory.size(), c.directory);
        WriteAll(dir_ / "local.zip", bytes);
        const std::vector<std::string> want = {c.name + "=row", "after.gb=row"};
        EXPECT_EQ(Outcomes(P("local.zip")), want) << c.what;
    }
}

// Past 65,535 members the count is only in the zip64 end of the directory; the
// directory is walked an entry at a time to its last member all the same.
TEST_F(ArchiveTest, AZipOfMoreMembersThanSixteenBitsCountIsReadToItsLast) {
    constexpr int kMembers = 65536 + 4;
    const std::vector<std::uint8_t> rom = Rom(512, "MANY");
    std::vector<Member> members;
    members.reserve(kMembers);
    for (int i = 0; i < kMembers; ++i) {
        members.push_back({"m/" + std::to_string(i) + ".gb", rom});
    }
    WriteArchive(P("many.zip"), Kind::ZipBest, members);
    const std::vector<ReadItem> items = ReadPath(P("many.zip"), ReadOptions{});
    ASSERT_EQ(items.size(), static_cast<std::size_t>(kMembers));
    for (const int i : {0, 65534, 65535, kMembers - 1}) {
        const ReadItem& item = items[static_cast<std::size_t>(i)];
        EXPECT_EQ(item.rowPath, P("many.zip") + "|m/" + std::to_string(i) + ".gb");
        EXPECT_TRUE(std::holds_alternative<RomRecord>(item.result)) << i;
    }
}

TEST_F(ArchiveTest, MembersPastTheTotalAreRefusedAndEarlierRowsStand) {
    // A small archive whose second member declares the member limit itself: alone it
    // would be read, but with the first it passes the total for so small an archive.
    const std::vector<std::uint8_t> zeros(1 << 20, 0);
    WriteArchive(P("small.zip"), Kind::ZipDeflated,
                 {{"first.gb", Rom(32768, "FIRST")}, {"zeros.gb", zeros}, {"last.gb", zeros}});
    std::string bytes = ReadAll(dir_ / "small.zip");
    ASSERT_LT(bytes.size() * kMaxInflation, kMaxMemberSize);
    int patched = 0;
    for (auto at = bytes.find(Le32(1 << 20)); at != std::string::npos;
         at = bytes.find(Le32(1 << 20), at + 4)) {
        bytes.replace(at, 4, Le32(static_cast<std::uint32_t>(kMaxMemberSize)));
        ++patched;
    }
    ASSERT_GE(patched, 2);
    WriteAll(dir_ / "bomb.zip", bytes);
    EXPECT_EQ(
        Outcomes(P("bomb.zip")),
        (std::vector<std::string>{"first.gb=row", P("bomb.zip") + Failed(Failure::TooLarge)}));
}

// A NUL byte in a stored name would cut it: the member would pass for another, or
// for a ROM where the name stored is none, or vanish. It is an unreadable name.
TEST_F(ArchiveTest, ANameHoldingNulIsUnreadableNeverCut) {
    const std::vector<std::uint8_t> rom = Rom(32768, "NUL");
    using namespace std::string_literals;
    WriteAll(dir_ / "nul.zip", RawZip({{"first\0.gb"s, 0, {}, rom},
                                       {"cut.gb\0.txt"s, 0, {}, rom},
                                       {"plain.gb", 0, {}, rom}}));
    const std::string archive = P("nul.zip");
    EXPECT_EQ(Outcomes(archive),
              (std::vector<std::string>{archive + "|#1" + Failed(Failure::Name),
                                        archive + "|#2" + Failed(Failure::Name), "plain.gb=row"}));
}

// "Café.gb" with é as one code point and as e and U+0301 are two members, as the
// packers store them: each is a row of its own path. libarchive gives 7z names and
// zip names flagged UTF-8 in normalization form C, so there the later one is told
// apart by its place.
TEST_F(ArchiveTest, NamesDifferingOnlyInNormalizationAreTwoRows) {
    const std::vector<std::uint8_t> rom = Rom(32768, "CAFE");
    const std::string composed = "Caf\xC3\xA9.gb";
    const std::string decomposed = "Cafe\xCC\x81.gb";
    WriteArchive(P("lib.7z"), Kind::SevenZip, {{composed, rom}, {decomposed, rom}});
    WriteArchive(P("lib.zip"), Kind::ZipUtf8, {{composed, rom}, {decomposed, rom}});
    std::vector<std::string> archives = {P("lib.7z"), P("lib.zip")};
    const fs::path source = dir_ / "source";
    fs::create_directories(source);
    WriteAll(source / composed, std::string(rom.begin(), rom.end()));
    WriteAll(source / decomposed, std::string(rom.begin(), rom.end()));
    for (const auto tool : {test::PackingTool::SevenZip, test::PackingTool::PythonZip}) {
        const std::string archive =
            P(std::string("tool.") + (tool == test::PackingTool::SevenZip ? "7z" : "zip"));
        ASSERT_TRUE(test::PackWithTool(tool, source, archive, {composed, decomposed}))
            << test::ToolName(tool) << " is not installed (script/bootstrap)";
        archives.push_back(archive);
    }
    for (const std::string& archive : archives) {
        const std::vector<ReadItem> items = ReadPath(archive, ReadOptions{});
        ASSERT_EQ(items.size(), 2u) << archive;
        EXPECT_TRUE(std::holds_alternative<RomRecord>(items[0].result)) << archive;
        EXPECT_TRUE(std::holds_alternative<RomRecord>(items[1].result)) << archive;
        EXPECT_EQ(items[0].rowPath, archive + "|" + composed);
        EXPECT_NE(items[1].rowPath, items[0].rowPath) << archive;
        if (archive.ends_with("tool.zip")) {
            EXPECT_EQ(items[1].rowPath, archive + "|" + decomposed)
                << "the zip reader keeps the bytes";
        }
    }
}

// libarchive ends some of its reasons with a line end, which a message would show
// as a stray character: the reason is its words alone.
TEST_F(ArchiveTest, TheLibrarysReasonsCarryNoLineEnd) {
    // Sizes that follow the data, as a packer writing to a pipe stores them, one
    // byte more than the data holds; the backslash has libarchive read the zip.
    const std::string script =
        "import sys, zipfile\n"
        "class Pipe:\n"
        "    def __init__(self): self.bytes = bytearray()\n"
        "    def write(self, b): self.bytes += b; return len(b)\n"
        "    def flush(self): pass\n"
        "pipe = Pipe()\n"
        "with zipfile.ZipFile(pipe, 'w', zipfile.ZIP_DEFLATED) as z:\n"
        "    z.writestr('dir\\\\a.gb', bytes(32768))\n"
        "size = (32768).to_bytes(4, 'little')\n"
        "more = (32769).to_bytes(4, 'little')\n"
        "open(sys.argv[1], 'wb').write(bytes(pipe.bytes).replace(size, more))\n";
    WriteAll(dir_ / "pipe.py", script);
    ASSERT_EQ(std::system(("python3 " + P("pipe.py") + " " + P("pipe.zip")).c_str()), 0);
    const std::vector<ReadItem> items = ReadPath(P("pipe.zip"), ReadOptions{});
    ASSERT_EQ(items.size(), 1u);
    ASSERT_TRUE(std::holds_alternative<Error>(items[0].result));
    EXPECT_EQ(std::get<Error>(items[0].result),
              (Error{Failure::Damaged, P("pipe.zip") + "|dir/a.gb",
                     "ZIP uncompressed data is wrong size (read 32768, expected 32769)"}));
}

}  // namespace
}  // namespace zider
