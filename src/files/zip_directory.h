// A zip's records decoded from byte spans with their named offsets: the end of the
// central directory (and its zip64 form), the directory's entries and the local
// headers. The directory is decoded here rather than walked through minizip, which
// reads it a few bytes at a time through a 16 KiB window, allocates for every
// member and searches the archive's last 64 KiB for a zip64 locator byte by byte:
// here the end is found in one read from the archive's end, and the directory is
// read in bounded chunks that the reading threads decode a range at a time.
#pragma once

#ifndef _WIN32

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <vector>

namespace zider::zip {

// Where the directory lies, as its end record (or the zip64 one) gives it, with the
// bytes before the archive (a self-extractor's program) added to its offsets.
struct DirectoryEnd {
    std::uint64_t count = 0;   // entries
    std::uint64_t offset = 0;  // of the first entry, in the file
    std::uint64_t limit = 0;   // the entries lie before this offset
    std::uint64_t bias = 0;    // added to every offset the archive records
    // The archive's last bytes, read to find its end, from tailStart on: the
    // directory of a small archive is among them.
    std::vector<std::uint8_t> tail;
    std::uint64_t tailStart = 0;
};

// The end of the zip at descriptor (fileSize bytes), or nothing when there is none
// this reader takes (then libarchive judges the file). Throws std::bad_alloc.
std::optional<DirectoryEnd> FindEnd(int descriptor, std::uint64_t fileSize);

// One entry of the central directory; name and extra point into the bytes decoded.
struct CentralEntry {
    std::uint16_t madeBy = 0;  // the system in the high byte
    std::uint16_t versionNeeded = 0;
    std::uint16_t flags = 0;
    std::uint16_t method = 0;
    std::uint32_t dosTime = 0;  // the MS-DOS time, then its date
    std::uint32_t crc = 0;
    std::uint64_t packedSize = 0;
    std::uint64_t plainSize = 0;
    std::uint64_t localOffset = 0;  // as recorded, without the bias
    std::uint32_t attributes = 0;   // external
    std::span<const std::uint8_t> name;
    std::span<const std::uint8_t> extra;
    std::size_t length = 0;  // of the whole entry
};

// The entry at the front of bytes, or nothing when it is cut short or is none.
std::optional<CentralEntry> DecodeEntry(std::span<const std::uint8_t> bytes);

// The fixed part of a local header.
inline constexpr std::size_t kLocalHeaderSize = 30;

struct LocalHeader {
    std::uint16_t versionNeeded = 0;
    std::uint16_t flags = 0;
    std::uint16_t method = 0;
    std::uint32_t dosTime = 0;
    std::uint32_t crc = 0;
    std::uint32_t packedSize = 0;
    std::uint32_t plainSize = 0;
    std::size_t nameSize = 0;
    std::size_t extraSize = 0;
};

// The local header at the front of bytes (its fixed part), or nothing when it is
// cut short or is none.
std::optional<LocalHeader> DecodeLocal(std::span<const std::uint8_t> bytes);

// Whether an extra field holds the Info-ZIP Unicode path field; nothing when it
// does not divide into fields.
std::optional<bool> HasUnicodePath(std::span<const std::uint8_t> extra);

// A run of whole directory entries read at once, shared by the threads that decode
// them: entries [first, first + count) of the directory.
struct Chunk {
    std::unique_ptr<std::uint8_t[]> bytes;
    std::size_t size = 0;
    std::uint64_t first = 0;
    std::size_t count = 0;
};

// Reads the directory front to back a chunk at a time, each of at most a bounded
// size and of whole entries, so that a directory of any length costs the same.
class DirectoryChunks {
  public:
    DirectoryChunks(int descriptor, const DirectoryEnd& end) : descriptor_(descriptor), end_(end) {}

    // The next chunk; nothing after the last entry, or when an entry is cut short,
    // is none, or cannot be read (then Failed()). Throws std::bad_alloc.
    std::optional<std::shared_ptr<const Chunk>> Next();
    bool Failed() const { return failed_; }

  private:
    int descriptor_;
    const DirectoryEnd& end_;
    std::uint64_t at_ = 0;  // the next entry's offset past end_.offset
    std::uint64_t index_ = 0;
    bool failed_ = false;
};

// Up to size bytes at offset into out, retried where a read is interrupted: the
// count read, fewer at the end of the file, or nothing on a failure (errno tells).
std::optional<std::size_t> ReadAt(int descriptor, std::uint8_t* out, std::size_t size,
                                  std::uint64_t offset);

}  // namespace zider::zip

#endif  // _WIN32
