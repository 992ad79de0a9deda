#include "files/zip_members.h"

// On Windows every zip goes through libarchive, which opens its files by wide names.
#ifndef _WIN32

#include <libdeflate.h>
#include <pthread.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <new>
#include <string_view>

#include "core/utf8.h"
#include "files/large_pool.h"

namespace zider {

namespace {

// The systems of "version made by" whose attributes libarchive reads plainly.
constexpr unsigned kDosSystem = 0;
constexpr unsigned kUnixSystem = 3;
// The MS-DOS attribute of a folder.
constexpr std::uint32_t kDosFolder = 0x10;
// Bit 0 of the general purpose flags: the member is encrypted.
constexpr unsigned kEncryptedFlag = 0x1;
// Bit 3: the CRC and sizes follow the data, and the local header may hold zeros.
constexpr unsigned kDataDescriptorFlag = 0x8;
// Bit 11: the name is UTF-8.
constexpr unsigned kUtf8Flag = 0x800;
constexpr unsigned kStored = 0;
constexpr unsigned kDeflated = 8;
// A local header may name bzip2 too: the directory check lets such a member through
// only encrypted, and it is refused unread.
constexpr unsigned kBzip2 = 12;
// A member is inflated whole into memory: past this, libarchive streams it.
constexpr std::uint64_t kWholeMemberLimit = std::uint64_t{64} << 20;
// A thread keeps buffers of up to this many bytes for its next member (a ROM of
// 512 KiB with its local header: most are no larger); a larger member's buffers
// come from the large pool.
constexpr std::size_t kKeptBuffer = (std::size_t{512} + 64) << 10;

// Read with a local header beyond its name and the directory's extra field: the
// local extra field is often a little longer, and a second read costs more.
constexpr std::size_t kLocalSlack = 64;
// The members of a range are read together when every byte they ask for lies in
// a stretch no longer than this: small members cost one read a range, not one each.
constexpr std::size_t kTogetherLimit = std::size_t{128} << 10;

struct DecompressorFree {
    void operator()(libdeflate_decompressor* d) const { libdeflate_free_decompressor(d); }
};

// A buffer that members are read and inflated into, reused member after member
// without being cleared first; it never grows past kKeptBuffer.
class Buffer {
  public:
    std::uint8_t* Get(std::size_t size) {
        if (size > capacity_) {
            bytes_.reset();
            capacity_ = 0;
            const std::size_t made = std::max(size, kKeptBuffer / 4);
            bytes_ = std::make_unique_for_overwrite<std::uint8_t[]>(made);
            capacity_ = made;
        }
        return bytes_.get();
    }

