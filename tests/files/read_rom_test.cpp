/*
 * Checks ReadRomInfo, and in one test ReadPath, on files written into a temporary folder. Where
 * whole records are compared, the expectation is mostly built apart from the reader: DecodeRecord
 * gets the same header bytes, the length and a byte sum taken by NaiveSum. Record unwraps a result
 * that has to be a success, while the error tests look into the variant themselves for the kind,
 * path and reason. Beside ordinary images the tests cover cut files, an empty one, things that are
 * no regular file, links and a sparse file past 2 GiB.
 */
#include "files/read_rom.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "core/decoders.h"
#include "files/read_path.h"
#include "support/archive_writer.h"
#include "support/fifo_watchdog.h"
#include "support/rom_builder.h"
#include "support/temp_folder_test.h"

namespace zider {
namespace {

namespace fs = std::filesystem;

class ReadRomInfoTest : public test::TempFolderTest {};

// An Error becomes a non-fatal failure and an empty record, so the caller's comparisons run on
// instead of std::get throwing out of the test.
RomRecord Record(const RomReadResult& r) {
    if (const auto* e = std::get_if<Error>(&r)) {
        ADD_FAILURE() << "read error: " << e->path << ": " << e->reason;
        return {};
    }
    return std::get<RomRecord>(r);
}

TEST_F(ReadRomInfoTest, WholeImage) {
    const auto rom = test::MakeRom(32768);
    const std::string path = Write("game.gb", rom);
    const RomRecord r = Record(ReadRomInfo(path));

    const HeaderBytes h = HeaderFromFileBytes(rom);
    RomRecord expected = DecodeRecord(h, 32768, test::NaiveSum(rom.data(), rom.size()));
    // DecodeRecord is given no path, so the path is filled in by hand before whole records are
    // compared.
    expected.FilePath = path;
    EXPECT_EQ(r, expected);
    EXPECT_EQ(r.CartName, "ZIDERTEST");
    // 32768 bytes are 262144 bits, exactly 256 Kbit, so no mismatch note follows.
    EXPECT_EQ(r.ROMSize, "256Kbits");
    EXPECT_EQ(r.ScrollCode, "OK");
    EXPECT_EQ(r.InfoSum.substr(0, 3), "OK(");
    EXPECT_EQ(r.CheckSum.substr(0, 3), "OK(");
}

TEST_F(ReadRomInfoTest, GlobalSumCoversEveryByte) {
    auto rom = test::MakeRom(65536 + 3);
    // Flipping the lowest bit moves the sum by exactly one, up or down, so it can no longer equal
    // the checksum stored in the header.
    rom.back() ^= 0x01;  // the last byte, past any whole chunk
    const RomRecord r = Record(ReadRomInfo(Write("odd.gbc", rom)));
    EXPECT_EQ(r.CheckSum.substr(0, 4), "BAD(");
    EXPECT_EQ(r.ROMSize, "256Kbits(Size Mismatch)");
}

// An image of 640 KiB and 7 bytes is read in chunks of 256 KiB: two whole ones and
// a short tail. The hashes carry over every boundary and take the tail, loose and
// as a member of each kind of archive, whose reader hands over blocks of its own.
// The expected values were taken by zlib and hashlib over the same bytes.
TEST_F(ReadRomInfoTest, HashesRunOverEveryChunkBoundary) {
    // Of the 655367 bytes, two chunks take 524288 and leave 131079 for the tail. The two hashes
    // below hold for this size and seed alone; changing either means taking them anew.
    const auto rom = test::RomBuilder(640 * 1024 + 7).Noise(0x2A2A2A2A).Build();
    const std::string crc32 = "815EFFB9";
    const std::string sha1 = "0A6DD0FEBDE21B8F95360A7FA2693FD574EDCCA7";
    std::vector<std::string> paths = {Write("big.gb", rom)};
    for (const auto& [kind, name] : {std::pair{test::ArchiveKind::ZipStored, "stored.zip"},
                                     std::pair{test::ArchiveKind::ZipDeflated, "deflated.zip"},
                                     std::pair{test::ArchiveKind::SevenZip, "packed.7z"}}) {
        test::WriteArchive(Path(name), kind, {{"big.gb", rom}});
        paths.push_back(Path(name));
    }
    for (const std::string& path : paths) {
        const std::vector<ReadItem> items = ReadPath(path, ReadOptions{true});
        ASSERT_EQ(items.size(), 1u) << path;
        const RomRecord r = Record(items[0].result);
        EXPECT_EQ(r.FileSize, static_cast<std::int64_t>(rom.size())) << path;
        // Both hashes are optional values and are dereferenced below, so a lacking one has to end
        // the test here.
        ASSERT_TRUE(r.CRC32 && r.SHA1) << path;
        EXPECT_EQ(Crc32Text(*r.CRC32), crc32) << path;
        EXPECT_EQ(Sha1Text(*r.SHA1), sha1) << path;
    }
}

TEST_F(ReadRomInfoTest, ShortFilesReadMissingHeaderBytesAsZero) {
    const auto rom = test::MakeRom(32768);
    // The cuts leave nothing, one byte, everything before the header (0x100), the header up to the
    // entry code's end (0x104), up to the title (0x134), and all but the two bytes of the global
    // checksum (0x14E).
    for (std::size_t size : {0u, 1u, 0x100u, 0x104u, 0x134u, 0x14Eu}) {
        const std::vector<std::uint8_t> part(rom.begin(), rom.begin() + size);
        const std::string path = Write("short.gb", part);
        const RomRecord r = Record(ReadRomInfo(path));
        RomRecord expected =
            DecodeRecord(HeaderFromFileBytes(part), static_cast<std::int64_t>(size),
                         test::NaiveSum(part.data(), part.size()));
        expected.FilePath = path;
        EXPECT_EQ(r, expected) << size;
    }
}

TEST_F(ReadRomInfoTest, EmptyFile) {
    const std::string path = Write("empty.gb", {});
    // The texts below are written out rather than taken from DecodeRecord, so they also pin what
    // the decoders make of a header that is all zeros.
    RomRecord expected;
    expected.FileSize = 0;
    expected.CartName = "";
    expected.SGB = "No";
    expected.CGB = "No";
    expected.CartType = "ROM ONLY";
    expected.ROMSize = "256Kbits(Size Mismatch)";
    expected.RAMSize = "None";
    expected.Country = "JAPAN";
    expected.Licence = "0(UnKnown)";
    expected.Ver = "-";
    expected.BootCode = "00 00 00 00";
    expected.ScrollCode = "BAD";
    // The header checksum starts at 0 and takes off each byte from 0x134 to 0x14C and one more.
    // Over 25 zero bytes that gives -25, which is 231 in one byte, against a stored 0.
    expected.InfoSum = "BAD(0.CALC = 231)";
    // The sum over no bytes is 0 and so is the stored value, hence OK even for an empty file.
    expected.CheckSum = "OK(00000)";
    expected.FilePath = path;
    EXPECT_EQ(Record(ReadRomInfo(path)), expected);
}

TEST_F(ReadRomInfoTest, MissingFileIsAnError) {
    const std::string path = Path("gone.gb");
    const auto r = ReadRomInfo(path);
    const auto* e = std::get_if<Error>(&r);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->path, path);
    EXPECT_EQ(e->what, Failure::Missing);
    EXPECT_EQ(e->reason, SystemReason(ENOENT));
}

// Folders, FIFOs, sockets and devices are refused without being read; a FIFO must
// not block (a reader waits for a writer that never comes).
TEST_F(ReadRomInfoTest, OnlyRegularFilesAreRead) {
    ASSERT_TRUE(fs::create_directory(Path("folder.gb")));
    ASSERT_EQ(::mkfifo(Path("pipe.gb").c_str(), 0600), 0);
    const int sock = ::socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(sock, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    const std::string sockPath = Path("socket.gb");
    // sun_path is a short fixed array. Strictly less leaves room for the closing zero, which the
    // zero-initialised addr supplies; a long temporary path stops here instead of overrunning the
    // copy.
    ASSERT_LT(sockPath.size(), sizeof addr.sun_path);
    std::copy(sockPath.begin(), sockPath.end(), addr.sun_path);
    // Binding is what creates the socket's entry in the folder; nobody needs to listen on it.
    ASSERT_EQ(::bind(sock, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    // A link is judged by what it points to, so these two expect Folder and Pipe, yet the error
    // has to carry the link's own path.
    fs::create_directory_symlink(Path("folder.gb"), Path("link-to-folder.gb"));
    fs::create_symlink(Path("pipe.gb"), Path("link-to-pipe.gb"));

    struct Case {
        std::string path;
        Failure what;
    };
    const Case cases[] = {
        {Path("folder.gb"), Failure::Folder},
        {Path("pipe.gb"), Failure::Pipe},
        {sockPath, Failure::Socket},
        {Path("link-to-folder.gb"), Failure::Folder},
        {Path("link-to-pipe.gb"), Failure::Pipe},
        {"/dev/zero", Failure::Device},  // would read forever
        {"/dev/null", Failure::Device},
    };
    for (const auto& c : cases) {
        RomReadResult r;
        // The lambda fills r, so r is looked at only after an answer in time. Otherwise the case
        // is marked failed and the loop goes on to the next kind.
        if (const auto answered = test::AnswersInTime(c.path, [&] { r = ReadRomInfo(c.path); });
            !answered) {
            ADD_FAILURE() << answered.message();
            continue;
        }
        const auto* e = std::get_if<Error>(&r);
        ASSERT_NE(e, nullptr) << c.path;
        EXPECT_EQ(e->path, c.path);
        EXPECT_EQ(e->what, c.what) << c.path;
    }
    ::close(sock);
}

TEST_F(ReadRomInfoTest, LinkToAFileIsReadUnderTheLinksPath) {
    const std::string target = Write("real.gb", test::MakeRom(32768));
    const std::string link = Path("link.gb");
    fs::create_symlink(target, link);
    const RomRecord r = Record(ReadRomInfo(link));
    EXPECT_EQ(r.FilePath, link);
    // The target's length, not that of the link itself.
    EXPECT_EQ(r.FileSize, 32768);
    EXPECT_EQ(r.CheckSum.substr(0, 3), "OK(");
}

TEST_F(ReadRomInfoTest, UnreadableFileIsAnError) {
    if (::geteuid() == 0) {
        GTEST_SKIP() << "root reads any file";
    }
    const std::string path = Write("locked.gb", test::MakeRom(32768));
    // Mode 0 bars the owner too, so the image is written before it is locked.
    ASSERT_EQ(::chmod(path.c_str(), 0), 0);
    const auto r = ReadRomInfo(path);
    const auto* e = std::get_if<Error>(&r);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->what, Failure::Open);
    EXPECT_EQ(e->reason, SystemReason(EACCES));
}

// The high-water mark of the whole process, in KiB on Linux. It never falls, so a difference of
// two calls shows only growth beyond the earlier peak.
long PeakRssKiB() {
    rusage u{};
    ::getrusage(RUSAGE_SELF, &u);
    return u.ru_maxrss;
}

// Past 2 GiB: the length must not wrap, the sum must reach the last bytes, and
// memory must not grow with the file (the holes read as zeros).
TEST_F(ReadRomInfoTest, SparseFilePastTwoGiB) {
    // 2147483648 + 32768 + 5 = 2147516421, which a signed 32-bit length cannot hold.
    const std::int64_t size = (std::int64_t{1} << 31) + 0x8000 + 5;
    const std::string path = Path("huge.gb");
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::ftruncate(fd, size), 0);
    HeaderBytes h = test::MakeHeader();
    // The checksum is stored high byte first: 0x01 and 0x02 make 1 * 256 + 2 = 258, the number
    // expected below.
    h[hdr::kGlobalChecksum] = 0x01;
    h[hdr::kGlobalChecksum + 1] = 0x02;
    ASSERT_EQ(::pwrite(fd, h.data(), h.size(), kHeaderStart), static_cast<ssize_t>(h.size()));
    const std::uint8_t tail[] = {0xFF, 0xFF, 0x10};
    ASSERT_EQ(::pwrite(fd, tail, sizeof tail, size - 3), 3);
    ::close(fd);

    const std::uint16_t sum =
        static_cast<std::uint16_t>(test::NaiveSum(h.data(), h.size()) + 0xFF + 0xFF + 0x10);
    const long before = PeakRssKiB();
    const RomRecord r = Record(ReadRomInfo(path));
    const long after = PeakRssKiB();

    EXPECT_EQ(r.FileSize, size);
    // The two stored checksum bytes do not count towards the global sum, so they come off again.
    // Adding 65536 first keeps the remainder from going negative: a sum of 2 gives 2 - 3 + 65536 =
    // 65535.
    const int computed = (sum - 0x01 - 0x02 + 65536) % 65536;
    EXPECT_EQ(r.CheckSum, "BAD(258.CALC=" + std::to_string(computed) + "(" +
                              std::to_string(258 - computed) + "))");
    EXPECT_EQ(r.ROMSize, "256Kbits(Size Mismatch)");
    // The bound is 64 MiB, far below the file's 2 GiB but roomy enough for buffers.
    EXPECT_LT(after - before, 64 * 1024) << "KiB of peak memory added";
}

}  // namespace
}  // namespace zider
