// The members of a plain zip read through minizip: each member's compressed bytes
// inflated by libdeflate in one call into a buffer of its declared size, and checked
// by one CRC32 pass that is also the CRC32 the row shows. Only archives this reader
// knows to give what libarchive gives are taken; any other is left to libarchive.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "files/archive.h"

namespace zider {

// What the walk needs to know of a member before its bytes are read.
struct ArchiveEntry {
    std::optional<std::string> storedPath;  // nothing when it cannot be had
    bool regular = false;                   // a file (not a folder nor a link)
    bool sized = false;                     // its size is declared
    std::uint64_t size = 0;
    bool encrypted = false;
};

class ZipMembers {
  public:
    // The zip open at descriptor (a regular file of fileSize bytes, already checked;
    // the descriptor stays the caller's), or nothing
    // when minizip cannot open it, or when any member is of a kind that libarchive
    // reads otherwise (another method, a Unicode path field, a type or size that
    // asks for its rules, local headers that disagree with the directory). Throws
    // std::bad_alloc when memory runs out.
    static std::unique_ptr<ZipMembers> Open(int descriptor, std::uint64_t fileSize);
    ~ZipMembers();
    ZipMembers(const ZipMembers&) = delete;
    ZipMembers& operator=(const ZipMembers&) = delete;

    std::size_t Count() const { return count_; }
    ArchiveEntry Entry(std::size_t i) const;

    // One member's bytes as stored, or why they could not be had.
    struct Packed {
        std::unique_ptr<std::uint8_t[]> bytes;
        std::size_t size = 0;
        std::optional<std::string> failure;
        bool outOfMemory = false;  // no memory was left for the stored bytes
        std::uint64_t plainSize = 0;
        std::uint32_t crc = 0;
        bool deflated = false;
    };

    // Member i's stored bytes; on the thread that opened the archive only.
    Packed Load(std::size_t i);

    // Gives the member's bytes to read as a ByteSource lending them whole, on any
    // thread; damage (a bad CRC, bytes other than declared, data that does not
    // inflate) is the source's Failure::Damaged error, with rowPath. Memory running
    // out, here or in read, is Failure::OutOfMemory, its path made beforehand: never
    // std::bad_alloc, since whoever catches it would need memory to tell of it.
    static RomReadResult Inflate(const Packed& packed, const std::string& rowPath,
                                 const MemberReader& read);

  private:
    struct Handle;
    ZipMembers(std::unique_ptr<Handle> handle, std::size_t count);

    std::unique_ptr<Handle> handle_;
    std::size_t count_;
};

}  // namespace zider