  private:
    std::unique_ptr<std::uint8_t[]> bytes_;
    std::size_t capacity_ = 0;
};

// What a thread inflates with, kept for its next member.
struct Inflater {
    std::unique_ptr<libdeflate_decompressor, DecompressorFree> decompressor;
    Buffer packed;
    Buffer plain;
    Buffer together;
};

// Kept per thread under a key, not as a thread_local object: glibc makes room on a
// thread's first use of such an object to run its destructor, and ends the program
// when there is no memory for it, while a key's value takes no room of its own or
// fails to be set and says so. Nothing when no key could be had.
std::optional<pthread_key_t> InflaterKey() {
    static const std::optional<pthread_key_t> key = []() -> std::optional<pthread_key_t> {
        pthread_key_t made{};
        if (pthread_key_create(&made, [](void* kept) { delete static_cast<Inflater*>(kept); }) !=
            0) {
            return std::nullopt;
        }
        return made;
    }();
    return key;
}

// The calling thread's inflater, made on its first member; held by unkept instead
// when it cannot be kept for the thread. Throws std::bad_alloc when there is no
// memory for one.
Inflater& ThreadInflater(std::unique_ptr<Inflater>& unkept) {
    const std::optional<pthread_key_t> key = InflaterKey();
    if (key) {
        if (auto* kept = static_cast<Inflater*>(pthread_getspecific(*key))) {
            return *kept;
        }
    }
    auto made = std::make_unique<Inflater>();
    made->decompressor.reset(libdeflate_alloc_decompressor());
    if (!made->decompressor) {
        throw std::bad_alloc();
    }
    if (key && pthread_setspecific(*key, made.get()) == 0) {
        return *made.release();
    }
    unkept = std::move(made);
    return *unkept;
}

// How libarchive tells a folder or a link from a file, where it is plain: a name
// ending in "/" is a folder; then the Unix type (none is a file, as writers that
// keep only the permissions mean), or the MS-DOS folder bit. Nothing when the member
// asks for rules of its own (a device or a FIFO, another system).
std::optional<bool> IsRegular(const zip::CentralEntry& e) {
    if (!e.name.empty() && e.name.back() == '/') {
        return false;
    }
    const unsigned system = (e.madeBy >> 8) & 0xFF;
    if (system == kUnixSystem) {
        const std::uint32_t type = (e.attributes >> 16) & S_IFMT;
        if (type == 0 || type == S_IFREG) {
            return true;
        }
        if (type == S_IFDIR || type == S_IFLNK) {
            return false;
        }
        return std::nullopt;
    }
    if (system == kDosSystem) {
        return (e.attributes & kDosFolder) == 0;
    }
    return std::nullopt;
}

std::string_view NameOf(const zip::CentralEntry& e) {
    return {reinterpret_cast<const char*>(e.name.data()), e.name.size()};
}

// The entry as the walk sees it, or nothing when it is of a kind libarchive reads
// otherwise.
std::optional<CountedEntry> Scan(const zip::CentralEntry& e, std::uint64_t fileSize) {
    const std::string_view stored = NameOf(e);
    const bool encrypted = (e.flags & kEncryptedFlag) != 0;
    const bool known = encrypted || e.method == kStored || e.method == kDeflated;
    // A name with a backslash may be a Windows path libarchive turns; a name flagged
    // UTF-8 that is not is libarchive's to tell.
    const bool badUtf8 = (e.flags & kUtf8Flag) != 0 && !utf8::IsValid(stored);
    if (!known || badUtf8 || stored.find('\\') != std::string_view::npos ||
        e.plainSize > kWholeMemberLimit || e.packedSize > fileSize ||
        zip::HasUnicodePath(e.extra) != false) {
        return std::nullopt;
    }
    const std::optional<bool> regular = IsRegular(e);
    if (!regular) {
        return std::nullopt;
    }
    const bool named = !stored.empty() && stored.find('\0') == std::string_view::npos;
    return CountedEntry{*regular, named, e.plainSize};
}

// The local header says what the directory says, as libzip's consistency check
// asks: the same method, version, time, name, CRC and sizes (or zeros, where the
// sizes follow the data), no Unicode path field, and the stored bytes lie inside
// the file. Where they disagree, libarchive reads the archive from its local
// headers, and its reading is the one kept.
bool Agrees(const zip::LocalHeader& h, const zip::CentralEntry& e,
            std::span<const std::uint8_t> nameAndExtra) {
    const bool sameState =
        h.crc == e.crc && h.packedSize == e.packedSize && h.plainSize == e.plainSize;
    const bool stateAfter =
        (h.flags & kDataDescriptorFlag) != 0 && h.crc == 0 && h.packedSize == 0 && h.plainSize == 0;
    const bool method = h.method == e.method &&
                        (h.method == kStored || h.method == kDeflated || h.method == kBzip2);
    return method && (sameState || stateAfter) && h.versionNeeded <= e.versionNeeded &&
           h.dosTime == e.dosTime && h.nameSize == e.name.size() &&
           std::equal(e.name.begin(), e.name.end(), nameAndExtra.begin()) &&
           zip::HasUnicodePath(nameAndExtra.subspan(h.nameSize)) == false;
}

// One member's bytes, inflated whole before the first is lent, or the damage found.
class InflatedSource final : public ByteSource {
  public:
    InflatedSource(std::uint64_t size, std::uint32_t crc) : size_(size), crc_(crc) {}

    void Give(std::span<const std::uint8_t> bytes) { bytes_ = bytes; }
    void Fail(const std::string& rowPath, std::string reason) {
        error_ = Error{Failure::Damaged, rowPath, std::move(reason)};
    }

