// The members of a plain zip: the directory decoded by zip_directory, each member's
// stored bytes read with its local header in one read and inflated by libdeflate in
// one call into a buffer of its declared size, and checked by one CRC32 pass that is
// also the CRC32 the row shows. Only archives this reader knows to give what
// libarchive gives are taken; any other is left to libarchive.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>

#include "files/archive.h"

#ifndef _WIN32
#include "files/zip_directory.h"
#endif

namespace zider {

// What the walk needs to know of a member before its bytes are read.
struct ArchiveEntry {
    std::optional<std::string> storedPath;  // nothing when it cannot be had
    bool regular = false;                   // a file (not a folder nor a link)
    bool sized = false;                     // its size is declared
    std::uint64_t size = 0;
    bool encrypted = false;
};

#ifndef _WIN32

// Of a member, what the archive's total counts: a regular file with a name, of its
// declared size.
struct CountedEntry {
    bool regular = false;
    bool named = false;
    std::uint64_t size = 0;
};

class ZipMembers {
  public:
    // Told of every entry in directory order while the directory is checked.
    using EntrySeen = std::function<void(std::uint64_t index, const CountedEntry&)>;

    // The zip open at descriptor (a regular file of fileSize bytes, already checked;
    // the descriptor stays the caller's), its whole directory checked, or nothing
    // when it is no zip this reader reads, or when any member is of a kind that
    // libarchive reads otherwise (another method, a Unicode path field, a type or
    // size that asks for its rules). Throws std::bad_alloc when memory runs out.
    static std::unique_ptr<ZipMembers> Open(int descriptor, std::uint64_t fileSize,
                                            const EntrySeen& seen);
    ~ZipMembers();
    ZipMembers(const ZipMembers&) = delete;
    ZipMembers& operator=(const ZipMembers&) = delete;

    std::uint64_t Count() const { return end_.count; }

    // The directory from its first entry, a chunk at a time, for one walk.
    class Walk {
      public:
        explicit Walk(const ZipMembers& zip) : zip_(zip), chunks_(zip.descriptor_, zip.end_) {}
        std::optional<std::shared_ptr<const zip::Chunk>> Next();

      private:
        const ZipMembers& zip_;
        zip::DirectoryChunks chunks_;
        bool first_ = true;
    };

    // The member as the rules see it; its name is copied out of the entry.
    static ArchiveEntry EntryOf(const zip::CentralEntry& e);

    // One member's local header, checked against its directory entry, and its bytes
    // as stored when asked for; or why they could not be had.
    struct Packed {
        // Held in the calling thread's buffer, until its next Load.
        std::span<const std::uint8_t> bytes;
        std::optional<std::string> failure;
        bool outOfMemory = false;  // no memory was left for the stored bytes
        // The local header says other than the directory: from this member on, the
        // archive is libarchive's to read, from its local headers.
        bool disagrees = false;
        std::uint64_t plainSize = 0;
        std::uint32_t crc = 0;
        bool deflated = false;
        // Where a large member inflates to, beside its stored bytes; empty for others.
        std::span<std::uint8_t> plainRoom;
        // What bytes and plainRoom lie in, when it is not the thread's own: a large
        // member's block, given back to the pool once this is let go, or the
        // buffers of a thread that could not keep them.
        std::shared_ptr<void> keep;
        std::shared_ptr<void> keepInflater;
    };

    // The archive's bytes from offset on, read at once for the members of a range
    // that lie together: one read for many small members instead of one each.
    struct Together {
        std::uint64_t offset = 0;
        // Held in the calling thread's buffer, until its next ReadTogether.
        std::span<const std::uint8_t> bytes;

        // The want bytes at offset in the file, when these hold them all.
        std::optional<std::span<const std::uint8_t>> At(std::uint64_t at, std::size_t want) const {
            if (at < offset || at - offset > bytes.size() || want > bytes.size() - (at - offset)) {
                return std::nullopt;
            }
            return bytes.subspan(static_cast<std::size_t>(at - offset), want);
        }
    };
    // The bytes every Load of the count entries at the front of entries would read,
    // in one read; empty when they are fewer than two, lie too far apart, or cannot
    // be read (each Load then reads its own). On any thread; never throws.
    Together ReadTogether(std::span<const std::uint8_t> entries, std::size_t count) const;

    // Member e's local header and, with data, its stored bytes; on any thread. They
    // are taken from together when it holds every byte this would read, which are
    // then the same bytes.
    Packed Load(const zip::CentralEntry& e, bool data, const Together& together) const;
    Packed Load(const zip::CentralEntry& e, bool data) const { return Load(e, data, Together()); }

    // Gives the member's bytes to read as a ByteSource lending them whole, on the
    // thread that loaded them; damage (a bad CRC, bytes other than declared, data
    // that does not inflate) is the source's Failure::Damaged error, with rowPath.
    // Memory running out, here or in read, is Failure::OutOfMemory, its path made
    // beforehand: never std::bad_alloc, since whoever catches it would need memory
    // to tell of it.
    static RomReadResult Inflate(const Packed& packed, const std::string& rowPath,
                                 const MemberReader& read);

  private:
    ZipMembers(int descriptor, std::uint64_t fileSize, zip::DirectoryEnd end);

    int descriptor_;
    std::uint64_t fileSize_;
    zip::DirectoryEnd end_;
    // The whole directory, when the check read it in one chunk: the walk takes it.
    std::shared_ptr<const zip::Chunk> whole_;
};

#endif  // _WIN32

}  // namespace zider
