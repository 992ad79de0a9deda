#include "files/zip_members.h"

// On Windows every zip goes through libarchive, which opens its files by wide names.
#ifndef _WIN32

#include <libdeflate.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zip.h>

#include <cstdio>
#include <string_view>

namespace zider {

namespace {

// The Info-ZIP Unicode path field: libarchive's rules for it are its own.
constexpr zip_uint16_t kUnicodePathField = 0x7075;
// The MS-DOS attribute of a folder.
constexpr zip_uint32_t kDosFolder = 0x10;
// A member is inflated whole into memory: past this, libarchive streams it.
constexpr std::uint64_t kWholeMemberLimit = std::uint64_t{64} << 20;
// Buffers are kept for the next member up to this size, and let go past it.
constexpr std::size_t kKeptBuffer = std::size_t{16} << 20;

struct DecompressorFree {
    void operator()(libdeflate_decompressor* d) const { libdeflate_free_decompressor(d); }
};

libdeflate_decompressor* Decompressor() {
    thread_local std::unique_ptr<libdeflate_decompressor, DecompressorFree> d(
        libdeflate_alloc_decompressor());
    return d.get();
}

// A buffer per thread for the compressed bytes and one for the member itself,
// reused member after member without being cleared first.
class Buffer {
  public:
    std::uint8_t* Get(std::size_t size) {
        if (size > capacity_ || (capacity_ > kKeptBuffer && size <= kKeptBuffer)) {
            bytes_ = std::make_unique_for_overwrite<std::uint8_t[]>(std::max<std::size_t>(size, 1));
            capacity_ = std::max<std::size_t>(size, 1);
        }
        return bytes_.get();
    }