    std::uint64_t Size() const override { return size_; }
    ReadStep Next(std::span<std::uint8_t>) override { return std::size_t{0}; }
    bool Lends() const override { return true; }
    LendStep Lend() override {
        if (error_) {
            return *error_;
        }
        const auto bytes = bytes_;
        bytes_ = {};
        return bytes;
    }
    std::optional<std::uint32_t> CheckedCrc32() const override { return crc_; }

  private:
    std::uint64_t size_;
    std::uint32_t crc_;
    std::span<const std::uint8_t> bytes_;
    std::optional<Error> error_;
};

constexpr const char* kMore = "the member holds more bytes than the archive declares";
constexpr const char* kFewer = "the member holds fewer bytes than the archive declares";

}  // namespace

ZipMembers::ZipMembers(int descriptor, std::uint64_t fileSize, zip::DirectoryEnd end)
    : descriptor_(descriptor), fileSize_(fileSize), end_(std::move(end)) {}

ZipMembers::~ZipMembers() = default;

std::unique_ptr<ZipMembers> ZipMembers::Open(int descriptor, std::uint64_t fileSize,
                                             const EntrySeen& seen) {
    std::optional<zip::DirectoryEnd> end = zip::FindEnd(descriptor, fileSize);
    if (!end) {
        return nullptr;
    }
    std::unique_ptr<ZipMembers> zip(new ZipMembers(descriptor, fileSize, std::move(*end)));
    zip::DirectoryChunks chunks(descriptor, zip->end_);
    std::uint64_t index = 0;
    while (auto chunk = chunks.Next()) {
        const zip::Chunk& c = **chunk;
        std::span<const std::uint8_t> rest(c.bytes.get(), c.size);
        for (std::size_t i = 0; i < c.count; ++i, ++index) {
            const std::optional<zip::CentralEntry> e = zip::DecodeEntry(rest);
            const std::optional<CountedEntry> counted = e ? Scan(*e, fileSize) : std::nullopt;
            if (!counted) {
                return nullptr;
            }
            seen(index, *counted);
            rest = rest.subspan(e->length);
        }
        if (c.first == 0 && c.count == zip->end_.count) {
            zip->whole_ = std::move(*chunk);
        }
    }
    if (chunks.Failed() || index != zip->end_.count) {
        return nullptr;
    }
    // The end's last bytes are let go: only a directory read whole is kept.
    zip->end_.tail = {};
    return zip;
}

std::optional<std::shared_ptr<const zip::Chunk>> ZipMembers::Walk::Next() {
    if (first_) {
        first_ = false;
        if (zip_.whole_) {
            return zip_.whole_;
        }
    }
    if (zip_.whole_) {
        return std::nullopt;
    }
    return chunks_.Next();
}

ArchiveEntry ZipMembers::EntryOf(const zip::CentralEntry& e) {
    ArchiveEntry made;
    const std::string_view stored = NameOf(e);
    if (!stored.empty()) {
        made.storedPath = std::string(stored);
    }
    made.regular = IsRegular(e).value_or(false);
    made.sized = true;
    made.size = e.plainSize;
    made.encrypted = (e.flags & kEncryptedFlag) != 0;
    return made;
}

namespace {

// Up to want bytes at offset into room, or false with why in packed.
bool ReadInto(std::uint8_t* room, int descriptor, std::size_t want, std::uint64_t offset,
              ZipMembers::Packed& packed, std::span<const std::uint8_t>& read) {
    const std::optional<std::size_t> got = zip::ReadAt(descriptor, room, want, offset);
    if (!got) {
        packed.failure = std::strerror(errno);
        return false;
    }
    read = {room, *got};
    return true;
}

// Where a member's stored bytes are read: the thread's own buffer, or for a member
// past what a thread keeps a block of the large pool, which packed keeps.
struct MemberRoom {
    Inflater* inflater = nullptr;
    std::unique_ptr<Inflater> unkept;  // the thread could not keep its inflater
    std::shared_ptr<LargeLease> lease;

