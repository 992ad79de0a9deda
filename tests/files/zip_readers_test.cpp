// Zips as the tools collectors use write them, through the reader each goes to (the
// zip reader, or libarchive for what that one leaves), on one thread and beside
// helpers: damage, sizes, the member order and the archive's total alike.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "core/codepage.h"
#include "files/archive.h"
#include "files/read_path.h"
#include "files/rom_names.h"
#include "files/zip_members.h"
#include "support/helper_pool.h"
#include "support/rom_builder.h"
#include "support/temp_folder_test.h"
#include "support/zip_tools.h"

namespace zider {
namespace {

namespace fs = std::filesystem;

using test::ZipField;
using test::ZipRecipe;
using test::ZipTool;

std::vector<std::uint8_t> Rom(std::size_t size, const char* title) {
    HeaderBytes h = test::MakeHeader();
    test::SetTitle(h, title);
    h[hdr::kHeaderChecksum] = test::StandardHeaderChecksum(h);
    std::vector<std::uint8_t> rom = test::MakeRom(size, h);
    // Bytes that do not repeat, so that a deflated member is a real stream.
    for (std::size_t i = 0x150; i < rom.size(); ++i) {
        rom[i] = static_cast<std::uint8_t>((i * 2654435761u) >> 13);
    }
    return rom;
}

// The reader each recipe's zips go to. libarchive's writer and zip writing into a
// pipe leave sizes in their local headers that the zip reader does not know to read
// as libarchive does; every other tool's zip is the zip reader's.
ArchiveReader ReaderOf(const ZipRecipe& r) {
    return r.tool == ZipTool::Libarchive || r.tool == ZipTool::InfoZipPipe
               ? ArchiveReader::Libarchive
               : ArchiveReader::Zip;
}

const char* FailureName(Failure f) {
    switch (f) {
        case Failure::Damaged:
            return "Damaged";
        case Failure::TooLarge:
            return "TooLarge";
        case Failure::Encrypted:
            return "Encrypted";
        case Failure::Name:
            return "Name";
        default:
            return "other";
    }
}

// One walk of an archive: what was handed, in the order it was, as "member=row" or
// "member=Failure", and the archive's own error after.
struct Walked {
    std::vector<std::string> handed;
    std::optional<Error> damage;
    ArchiveReader reader = ArchiveReader::None;
    std::vector<RomRecord> rows;
};

// Helpers 0: the calling thread alone.
Walked Walk(const std::string& archive, int helpers, std::uint64_t limit = kMaxMemberSize) {
    std::unique_ptr<test::HelperPool> pool;
    if (helpers > 0) {
        pool = std::make_unique<test::HelperPool>(helpers);
    }
    Walked w;
    const std::string prefix = archive + kMemberSeparator;
    w.damage = ReadArchive(
        archive, EndsLikeRomName,
        [](ByteSource& bytes, const std::string& rowPath) { return ReadRom(bytes, rowPath); },
        [&](const ArchiveMember& member, RomReadResult result) {
            std::string member_path = member.rowPath.substr(prefix.size());
            if (const auto* e = std::get_if<Error>(&result)) {
                EXPECT_EQ(e->path, member.rowPath);
                w.handed.push_back(member_path + "=" + FailureName(e->what));
            } else {
                w.handed.push_back(member_path + "=row");
                w.rows.push_back(std::get<RomRecord>(result));
            }
            return true;
        },
        limit, pool.get());
    w.reader = LastArchiveReader();
    return w;
}

// Where two member lists first part, with what each holds there; empty when equal.
std::string Difference(const std::vector<std::string>& got, const std::vector<std::string>& want) {
    for (std::size_t i = 0; i < std::max(got.size(), want.size()); ++i) {
        const std::string g = i < got.size() ? got[i] : "(end)";
        const std::string w = i < want.size() ? want[i] : "(end)";
        if (g != w) {
            return "at " + std::to_string(i) + ": " + g + " where " + w + " was due";
        }
    }
    return {};
}

std::string Numbered(const char* prefix, int i) {
    const std::string n = std::to_string(i);
    return prefix + std::string(3 - n.size(), '0') + n + ".gb";
}

class ZipReadersTest : public test::TempFolderTest {
  protected:
    // The archive of members made with the recipe, or nothing when its tool is
    // missing (which fails the test: script/bootstrap installs every tool).
    std::optional<std::string> Make(const ZipRecipe& r, const std::vector<test::ArchiveMember>& ms,
                                    const std::string& name = "set.zip") {
        const fs::path source = folder_ / ("source-" + std::to_string(made_++));
        fs::create_directories(source);
        const std::string target = Path(name);
        if (!test::MakeZip(r, source, target, ms)) {
            ADD_FAILURE() << test::RecipeName(r)
                          << ": its tool is not installed (script/bootstrap)";
            return std::nullopt;
        }
        return target;
    }