  private:
    std::unique_ptr<std::uint8_t[]> bytes_;
    std::size_t capacity_ = 0;
};

Buffer& PlainBuffer() {
    thread_local Buffer buffer;
    return buffer;
}

// How libarchive tells a folder or a link from a file, where it is plain: a name
// ending in "/" is a folder; then the Unix type (none is a file, as writers that
// keep only the permissions mean), or the MS-DOS folder bit. Nothing when the member
// asks for rules of its own (a device or a FIFO, another system).
std::optional<bool> IsRegular(zip_t* z, zip_uint64_t i, std::string_view name) {
    if (!name.empty() && name.back() == '/') {
        return false;
    }
    zip_uint8_t system = 0;
    zip_uint32_t attributes = 0;
    if (zip_file_get_external_attributes(z, i, 0, &system, &attributes) != 0) {
        return std::nullopt;
    }
    if (system == ZIP_OPSYS_UNIX) {
        const zip_uint32_t type = (attributes >> 16) & S_IFMT;
        if (type == 0 || type == S_IFREG) {
            return true;
        }
        if (type == S_IFDIR || type == S_IFLNK) {
            return false;
        }
        return std::nullopt;
    }
    if (system == ZIP_OPSYS_DOS) {
        return (attributes & kDosFolder) == 0;
    }
    return std::nullopt;
}

struct Member {
    zip_uint64_t packedSize = 0;
    std::uint32_t crc = 0;
    bool deflated = false;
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

struct ZipMembers::Handle {
    zip_t* zip = nullptr;
    std::uint64_t fileSize = 0;
    ~Handle() {
        if (zip != nullptr) {
            zip_discard(zip);
        }
    }
};

ZipMembers::ZipMembers(std::unique_ptr<Handle> handle, std::size_t count)
    : handle_(std::move(handle)), count_(count) {}

ZipMembers::~ZipMembers() = default;

namespace {

struct Scanned {
    ArchiveEntry entry;
    Member member;
};

// Member i as the walk sees it, or nothing when it is of a kind libarchive reads
// otherwise. Made again whenever asked, so that nothing is kept per member beside
// libzip's own directory.
std::optional<Scanned> Scan(zip_t* z, zip_uint64_t i, std::uint64_t fileSize) {
    constexpr zip_uint64_t kNeeded = ZIP_STAT_NAME | ZIP_STAT_SIZE | ZIP_STAT_COMP_SIZE |
                                     ZIP_STAT_COMP_METHOD | ZIP_STAT_CRC |
                                     ZIP_STAT_ENCRYPTION_METHOD;
    zip_stat_t st;
    if (zip_stat_index(z, i, ZIP_FL_ENC_RAW, &st) != 0 || (st.valid & kNeeded) != kNeeded ||
        st.name == nullptr) {
        return std::nullopt;
    }
    const std::string_view name(st.name);
    const bool encrypted = st.encryption_method != ZIP_EM_NONE;
    const bool known =
        encrypted || st.comp_method == ZIP_CM_STORE || st.comp_method == ZIP_CM_DEFLATE;
    // A name with a backslash may be a Windows path libarchive turns.
    if (!known || name.find('\\') != std::string_view::npos || st.size > kWholeMemberLimit ||
        st.comp_size > fileSize ||
        zip_file_extra_fields_count_by_id(z, i, kUnicodePathField, ZIP_FL_CENTRAL | ZIP_FL_LOCAL) !=
            0) {
        return std::nullopt;
    }
    const std::optional<bool> regular = IsRegular(z, i, name);
    if (!regular) {
        return std::nullopt;
    }
    Scanned scanned;
    if (!name.empty()) {
        scanned.entry.storedPath = std::string(name);
    }
    scanned.entry.regular = *regular;
    scanned.entry.sized = true;
    scanned.entry.size = st.size;
    scanned.entry.encrypted = encrypted;
    scanned.member = {st.comp_size, st.crc, st.comp_method == ZIP_CM_DEFLATE};
    return scanned;
}

}  // namespace

std::unique_ptr<ZipMembers> ZipMembers::Open(int descriptor, std::uint64_t fileSize) {
    const int own = ::dup(descriptor);
    if (own < 0) {
        return nullptr;
    }
    // Every local header is checked against the directory as it opens: where they
    // disagree, libarchive's reading of the local headers is the one kept.
    int error = 0;
    auto handle = std::make_unique<Handle>();
    handle->zip = zip_fdopen(own, ZIP_CHECKCONS, &error);
    if (handle->zip == nullptr) {
        ::close(own);
        return nullptr;
    }
    const zip_int64_t count = zip_get_num_entries(handle->zip, 0);
    if (count < 0) {
        return nullptr;
    }
    handle->fileSize = fileSize;
    for (zip_uint64_t i = 0; i < static_cast<zip_uint64_t>(count); ++i) {
        if (!Scan(handle->zip, i, fileSize)) {
            return nullptr;
        }
    }
    return std::unique_ptr<ZipMembers>(
        new ZipMembers(std::move(handle), static_cast<std::size_t>(count)));
}

ArchiveEntry ZipMembers::Entry(std::size_t i) const {
    return Scan(handle_->zip, i, handle_->fileSize).value().entry;
}

ZipMembers::Packed ZipMembers::Load(std::size_t i) {
    const Scanned scanned = Scan(handle_->zip, i, handle_->fileSize).value();
    const Member& m = scanned.member;
    Packed packed;
    packed.plainSize = scanned.entry.size;
    packed.crc = m.crc;
    packed.deflated = m.deflated;
    packed.bytes =
        std::make_unique_for_overwrite<std::uint8_t[]>(std::max<std::size_t>(m.packedSize, 1));
    zip_file_t* file = zip_fopen_index(handle_->zip, i, ZIP_FL_COMPRESSED);
    if (file == nullptr) {
        packed.failure = zip_strerror(handle_->zip);
        return packed;
    }
    const zip_int64_t got = zip_fread(file, packed.bytes.get(), m.packedSize);
    if (got < 0) {
        packed.failure = zip_file_strerror(file);
    } else {
        packed.size = static_cast<std::size_t>(got);
    }
    zip_fclose(file);
    return packed;
}

RomReadResult ZipMembers::Inflate(const Packed& packed, const std::string& rowPath,
                                  const MemberReader& read) {
    const std::uint64_t size = packed.plainSize;
    InflatedSource source(size, packed.crc);
    if (packed.failure) {
        source.Fail(rowPath, *packed.failure);
        return read(source, rowPath);
    }
    std::span<const std::uint8_t> plain(packed.bytes.get(), packed.size);
    if (packed.deflated) {
        std::uint8_t* out = PlainBuffer().Get(static_cast<std::size_t>(size));
        std::size_t made = 0;
        const libdeflate_result result =
            libdeflate_deflate_decompress(Decompressor(), packed.bytes.get(), packed.size, out,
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

}  // namespace zider

#endif  // _WIN32
