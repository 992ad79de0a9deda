#include "files/zip_members.h"

// On Windows every zip goes through libarchive, which opens its files by wide names.
#ifndef _WIN32

#include <libdeflate.h>
#include <minizip/unzip.h>
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <new>
#include <stdexcept>
#include <string_view>

#include "core/utf8.h"
#include "files/windowed_file.h"

namespace zider {

namespace {

// The Info-ZIP Unicode path field: libarchive's rules for it are its own.
constexpr std::uint16_t kUnicodePathField = 0x7075;
// The systems of "version made by" whose attributes libarchive reads plainly.
constexpr unsigned kDosSystem = 0;
constexpr unsigned kUnixSystem = 3;
// The MS-DOS attribute of a folder.
constexpr std::uint32_t kDosFolder = 0x10;
// Bit 0 of the general purpose flags: the member is encrypted.
constexpr unsigned long kEncryptedFlag = 0x1;
// Bit 11: the name is UTF-8.
constexpr unsigned long kUtf8Flag = 0x800;
constexpr unsigned long kStored = 0;
constexpr unsigned long kDeflated = 8;
// A local header: a fixed part, then the name and the extra field.
constexpr std::uint64_t kLocalHeaderSize = 30;
constexpr std::size_t kLocalVersionNeeded = 4;
constexpr std::size_t kLocalFlags = 6;
constexpr std::size_t kLocalTime = 10;  // the MS-DOS time, then its date
constexpr std::size_t kLocalCrc = 14;
constexpr std::size_t kLocalPackedSize = 18;
constexpr std::size_t kLocalPlainSize = 22;
// Bit 3: the CRC and sizes follow the data, and the local header may hold zeros.
constexpr unsigned kDataDescriptorFlag = 0x8;
// An extra field is a run of (id, size) pairs of two bytes each, then size bytes.
constexpr std::size_t kExtraHeader = 4;
// A name or an extra field takes at most this many bytes (a 16-bit length).
constexpr std::size_t kMostFieldBytes = 0xFFFF;
// A member is inflated whole into memory: past this, libarchive streams it.
constexpr std::uint64_t kWholeMemberLimit = std::uint64_t{64} << 20;
// Buffers are kept for the next member up to this size, and let go past it.
constexpr std::size_t kKeptBuffer = std::size_t{16} << 20;

struct DecompressorFree {
    void operator()(libdeflate_decompressor* d) const { libdeflate_free_decompressor(d); }
};

// A buffer that members are inflated into, reused member after member without being
// cleared first.
class Buffer {
  public:
    std::uint8_t* Get(std::size_t size) {
        if (size > capacity_ || (capacity_ > kKeptBuffer && size <= kKeptBuffer)) {
            bytes_.reset();
            capacity_ = 0;
            bytes_ = std::make_unique_for_overwrite<std::uint8_t[]>(std::max<std::size_t>(size, 1));
            capacity_ = std::max<std::size_t>(size, 1);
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
    Buffer plain;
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

// minizip's file functions over a WindowedFile, which is also its "file name".
namespace io {
voidpf ZCALLBACK Open(voidpf, const void* file, int) {
    return const_cast<void*>(file);
}
uLong ZCALLBACK Read(voidpf, voidpf file, void* out, uLong size) {
    return static_cast<uLong>(
        static_cast<WindowedFile*>(file)->Read(static_cast<std::uint8_t*>(out), size));
}
uLong ZCALLBACK Write(voidpf, voidpf, const void*, uLong) {
    return 0;
}
ZPOS64_T ZCALLBACK Tell(voidpf, voidpf file) {
    return static_cast<WindowedFile*>(file)->Tell();
}
long ZCALLBACK Seek(voidpf, voidpf file, ZPOS64_T offset, int origin) {
    return static_cast<WindowedFile*>(file)->Seek(offset, origin) ? 0 : -1;
}
int ZCALLBACK Close(voidpf, voidpf) {
    return 0;
}
int ZCALLBACK Failed(voidpf, voidpf file) {
    return static_cast<WindowedFile*>(file)->Failed() ? 1 : 0;
}
}  // namespace io

std::uint16_t Le16(const std::uint8_t* p) {
    return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
}

std::uint32_t Le32(const std::uint8_t* p) {
    return static_cast<std::uint32_t>(Le16(p)) | (static_cast<std::uint32_t>(Le16(p + 2)) << 16);
}

// Whether an extra field holds the Unicode path field; nothing when it does not
// divide into fields, which only libarchive may judge.
std::optional<bool> HasUnicodePath(std::span<const std::uint8_t> extra) {
    std::size_t at = 0;
    while (at < extra.size()) {
        if (extra.size() - at < kExtraHeader) {
            return std::nullopt;
        }
        const std::uint16_t id = Le16(extra.data() + at);
        const std::size_t size = Le16(extra.data() + at + 2);
        if (extra.size() - at - kExtraHeader < size) {
            return std::nullopt;
        }
        if (id == kUnicodePathField) {
            return true;
        }
        at += kExtraHeader + size;
    }
    return false;
}

// How libarchive tells a folder or a link from a file, where it is plain: a name
// ending in "/" is a folder; then the Unix type (none is a file, as writers that
// keep only the permissions mean), or the MS-DOS folder bit. Nothing when the member
// asks for rules of its own (a device or a FIFO, another system).
std::optional<bool> IsRegular(const unz_file_info64& info, std::string_view name) {
    if (!name.empty() && name.back() == '/') {
        return false;
    }
    const unsigned system = (info.version >> 8) & 0xFF;
    const auto attributes = static_cast<std::uint32_t>(info.external_fa);
    if (system == kUnixSystem) {
        const std::uint32_t type = (attributes >> 16) & S_IFMT;
        if (type == 0 || type == S_IFREG) {
            return true;
        }
        if (type == S_IFDIR || type == S_IFLNK) {
            return false;
        }
        return std::nullopt;
    }
    if (system == kDosSystem) {
        return (attributes & kDosFolder) == 0;
    }
    return std::nullopt;
}

// Whether there is memory for libarchive to read an archive in: its blocks and
// state take about this much.
bool MemoryLeft() {
    constexpr std::size_t kArchiveNeeds = std::size_t{1} << 20;
    // Called as a function, which no compiler may leave out as it may a new-expression.
    void* room = ::operator new(kArchiveNeeds, std::nothrow);
    ::operator delete(room);
    return room != nullptr;
}

struct Member {
    std::uint64_t packedSize = 0;
    std::uint32_t crc = 0;
    bool deflated = false;
};

struct Scanned {
    ArchiveEntry entry;
    Member member;
};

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

// minizip walks the directory one entry at a time, holding only the entry it stands
// on: memory stays the same for an archive of any number of members.
struct ZipMembers::Handle {
    Handle(int descriptor, std::uint64_t size) : file(descriptor, size), fileSize(size) {}
    ~Handle() {
        if (zip != nullptr) {
            unzClose(zip);
        }
    }
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;

    bool Open() {
        zlib_filefunc64_def functions{};
        functions.zopen64_file = io::Open;
        functions.zread_file = io::Read;
        functions.zwrite_file = io::Write;
        functions.ztell64_file = io::Tell;
        functions.zseek64_file = io::Seek;
        functions.zclose_file = io::Close;
        functions.zerror_file = io::Failed;
        zip = unzOpen2_64(&file, &functions);
        return zip != nullptr;
    }

    // Stands on member i, walking on from the one before where it can.
    bool GoTo(std::size_t i) {
        if (standing && i == at) {
            return true;
        }
        if (!standing || i < at) {
            standing = unzGoToFirstFile(zip) == UNZ_OK;
            at = 0;
        }
        while (standing && at < i) {
            standing = unzGoToNextFile(zip) == UNZ_OK;
            ++at;
        }
        scanned.reset();
        return standing;
    }

    std::optional<Scanned> Scan();
    bool LocalAgrees();
    std::optional<std::uint64_t> DataOffset(std::vector<std::uint8_t>* localExtra);

    WindowedFile file;
    std::uint64_t fileSize;
    unzFile zip = nullptr;
    bool standing = false;
    std::size_t at = 0;
    std::optional<Scanned> scanned;   // of the member stood on, once made
    bool openRanOutOfMemory = false;  // the last DataOffset failed for want of memory
    unz_file_info64 info{};
    // Room for the longest name and extra field, left uncleared: most archives hold
    // one member, and clearing would cost more than reading it.
    std::unique_ptr<std::uint8_t[]> name = Room();
    std::unique_ptr<std::uint8_t[]> extra = Room();

  private:
    static std::unique_ptr<std::uint8_t[]> Room() {
        return std::make_unique_for_overwrite<std::uint8_t[]>(kMostFieldBytes + 1);
    }
};

ZipMembers::ZipMembers(std::unique_ptr<Handle> handle, std::size_t count)
    : handle_(std::move(handle)), count_(count) {}

ZipMembers::~ZipMembers() = default;

// The member stood on as the walk sees it, or nothing when it is of a kind
// libarchive reads otherwise.
std::optional<Scanned> ZipMembers::Handle::Scan() {
    if (unzGetCurrentFileInfo64(zip, &info, reinterpret_cast<char*>(name.get()),
                                kMostFieldBytes + 1, extra.get(), kMostFieldBytes + 1, nullptr,
                                0) != UNZ_OK) {
        return std::nullopt;
    }
    const std::string_view stored(reinterpret_cast<const char*>(name.get()), info.size_filename);
    const bool encrypted = (info.flag & kEncryptedFlag) != 0;
    const bool known =
        encrypted || info.compression_method == kStored || info.compression_method == kDeflated;
    // A name with a backslash may be a Windows path libarchive turns; a name flagged
    // UTF-8 that is not is libarchive's to tell.
    const bool badUtf8 = (info.flag & kUtf8Flag) != 0 && !utf8::IsValid(stored);
    if (!known || badUtf8 || stored.find('\\') != std::string_view::npos ||
        info.uncompressed_size > kWholeMemberLimit || info.compressed_size > fileSize ||
        HasUnicodePath({extra.get(), info.size_file_extra}) != false) {
        return std::nullopt;
    }
    const std::optional<bool> regular = IsRegular(info, stored);
    if (!regular) {
        return std::nullopt;
    }
    Scanned made;
    if (!stored.empty()) {
        made.entry.storedPath = std::string(stored);
    }
    made.entry.regular = *regular;
    made.entry.sized = true;
    made.entry.size = info.uncompressed_size;
    made.entry.encrypted = encrypted;
    made.member = {info.compressed_size, static_cast<std::uint32_t>(info.crc),
                   info.compression_method == kDeflated};
    return made;
}

// Where the stored bytes of the member stood on begin, once minizip has found its
// local header to agree with the directory on method, CRC and sizes.
std::optional<std::uint64_t> ZipMembers::Handle::DataOffset(std::vector<std::uint8_t>* localExtra) {
    int method = 0;
    const int opened = unzOpenCurrentFile3(zip, &method, nullptr, 1, nullptr);
    // minizip's internal error is its own allocation failing, not the archive's damage.
    openRanOutOfMemory = opened == UNZ_INTERNALERROR;
    if (opened != UNZ_OK) {
        return std::nullopt;
    }
    const std::uint64_t offset = unzGetCurrentFileZStreamPos64(zip);
    bool read = true;
    if (localExtra != nullptr) {
        const int size = unzGetLocalExtrafield(zip, nullptr, 0);
        localExtra->resize(static_cast<std::size_t>(std::max(size, 0)));
        read = size >= 0 &&
               unzGetLocalExtrafield(zip, localExtra->data(), static_cast<unsigned>(size)) == size;
    }
    unzCloseCurrentFile(zip);
    return read ? std::optional(offset) : std::nullopt;
}

// The local header of the member stood on, once scanned, says what the directory
// says, as libzip's consistency check asks: the same method (minizip's own check),
// version, time, name, CRC and sizes (or zeros, where the sizes follow the data), no
// Unicode path field, and the stored bytes lie inside the file. Where they disagree,
// libarchive reads the archive from its local headers, and its reading is the one
// kept.
bool ZipMembers::Handle::LocalAgrees() {
    std::vector<std::uint8_t> localExtra;
    const std::optional<std::uint64_t> data = DataOffset(&localExtra);
    const std::uint64_t nameSize = info.size_filename;
    const std::uint64_t before = kLocalHeaderSize + nameSize + localExtra.size();
    if (!data || *data < before || info.compressed_size > fileSize - std::min(*data, fileSize) ||
        HasUnicodePath(localExtra) != false) {
        return false;
    }
    std::vector<std::uint8_t> local(kLocalHeaderSize + nameSize);
    if (!file.Seek(*data - before, ZLIB_FILEFUNC_SEEK_SET) ||
        file.Read(local.data(), local.size()) != local.size()) {
        return false;
    }
    const std::uint8_t* h = local.data();
    const bool sameState = Le32(h + kLocalCrc) == info.crc &&
                           Le32(h + kLocalPackedSize) == info.compressed_size &&
                           Le32(h + kLocalPlainSize) == info.uncompressed_size;
    const bool stateAfter = (Le16(h + kLocalFlags) & kDataDescriptorFlag) != 0 &&
                            Le32(h + kLocalCrc) == 0 && Le32(h + kLocalPackedSize) == 0 &&
                            Le32(h + kLocalPlainSize) == 0;
    return (sameState || stateAfter) && Le16(h + kLocalVersionNeeded) <= info.version_needed &&
           Le32(h + kLocalTime) == info.dosDate &&
           std::equal(local.begin() + kLocalHeaderSize, local.end(), name.get());
}

std::unique_ptr<ZipMembers> ZipMembers::Open(int descriptor, std::uint64_t fileSize) {
    auto handle = std::make_unique<Handle>(descriptor, fileSize);
    unz_global_info64 global{};
    if (!handle->Open() || unzGetGlobalInfo64(handle->zip, &global) != UNZ_OK) {
        // minizip does not tell memory running out from an archive it does not read,
        // and libarchive, left to read it, ends the program when memory runs out.
        if (!MemoryLeft()) {
            throw std::bad_alloc();
        }
        return nullptr;
    }
    const std::uint64_t count = global.number_entry;
    for (std::uint64_t i = 0; i < count; ++i) {
        if (!handle->GoTo(static_cast<std::size_t>(i))) {
            return nullptr;
        }
        handle->scanned = handle->Scan();
        if (!handle->scanned || !handle->LocalAgrees()) {
            return nullptr;
        }
    }
    return std::unique_ptr<ZipMembers>(
        new ZipMembers(std::move(handle), static_cast<std::size_t>(count)));
}

ArchiveEntry ZipMembers::Entry(std::size_t i) const {
    Handle& h = *handle_;
    if (!h.GoTo(i) || (!h.scanned && !(h.scanned = h.Scan()))) {
        // Only an archive changed while it is read can fail here: the opening walked it.
        throw std::runtime_error("the archive changed while it was read");
    }
    return h.scanned->entry;
}

ZipMembers::Packed ZipMembers::Load(std::size_t i) {
    const ArchiveEntry entry = Entry(i);
    const Member& m = handle_->scanned->member;
    Packed packed;
    packed.plainSize = entry.size;
    packed.crc = m.crc;
    packed.deflated = m.deflated;
    const std::optional<std::uint64_t> data = handle_->DataOffset(nullptr);
    if (!data) {
        if (handle_->openRanOutOfMemory) {
            packed.outOfMemory = true;
        } else {
            packed.failure = "the member's local header cannot be read";
        }
        return packed;
    }
    const auto size = static_cast<std::size_t>(m.packedSize);
    // A member too large for the memory left is that member's error; the walk goes
    // on to the next, which may fit.
    try {
        packed.bytes =
            std::make_unique_for_overwrite<std::uint8_t[]>(std::max<std::size_t>(size, 1));
    } catch (const std::bad_alloc&) {
        packed.outOfMemory = true;
        return packed;
    }
    const std::size_t done = handle_->file.ReadAt(packed.bytes.get(), size, *data);
    if (done < size && handle_->file.Failed()) {
        packed.failure = std::strerror(handle_->file.Why());
        return packed;
    }
    packed.size = done;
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
    std::span<const std::uint8_t> plain(packed.bytes.get(), packed.size);
    std::unique_ptr<Inflater> unkept;
    if (packed.deflated) {
        Inflater& inflater = ThreadInflater(unkept);
        std::uint8_t* out = inflater.plain.Get(static_cast<std::size_t>(size));
        std::size_t made = 0;
        const libdeflate_result result =
            libdeflate_deflate_decompress(inflater.decompressor.get(), packed.bytes.get(),
                                          packed.size, out, static_cast<std::size_t>(size), &made);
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