    std::string Patched(const std::string& archive, const std::string& bytes) {
        const std::string path = Path("patched-" + fs::path(archive).filename().string());
        test::WriteAll(path, bytes);
        return path;
    }

    int made_ = 0;
};

constexpr int kJobs[] = {0, 4};

// The rows of a tool's zip are those of the same bytes as loose files, by the
// names stored (Windows-31J ones unflagged where the tool keeps them so), CRC32
// and SHA-1 with them, read by the reader meant for that tool.
TEST_F(ZipReadersTest, EachToolsZipGivesTheRowsOfItsBytes) {
    const std::string sjis = codepage::Encode("テトリス.gb");
    for (const ZipRecipe& r : test::AllZipRecipes()) {
        const bool rawNames = r.tool == ZipTool::InfoZip || r.tool == ZipTool::Libzip;
        const std::vector<test::ArchiveMember> ms = {
            {"first.gb", Rom(32768, "FIRST")},
            {"readme.txt", {'h', 'i'}},
            // Past what a thread keeps: its bytes go through the shared large blocks.
            {"sub/second.gbc", Rom((std::size_t{1} << 20) + 17, "SECOND")},
            {rawNames ? sjis : "third.gb", Rom(16384, "THIRD")},
        };
        const auto archive = Make(r, ms);
        if (!archive) {
            continue;
        }
        for (const int jobs : kJobs) {
            const std::string what = test::RecipeName(r) + " at " + std::to_string(jobs);
            const std::vector<ReadItem> items = ReadPath(*archive, ReadOptions{true});
            EXPECT_EQ(LastArchiveReader(), ReaderOf(r)) << what;
            const Walked w = Walk(*archive, jobs);
            EXPECT_EQ(w.reader, ReaderOf(r)) << what;
            const std::string third = rawNames ? "テトリス.gb" : "third.gb";
            EXPECT_EQ(w.handed, (std::vector<std::string>{"first.gb=row", "sub/second.gbc=row",
                                                          third + "=row"}))
                << what;
            ASSERT_EQ(items.size(), 3u) << what;
            for (const std::size_t i : {0u, 1u, 2u}) {
                const auto& bytes = ms[i == 0 ? 0 : i + 1].bytes;
                const std::string loose = Write("loose.gb", bytes);
                RomRecord want = std::get<RomRecord>(ReadRomFile(loose, ReadOptions{true}));
                want.FilePath = items[i].rowPath;
                ASSERT_TRUE(std::holds_alternative<RomRecord>(items[i].result)) << what;
                EXPECT_EQ(std::get<RomRecord>(items[i].result), want) << what;
            }
            EXPECT_EQ(items[2].name, third) << what;
        }
    }
}

// One byte of a member's stored bytes flipped: stored or deflated, the member is
// damage, never a row, and the members around it stand.
TEST_F(ZipReadersTest, AFlippedByteIsDamageInEveryReader) {
    // d.gb is past what a thread keeps: its bytes go through the shared large blocks.
    const std::vector<test::ArchiveMember> ms = {{"a.gb", Rom(32768, "A")},
                                                 {"b.gb", Rom(65536, "B")},
                                                 {"c.gb", Rom(32768, "C")},
                                                 {"d.gb", Rom(std::size_t{1} << 20, "D")},
                                                 {"e.gb", Rom(32768, "E")}};
    for (const ZipRecipe& r : test::AllZipRecipes()) {
        const auto archive = Make(r, ms);
        if (!archive) {
            continue;
        }
        std::string bytes = test::ReadAll(*archive);
        for (const std::size_t i : {1, 3}) {
            const test::ZipEntryAt at = test::ZipLayout(bytes).at(i);
            bytes.at(at.data + at.packed / 2) ^= 0x20;
        }
        const std::string flipped = Patched(*archive, bytes);
        for (const int jobs : kJobs) {
            const std::string what = test::RecipeName(r) + " at " + std::to_string(jobs);
            const Walked w = Walk(flipped, jobs);
            EXPECT_EQ(w.reader, ReaderOf(r)) << what;
            EXPECT_EQ(w.handed, (std::vector<std::string>{"a.gb=row", "b.gb=Damaged", "c.gb=row",
                                                          "d.gb=Damaged", "e.gb=row"}))
                << what;
            EXPECT_EQ(w.damage, std::nullopt) << what;
        }
    }
}

// A member whose bytes are other than its headers declare is damage: its inflated
// size one more or one less than declared, or, stored, more bytes stored than it
// holds. A stored size that runs past the end of the file is libarchive's to tell.
TEST_F(ZipReadersTest, SizesOtherThanTheBytesAreDamage) {
    const std::vector<std::uint8_t> rom = Rom(65536 + 17, "SIZED");
    // 7-Zip packs in name order: every list here is in it.
    const std::vector<test::ArchiveMember> ms = {{"a-sized.gb", rom}, {"b-after.gb", rom}};
    const struct {
        const char* what;
        std::size_t member;
        ZipField field;
        std::int64_t by;  // added to the field
        bool storedOnly;
        std::vector<std::string> want;
    } cases[] = {
        {"one more declared",
         0,
         ZipField::Plain,
         1,
         false,
         {"a-sized.gb=Damaged", "b-after.gb=row"}},
        {"one fewer declared",
         0,
         ZipField::Plain,
         -1,
         false,
         {"a-sized.gb=Damaged", "b-after.gb=row"}},
        {"more stored than it holds",
         0,
         ZipField::Packed,
         16,
         true,
         {"a-sized.gb=Damaged", "b-after.gb=row"}},
        {"stored bytes past the file's end", 1, ZipField::Packed, 1 << 20, false, {}},
    };
    for (const ZipRecipe& r : test::AllZipRecipes()) {
        const auto archive = Make(r, ms);
        if (!archive) {
            continue;
        }
        for (const auto& c : cases) {
            if (c.storedOnly && r.deflated) {
                continue;
            }
            std::string bytes = test::ReadAll(*archive);
            const auto field = test::ZipLayout(bytes).at(c.member);
            const std::uint32_t now =
                test::Get(bytes, field.central + static_cast<std::size_t>(c.field), 4);
            test::SetZipField(bytes, c.member, c.field, static_cast<std::uint32_t>(now + c.by));
            const std::string patched = Patched(*archive, bytes);
            const bool pastTheEnd = c.want.empty();
            for (const int jobs : kJobs) {
                const std::string what =
                    test::RecipeName(r) + ", " + c.what + " at " + std::to_string(jobs);
                const Walked w = Walk(patched, jobs);
                EXPECT_EQ(w.reader, pastTheEnd ? ArchiveReader::Libarchive : ReaderOf(r)) << what;
                if (pastTheEnd) {
                    // No row of the member cut short, whatever libarchive tells of it.
                    ASSERT_FALSE(w.handed.empty()) << what;
                    EXPECT_EQ(w.handed[0], "a-sized.gb=row") << what;
                    EXPECT_TRUE(w.handed.size() == 1 || w.handed[1] != "b-after.gb=row") << what;
                    EXPECT_TRUE(w.handed.size() == 2 || w.damage) << what;
                } else {
                    EXPECT_EQ(w.handed, c.want) << what;
                }
            }
        }
    }
}

// Members refused unread (encrypted, past the member limit, unnamed) are handed in
// member order, after every member before them however long those take to inflate.
TEST_F(ZipReadersTest, RefusedMembersAreHandedInMemberOrder) {
    constexpr std::uint64_t kLimit = 40000;
    constexpr int kBefore = 150;
    for (const ZipRecipe& r : test::AllZipRecipes()) {
        std::vector<test::ArchiveMember> ms;
        std::vector<std::string> want;
        for (int i = 0; i < kBefore; ++i) {
            ms.push_back({Numbered("m", i), Rom(32768, "M")});
            want.push_back(ms.back().path + "=row");
        }
        ms.push_back({"n-over.gb", Rom(kLimit + 1, "OVER")});
        want.push_back("n-over.gb=TooLarge");
        ms.push_back({"o-named.gb", Rom(32768, "NUL")});
        want.push_back("#" + std::to_string(kBefore + 2) + "=Name");
        ms.push_back({"p-last.gb", Rom(32768, "LAST")});
        want.push_back("p-last.gb=row");
        const auto archive = Make(r, ms);
        if (!archive) {
            continue;
        }
        std::string bytes = test::ReadAll(*archive);
        test::SetNameByte(bytes, kBefore + 1, 0, '\0');
        std::string patched = Patched(*archive, bytes);
        const bool locks = r.tool == ZipTool::InfoZip;
        if (locks) {
            test::AddEncrypted(folder_, patched, "q-locked.gb", Rom(32768, "LOCKED"));
            want.push_back("q-locked.gb=Encrypted");
        }
        for (const int jobs : kJobs) {
            const std::string what = test::RecipeName(r) + " at " + std::to_string(jobs);
            const Walked w = Walk(patched, jobs, kLimit);
            EXPECT_EQ(w.reader, ReaderOf(r)) << what;
            EXPECT_EQ(Difference(w.handed, want), "") << what;
            EXPECT_EQ(w.damage, std::nullopt) << what;
        }
    }
}

// Once the members come to more than the archive's total, the walk ends with that
// error, and every member before it has been handed, read or not.
TEST_F(ZipReadersTest, MembersBeforeTheTotalStandAtAnyJobs) {
    constexpr int kRoms = 40;
    constexpr int kDeclaring = 16;  // 64 MiB each: with the ROMs, past 1 GiB at the last
    for (const ZipRecipe& r : test::AllZipRecipes()) {
        std::vector<test::ArchiveMember> ms;
        std::vector<std::string> want;
        for (int i = 0; i < kRoms; ++i) {
            ms.push_back({Numbered("r", i), Rom(32768, "R")});
            want.push_back(ms.back().path + "=row");
        }
        for (int i = 0; i < kDeclaring; ++i) {
            ms.push_back({Numbered("z", i), Rom(16384, "Z")});
            if (i + 1 < kDeclaring) {
                want.push_back(ms.back().path + "=Damaged");
            }
        }
        ms.push_back({"zz-after.gb", Rom(32768, "AFTER")});
        const auto archive = Make(r, ms);
        if (!archive) {
            continue;
        }
        std::string bytes = test::ReadAll(*archive);
        for (int i = 0; i < kDeclaring; ++i) {
            test::SetZipField(bytes, static_cast<std::size_t>(kRoms + i), ZipField::Plain,
                              std::uint32_t{64} << 20);
        }
        const std::string patched = Patched(*archive, bytes);
        for (const int jobs : kJobs) {
            const std::string what = test::RecipeName(r) + " at " + std::to_string(jobs);
            const Walked w = Walk(patched, jobs);
            EXPECT_EQ(w.reader, ReaderOf(r)) << what;
            EXPECT_EQ(Difference(w.handed, want), "") << what;
            ASSERT_TRUE(w.damage) << what;
            EXPECT_EQ(w.damage->what, Failure::TooLarge) << what;
            EXPECT_EQ(w.damage->path, patched) << what;
        }
    }
}

// The end record is found from the archive's end past a comment of any length up
// to the longest, and offsets count from where the zip begins after a program put
// before it (a self-extractor's).
TEST_F(ZipReadersTest, TheEndIsFoundPastAnyCommentAndAfterAnyPrefix) {
    const std::vector<test::ArchiveMember> ms = {{"a.gb", Rom(32768, "A")},
                                                 {"b.gb", Rom(32768, "B")}};
    const auto archive = Make({ZipTool::Python, true}, ms);
    ASSERT_TRUE(archive);
    const std::string plain = test::ReadAll(*archive);
    ASSERT_EQ(test::Get(plain, plain.size() - 22, 4), 0x06054b50u);
    const auto commented = [&](std::size_t length) {
        std::string z = plain;
        test::Put(z, z.size() - 2, 2, static_cast<std::uint32_t>(length));
        return z + std::string(length, 'c');
    };
    const struct {
        const char* what;
        std::string bytes;
    } cases[] = {
        {"no comment", plain},
        {"a short comment", commented(100)},
        {"a comment past the first read", commented(10000)},
        {"the longest comment", commented(0xFFFF)},
        {"a program before it", std::string(5000, 'p') + plain},
    };
    for (const auto& c : cases) {
        const std::string path = Patched(*archive, c.bytes);
        for (const int jobs : kJobs) {
            const Walked w = Walk(path, jobs);
            EXPECT_EQ(w.reader, ArchiveReader::Zip) << c.what;
            EXPECT_EQ(w.handed, (std::vector<std::string>{"a.gb=row", "b.gb=row"})) << c.what;
            EXPECT_EQ(w.damage, std::nullopt) << c.what;
        }
    }
}

// A member whose local header says other than the directory is read from there on
// by libarchive, from the local headers, as the whole archive would have been: the
// members before it stand as the zip reader read them, each once.
TEST_F(ZipReadersTest, FromALocalHeaderThatDisagreesLibarchiveReadsOn) {
    std::vector<test::ArchiveMember> ms;
    for (int i = 0; i < 100; ++i) {
        ms.push_back({Numbered("m", i), Rom(16384, "M")});
    }
    for (const std::size_t at : {std::size_t{0}, std::size_t{70}}) {
        const auto archive = Make({ZipTool::InfoZip, true}, ms);
        ASSERT_TRUE(archive);
        std::string bytes = test::ReadAll(*archive);
        // Only the local header is renamed: "m070.gb" becomes "x070.gb".
        bytes.at(test::ZipLayout(bytes).at(at).local + 30) = 'x';
        const std::string patched = Patched(*archive, bytes);
        std::vector<std::string> want;
        for (std::size_t i = 0; i < ms.size(); ++i) {
            want.push_back((i == at ? "x" : "m") + ms[i].path.substr(1) + "=row");
        }
        for (const int jobs : kJobs) {
            const std::string what = std::to_string(at) + " at " + std::to_string(jobs);
            const Walked w = Walk(patched, jobs);
            EXPECT_EQ(w.reader,
                      at == 0 ? ArchiveReader::Libarchive : ArchiveReader::ZipThenLibarchive)
                << what;
            EXPECT_EQ(Difference(w.handed, want), "") << what;
            EXPECT_EQ(w.damage, std::nullopt) << what;
        }
    }
}

// Large members share blocks that every thread together keeps within a bound: more
// of them at once than it holds are read in turn, each whole, in member order.
TEST_F(ZipReadersTest, MoreLargeMembersThanTheirBoundAreReadInTurn) {
    std::vector<test::ArchiveMember> ms;
    std::vector<std::string> want;
    for (int i = 0; i < 12; ++i) {
        ms.push_back({Numbered("big", i), Rom((std::size_t{4} << 20) + 17 * i, "BIG")});
        want.push_back(ms.back().path + "=row");
    }
    for (const bool deflated : {false, true}) {
        const auto archive = Make({ZipTool::Python, deflated}, ms);
        ASSERT_TRUE(archive);
        for (const int jobs : {0, 4, 12}) {
            const Walked w = Walk(*archive, jobs);
            EXPECT_EQ(w.reader, ArchiveReader::Zip) << jobs;
            EXPECT_EQ(Difference(w.handed, want), "") << deflated << " at " << jobs;
        }
    }
}

// A large member whose local header holds a longer extra field than its directory
// entry is read again with a larger block. The first is let go before the second is
// taken: holding both past the bound, the thread waited forever for room only it
// held. Each size at the bound is read, or told, and the walk always ends.
TEST_F(ZipReadersTest, ALargeMemberReadAgainNeverWaitsOnItself) {
    const auto path = folder_ / "long-extra.zip";
    const std::string extra(2000, 'x');
    for (const std::size_t size : {std::size_t{1} << 20, std::size_t{31} << 20,
                                   std::size_t{32} << 20, (std::size_t{40} << 20) + 3}) {
        const std::vector<std::uint8_t> rom = Rom(size, "LONGEXTRA");
        int error = 0;
        zip_t* z = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
        ASSERT_NE(z, nullptr);
        zip_source_t* source = zip_source_buffer(z, rom.data(), rom.size(), 0);
        const zip_int64_t i = zip_file_add(z, "a.gb", source, ZIP_FL_ENC_RAW);
        ASSERT_GE(i, 0);
        ASSERT_EQ(
            zip_file_extra_field_set(z, static_cast<zip_uint64_t>(i), 0x7a7a, ZIP_EXTRA_FIELD_NEW,
                                     reinterpret_cast<const zip_uint8_t*>(extra.data()),
                                     static_cast<zip_uint16_t>(extra.size()), ZIP_FL_LOCAL),
            0);
        ASSERT_EQ(zip_close(z), 0);
        for (const int jobs : {0, 4}) {
            auto done = std::make_shared<std::promise<Walked>>();
            std::future<Walked> walked = done->get_future();
            std::thread([done, archive = path.string(), jobs] {
                done->set_value(Walk(archive, jobs));
            }).detach();
            ASSERT_EQ(walked.wait_for(std::chrono::seconds(60)), std::future_status::ready)
                << "the walk of a " << size << "-byte member at " << jobs << " never ended";
            const Walked w = walked.get();
            EXPECT_EQ(w.reader, ArchiveReader::Zip);
            EXPECT_EQ(Difference(w.handed, {"a.gb=row"}), "") << size << " at " << jobs;
        }
    }
}

// Each member's local header and stored bytes, loaded one by one and from the bytes
// read together for all of them; with what was read together, and whether it was.
struct Loaded {
    std::vector<std::vector<std::uint8_t>> alone, together;
    bool readTogether = false;
};

Loaded LoadBothWays(const std::string& archive) {
    Loaded l;
    const int fd = ::open(archive.c_str(), O_RDONLY | O_CLOEXEC);
    EXPECT_GE(fd, 0);
    const auto size = static_cast<std::uint64_t>(fs::file_size(archive));
    const auto zip = ZipMembers::Open(fd, size, [](std::uint64_t, const CountedEntry&) {});
    EXPECT_NE(zip, nullptr);
    if (zip != nullptr) {
        ZipMembers::Walk walk(*zip);
        const auto chunk = walk.Next();
        EXPECT_TRUE(chunk.has_value());
        std::span<const std::uint8_t> rest((*chunk)->bytes.get(), (*chunk)->size);
        const ZipMembers::Together together = zip->ReadTogether(rest, (*chunk)->count);
        l.readTogether = !together.bytes.empty();
        for (std::size_t i = 0; i < (*chunk)->count; ++i) {
            const auto e = zip::DecodeEntry(rest);
            EXPECT_TRUE(e.has_value());
            rest = rest.subspan(e->length);
            const ZipMembers::Packed a = zip->Load(*e, true);
            EXPECT_FALSE(a.disagrees || a.failure || a.outOfMemory);
            l.alone.emplace_back(a.bytes.begin(), a.bytes.end());
            const ZipMembers::Packed t = zip->Load(*e, true, together);
            EXPECT_FALSE(t.disagrees || t.failure || t.outOfMemory);
            l.together.emplace_back(t.bytes.begin(), t.bytes.end());
        }
    }
    ::close(fd);
    return l;
}

// Small members that lie together are read in one read, and give the bytes each
// gives read alone, the last one's at the archive's end too; members that lie too
// far apart are each read alone.
TEST_F(ZipReadersTest, MembersThatLieTogetherAreReadInOneRead) {
    struct Case {
        const char* what;
        std::vector<std::size_t> sizes;
        bool together;
    };
    const std::vector<Case> cases = {
        {"small members", {32768, 16384, 32768, 8192}, true},
        {"a large member between", {16384, std::size_t{512} << 10, 16384}, false},
        {"one member", {32768}, false},
    };
    for (const ZipRecipe r :
         {ZipRecipe{ZipTool::InfoZip, false}, ZipRecipe{ZipTool::Python, true}}) {
        for (const Case& c : cases) {
            std::vector<test::ArchiveMember> ms;
            for (std::size_t i = 0; i < c.sizes.size(); ++i) {
                std::vector<std::uint8_t> rom = Rom(c.sizes[i], "T");
                // Bytes that no deflate makes smaller, so that a large member stays large.
                std::uint32_t x = 2463534242u;
                for (std::size_t b = 0x150; b < rom.size(); ++b) {
                    x ^= x << 13;
                    x ^= x >> 17;
                    x ^= x << 5;
                    rom[b] = static_cast<std::uint8_t>(x);
                }
                ms.push_back({Numbered("m", static_cast<int>(i)), std::move(rom)});
            }
            const auto archive = Make(r, ms, std::to_string(made_) + ".zip");
            if (!archive) {
                continue;
            }
            const std::string what = test::RecipeName(r) + ", " + c.what;
            const Loaded l = LoadBothWays(*archive);
            EXPECT_EQ(l.readTogether, c.together) << what;
            EXPECT_EQ(l.alone.size(), c.sizes.size()) << what;
            EXPECT_EQ(l.together, l.alone) << what;
        }
    }
}

}  // namespace
}  // namespace zider