    // The thread's inflater, and with large a block for stored and plain bytes;
    // false when memory ran out, which packed tells.
    bool Take(bool large, std::size_t stored, std::size_t plain, ZipMembers::Packed& packed) {
        try {
            if (inflater == nullptr) {
                inflater = &ThreadInflater(unkept);
            }
            if (large) {
                Lease(stored, plain, packed);
            }
            return true;
        } catch (const std::bad_alloc&) {
            packed.outOfMemory = true;
            return false;
        }
    }
    // Up to want bytes at offset, or false with why in packed.
    bool Read(int descriptor, std::size_t want, std::uint64_t offset, ZipMembers::Packed& packed,
              std::span<const std::uint8_t>& read) {
        try {
            return ReadInto(lease ? lease->Bytes() : inflater->packed.Get(want), descriptor, want,
                            offset, packed, read);
        } catch (const std::bad_alloc&) {
            packed.outOfMemory = true;
            return false;
        }
    }
    // A block for the stored bytes with their local header, then room to inflate to,
    // which packed is given. Any block held is let go first: holding two, the
    // thread could wait on the pool for room only it holds.
    void Lease(std::size_t stored, std::size_t plain, ZipMembers::Packed& packed) {
        packed.keep.reset();
        packed.plainRoom = {};
        lease.reset();
        const std::size_t storedRoom = (stored + 63) / 64 * 64;
        lease = std::make_shared<LargeLease>(storedRoom + plain);
        packed.plainRoom = {lease->Bytes() + storedRoom, plain};
        packed.keep = lease;
    }
};

}  // namespace

ZipMembers::Together ZipMembers::ReadTogether(std::span<const std::uint8_t> entries,
                                              std::size_t count) const {
    if (count < 2 || InflaterKey() == std::nullopt) {
        return {};
    }
    std::uint64_t from = fileSize_;
    std::uint64_t to = 0;
    for (std::size_t k = 0; k < count; ++k) {
        const std::optional<zip::CentralEntry> e = zip::DecodeEntry(entries);
        if (!e) {
            break;
        }
        entries = entries.subspan(e->length);
        const std::uint64_t offset = end_.bias + e->localOffset;
        if (offset >= fileSize_ || e->packedSize > kTogetherLimit) {
            continue;
        }
        // As much as Load reads of it at first.
        const std::uint64_t want =
            zip::kLocalHeaderSize + e->name.size() + e->extra.size() + kLocalSlack + e->packedSize;
        from = std::min(from, offset);
        to = std::max(to, std::min(fileSize_, offset + want));
    }
    if (from >= to || to - from > kTogetherLimit) {
        return {};
    }
    try {
        std::unique_ptr<Inflater> unkept;
        Inflater& inflater = ThreadInflater(unkept);
        if (unkept) {
            return {};  // its buffer would go with it
        }
        const auto size = static_cast<std::size_t>(to - from);
        std::uint8_t* room = inflater.together.Get(size);
        const std::optional<std::size_t> got = zip::ReadAt(descriptor_, room, size, from);
        if (!got) {
            return {};
        }
        return {from, {room, *got}};
    } catch (const std::bad_alloc&) {
        return {};
    }
}

ZipMembers::Packed ZipMembers::Load(const zip::CentralEntry& e, bool data,
                                    const Together& together) const {
    Packed packed;
    packed.plainSize = e.plainSize;
    packed.crc = e.crc;
    packed.deflated = e.method == kDeflated;
    const std::uint64_t offset = end_.bias + e.localOffset;
    if (offset >= fileSize_) {
        packed.disagrees = true;
        return packed;
    }
    const std::uint64_t left = fileSize_ - offset;
    const std::size_t guess = zip::kLocalHeaderSize + e.name.size() + e.extra.size() + kLocalSlack;
    const std::size_t stored = data ? static_cast<std::size_t>(e.packedSize) : 0;
    const std::size_t plain = data && packed.deflated ? static_cast<std::size_t>(e.plainSize) : 0;
    // A member too large for the memory left is that member's error; the walk goes
    // on to the next, which may fit.
    MemberRoom room;
    if (!room.Take(guess + stored > kKeptBuffer || plain > kKeptBuffer, guess + stored, plain,
                   packed)) {
        return packed;
    }
    const auto want = static_cast<std::size_t>(std::min<std::uint64_t>(left, guess + stored));
    std::span<const std::uint8_t> read;
    if (const auto held = room.lease ? std::nullopt : together.At(offset, want)) {
        read = *held;
    } else if (!room.Read(descriptor_, want, offset, packed, read)) {
        return packed;
    }
    const std::optional<zip::LocalHeader> h = zip::DecodeLocal(read);
    const std::size_t before =
        h ? zip::kLocalHeaderSize + h->nameSize + h->extraSize : std::size_t{0};
    if (!h || before > left || e.packedSize > left - before) {
        packed.disagrees = true;
        return packed;
    }
    if (read.size() < before + stored) {
        // A local extra field longer than guessed: read again, whole.
        if (!room.Take(room.lease != nullptr, before + stored, plain, packed) ||
            !room.Read(descriptor_, before + stored, offset, packed, read)) {
            return packed;
        }
    }
    if (read.size() < before) {
        packed.failure = "the member's local header cannot be read";
        return packed;
    }
    if (!Agrees(*h, e, read.subspan(zip::kLocalHeaderSize, before - zip::kLocalHeaderSize))) {
        packed.disagrees = true;
        return packed;
    }
    if (data) {
        packed.bytes = read.subspan(before, std::min(stored, read.size() - before));
    }
    if (room.unkept) {
        packed.keepInflater = std::shared_ptr<Inflater>(std::move(room.unkept));
    }
    return packed;
}

namespace {

RomReadResult InflateAndRead(const ZipMembers::Packed& packed, const std::string& rowPath,
                             const MemberReader& read) {
    const std::uint64_t size = packed.plainSize;
    InflatedSource source(size, packed.crc);
    if (packed.failure) {
        source.Fail(rowPath, *packed.failure);
        return read(source, rowPath);
    }
    std::span<const std::uint8_t> plain = packed.bytes;
    std::unique_ptr<Inflater> unkept;
    if (packed.deflated) {
        Inflater& inflater = ThreadInflater(unkept);
        std::uint8_t* out = packed.plainRoom.size() == size
                                ? packed.plainRoom.data()
                                : inflater.plain.Get(static_cast<std::size_t>(size));
        std::size_t made = 0;
        const libdeflate_result result = libdeflate_deflate_decompress(
            inflater.decompressor.get(), packed.bytes.data(), packed.bytes.size(), out,
            static_cast<std::size_t>(size), &made);
        if (result == LIBDEFLATE_INSUFFICIENT_SPACE) {
            source.Fail(rowPath, kMore);
            return read(source, rowPath);
        }
        if (result != LIBDEFLATE_SUCCESS) {
            source.Fail(rowPath, "ZIP decompression failed");
            return read(source, rowPath);
        }
        plain = std::span<const std::uint8_t>(out, made);
    }
    if (plain.size() != size) {
        source.Fail(rowPath, plain.size() > size ? kMore : kFewer);
        return read(source, rowPath);
    }
    const std::uint32_t crc = libdeflate_crc32(0, plain.data(), plain.size());
    if (crc != packed.crc) {
        char text[64];
        std::snprintf(text, sizeof text, "ZIP bad CRC: 0x%lx should be 0x%lx",
                      static_cast<unsigned long>(crc), static_cast<unsigned long>(packed.crc));
        source.Fail(rowPath, text);
        return read(source, rowPath);
    }
    source.Give(plain);
    return read(source, rowPath);
}

}  // namespace

RomReadResult ZipMembers::Inflate(const Packed& packed, const std::string& rowPath,
                                  const MemberReader& read) {
    // Made before anything that may run out of memory, so that telling it then
    // allocates nothing; without even room for the path, the error goes without it.
    std::optional<Error> outOfMemory;
    try {
        outOfMemory.emplace(Failure::OutOfMemory, rowPath, std::string());
    } catch (const std::bad_alloc&) {
        return Error{Failure::OutOfMemory, {}, {}};
    }
    if (packed.outOfMemory) {
        return std::move(*outOfMemory);
    }
    try {
        return InflateAndRead(packed, rowPath, read);
    } catch (const std::bad_alloc&) {
        return std::move(*outOfMemory);
    }
}

}  // namespace zider

#endif  // _WIN32
